// File-name routines over the native separator "/". The root "/" is a folder name of its own:
// it already ends with a separator and never loses it, so joining never doubles a separator.
// The file-name part of a path is what follows its last "/"; its extension starts at the last
// "." of that part.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/Platform.h"
#include "core/support/DateTime.h"

namespace tarnfox {

inline constexpr char kPathSeparator = '/';

// `folder` with a separator added when missing, then `name` (without a leading separator of
// its own when the folder part ends with one): MakeFn("/", "etc") is "/etc". An empty folder
// leaves the name as it is.
std::string MakeFn(std::string_view folder, std::string_view name);
// `path` with a final separator, unless it is empty or has one already.
std::string ForceTrailingBackslash(std::string_view path);
// `path` without one final separator; "/" stays "/".
std::string RemoveTrailingBackslash(std::string_view path);
// The folder part of a path without its final separator ("/a/b" gives "/a", "/a" gives "/");
// empty for a bare name.
std::string ExtractFileDir(std::string_view path);
// The part after the last separator ("/a/b.txt" gives "b.txt"); a bare name unchanged.
std::string ExtractFileName(std::string_view path);

// The name with a time stamp before its extension: "report.txt" at 2014-02-07 23:17:16.123
// gives "report_20140207_231716_123.txt". No "_" is put after a name part that is empty or ends
// with "_" (or after a folder, for a path that ends with one).
std::string DTFilename(std::string_view name, TDateTime now);
std::string DTFilename(std::string_view name, TPlatform& platform = TPlatform::Default());

// Replaces each ASCII character other than a letter, a digit, a blank or one of '+,-.[]^_~ by "_",
// then shortens runs of "_" by replacing every "__" by "_" twice over (so eight become two).
// Bytes of UTF-8 sequences are kept, so non-ASCII letters stay.
std::string ForceValidFilename(std::string_view name);
// ForceValidFilename applied to the file-name part only; the folders stay as they are.
std::string ForceValidFullFilename(std::string_view path);

// `path` when nothing exists there; otherwise the first free name of the form
// "<name>_00001<extension>", "<name>_00002<extension>", … in the same folder. A folder
// occupies its name as a file does.
std::string ForceUniqueFilename(std::string_view path, TPlatform& platform = TPlatform::Default());

// An absolute `name` unchanged; otherwise the name inside the settings folder.
std::string InSettings(std::string_view name, std::string_view settingsFolder);
// A `name` with a folder part unchanged; otherwise the name inside $TMPDIR, or /tmp when that is
// unset.
std::string InTemp(std::string_view name, TPlatform& platform = TPlatform::Default());

}  // namespace tarnfox
