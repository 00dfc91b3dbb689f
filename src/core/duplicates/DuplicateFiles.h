// The duplicate finder's entries and the two session files that keep them between runs.
//
// A session is the literal text of the folder list. Its collected files are kept in
// "<stem>.filelist" and the groups of its last finished search in "<stem>.results", both in the
// settings folder. Both files are one zlib stream (level 1) of UTF-8 text that starts with a
// byte-order mark, every line ended by CR LF:
//   files list   FileName|Path|Size|DateM                  one line per collected file
//   results      FileName|Path|Size|DateM|DuplicateGroupId one line per grouped file, sorted
// DateM is "yyyy-mm-dd hh:nn:ss.zzz". Names and paths are escaped as snapshot names are
// (SnapshotNames.h), so that a "|" or a line break in a Linux name cannot split a line; names
// written on Windows read back unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Platform.h"
#include "core/support/DateTime.h"
#include "core/support/Lists.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

// One collected file.
class TFileEntryDuplicates {
 public:
  std::string FileName;
  std::string Path;  // the folder as the scanner delivered it (with a trailing "/")
  int64_t Size = 0;  // at collection time
  TDateTime DateM = 0;
  // The group key: equal for the members of one group, empty for none (see GroupKey).
  std::string Checksum;
  bool Processed = false;  // scratch mark of the search and of the view rebuild
  int32_t DuplicateGroupId = 0;  // 0: in no group; groups count up from 1001
  // What the listing saw of the file (inode 0 for an entry read from a file); a search right
  // after the listing takes it instead of asking the file system again.
  TFileIdentity ListedIdentity;
  TFileTime ListedTime;

  // Path joined with FileName, a "/" put between them when Path does not end with one.
  std::string FullFileName() const;
  // The same into `out`, replacing what it held (and keeping its memory).
  void AssignFullFileName(std::string& out) const;
};

// The entries themselves, side by side: a million of them cost no million allocations. A
// pointer to an entry stays valid until the list is replaced or grows.
using TDuplicateEntries = std::vector<TFileEntryDuplicates>;

inline constexpr int32_t kFirstDuplicateGroupId = 1001;

// Larger files first; equal sizes by folder (CompareDirectories101_with_CompareText), then by
// name ignoring case. The names' bytes break the remaining ties, so that two names differing
// only in case (two files on Linux) have one order in every run.
int DuplicateFilesLV_SortBySize(const TFileEntryDuplicates* a, const TFileEntryDuplicates* b);

// The key every member of a group gets from the group's first member: its size with ","
// grouping, padded on the left with blanks to 16 characters, a blank, its full name.
std::string GroupKey(const TFileEntryDuplicates& first);

// "tarnfox_cache_" + the session text, every character other than blank ' + , - . 0-9 A-Z [ ]
// ^ _ a-z ~ replaced by "_", runs of "_" made one, blanks trimmed and one final "_" dropped.
std::string SessionFileStem(std::string_view sessionText);
std::string FileListCachePath(std::string_view settingsFolder, std::string_view sessionText);
std::string ResultsCachePath(std::string_view settingsFolder, std::string_view sessionText);

// Writes the files list (every entry, in the given order) or the results (the entries with a
// group id, in the given order), replacing the file in one step.
TStatus SaveFilesList(TPlatform& platform, const std::string& fileName,
                      const std::vector<const TFileEntryDuplicates*>& entries);
TStatus SaveResults(TPlatform& platform, const std::string& fileName,
                    const std::vector<const TFileEntryDuplicates*>& sortedEntries);

// Reads a files list (plain zlib stream, container or plain text). Every field is trimmed;
// keys stay empty and group ids 0. A line whose size or date cannot be read, or that has fewer
// than four fields, stops the reading with an error naming the file and the line; the entries
// read before it are in *entries.
TStatus LoadFilesList(TPlatform& platform, IUserInterface& ui, const std::string& fileName,
                      TDuplicateEntries* entries);
// Reads a results file up to its first empty line. Each entry's key is its group id's text.
// Errors as LoadFilesList (a group id that cannot be read too).
TStatus LoadResults(TPlatform& platform, IUserInterface& ui, const std::string& fileName,
                    TDuplicateEntries* entries);

// A size box's number in bytes: "kb", "mb", "gb" (any case) multiply by 1024, 1024², 1024³,
// "bytes" leaves it; any other unit leaves it too and shows "Unknown size type".
int64_t DecodeSize(std::string_view unit, int64_t number, IUserInterface& ui);

// "Files: F ( ST ) , Unique files: U ( SU ) " with the counts grouped and the sizes as
// SizeToGBMB gives them.
std::string DuplicatesSummary(int64_t files, int64_t totalSize, int64_t uniqueFiles,
                              int64_t uniqueSize);

}  // namespace tarnfox
