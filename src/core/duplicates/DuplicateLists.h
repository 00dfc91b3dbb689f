// Lists the duplicates page keeps besides the search itself: the saved sessions (one per folder
// list whose results were saved) and a plain list of files handed over on the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/duplicates/DuplicateFinder.h"
#include "core/platform/Platform.h"

namespace tarnfox {

// Adds `session` unless the list holds it already (ignoring case and surrounding blanks), then
// sorts the list ignoring case.
void AddSession(std::vector<std::string>& sessions, std::string_view session);
// The sessions whose results file exists in `settingsFolder`, sorted ignoring case.
std::vector<std::string> SessionsWithResults(TPlatform& platform, std::string_view settingsFolder,
                                             const std::vector<std::string>& sessions);

// Selecting the files of one folder that have copies in another ("Select duplicate files in:"
// `secondary`, "where a copy exists in:" `master`). Folders compare as written, letter case
// included. The refusal for two folders that overlap (with `subfolders`) or are one; empty
// when none.
std::string CrossFolderRefusal(std::string_view secondary, std::string_view master,
                               bool subfolders);
// The grouped entries, in list order, whose file exists and lies in `secondary` (a folder with a
// final "/"; with `subfolders` below it too) and, for a non-empty `master`, that have a copy on
// the disk whose full name contains `master` (FilesWithChecksumCount2).
std::vector<TFileEntryDuplicates*> FilesWithCopyIn(TPlatform& platform,
                                                   TDuplicateEntries& entries,
                                                   const std::string& secondary,
                                                   std::string_view master, bool subfolders);

// Replaces the finder's entries by the files named in `fileName`, a plain text of one full name a
// line: each named file of at least 1024 bytes now becomes an entry (no date, no group), and the
// entries are sorted. No search is started. Returns the failure to read the list.
TStatus LoadPlainFileList(TPlatform& platform, const std::string& fileName,
                          TDuplicateFinder& finder);

}  // namespace tarnfox
