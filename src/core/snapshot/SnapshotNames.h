// How names and paths are stored in snapshot bodies and file lists.
//
// A body line separates its fields with "|", ends with CR LF, is UTF-8 text, and every field is
// trimmed of blanks and control characters when read back. Linux names may hold all of those,
// so a name is stored escaped: "?" followed by two upper-case hex digits stands for one byte.
// Escaped are "?" itself, "|", the bytes 00-1F and 7F, every byte that is not part of a
// well-formed UTF-8 sequence (each such byte on its own), and a space at the very start or the
// very end of the text. "/" is never escaped, so a whole path can be escaped at once.
//
// No Windows name contains "?", so names in snapshots written on Windows read back unchanged.
//
// Also here: how snapshot files themselves are named, by their extension.
#pragma once

#include <string>
#include <string_view>

namespace tarnfox {

std::string EscapeSnapshotName(std::string_view name);
// Appends the escaped name to `out`; a name that needs no escape is appended as it is.
void AppendEscapedSnapshotName(std::string& out, std::string_view name);
// "?" + two upper-case hex digits becomes that byte; any other "?" is kept as it stands.
std::string UnescapeSnapshotName(std::string_view stored);

inline constexpr std::string_view kSnapshotExtension = ".snapshot";
inline constexpr std::string_view kTempSnapshotExtension = ".temp_snapshot";

// Whether the last component of `path` is a name followed by the extension, in any case.
// The extension alone is no snapshot (NetApp file servers show ".snapshot" folders), nor is a
// name that merely contains it ("x.snapshot.old", "a.temp_snapshot.d/x").
bool IsSnapshotFileName(std::string_view path);
bool IsTempSnapshotFileName(std::string_view path);
// `path` without a final ".snapshot" or ".temp_snapshot" (in any case); as it is without one.
std::string_view WithoutSnapshotExtension(std::string_view path);

}  // namespace tarnfox
