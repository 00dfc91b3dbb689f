// Deleting surplus copies of duplicate groups without ever deleting the last copy.
//
// A result may be days old (a session loaded from its results file): a group's other members
// may have changed or gone since. So right before a copy is deleted, another member of its
// group is confirmed to exist now, to be another file (not a second name of the same inode) and
// to hold the same bytes now: by the comparison cache at both files' current times, else by
// reading both. Deleting one copy after another therefore always stops at the last one,
// whatever the order of the deletions, the filter or the "Match" options.
//
// Threads: everything belongs to the thread that owns the finder's entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/duplicates/CompareCache.h"
#include "core/duplicates/DuplicateFiles.h"
#include "core/duplicates/FileCompare.h"
#include "core/fileops/DeletedFilesLog.h"
#include "core/fileops/Deletion.h"
#include "core/model/ScanControl.h"
#include "core/platform/Platform.h"

namespace tarnfox {

// The key of the first entry whose full name is `fullName`; empty when none.
std::string GetFileChecksum(const TDuplicateEntries& entries, std::string_view fullName);
// The entries with exactly this key (none for an empty key) whose file exists now.
int FilesWithChecksumCount(TPlatform& platform, const TDuplicateEntries& entries,
                           const std::string& key);
// The same, counting only those whose lower-cased full name contains lower-cased `text`.
int FilesWithChecksumCount2(TPlatform& platform, const TDuplicateEntries& entries,
                            const std::string& key, std::string_view text);
// Every entry with a group id whose file exists now and whose key is `key`, in list order.
std::vector<TFileEntryDuplicates*> ExistingMembers(TPlatform& platform,
                                                   TDuplicateEntries& entries,
                                                   const std::string& key);
// The first entry with this full name loses its names, key and group id; the next rebuild of
// the rows drops it.
void MarkEntryRemoved(TDuplicateEntries& entries, std::string_view fullName);

// "File " + name + " was referred twice. Possible fake duplicate. Cannot continue."
std::string ReferredTwiceMessage(std::string_view fullName);
// The first name of `names` that names the same file as an earlier one (equal names, or the
// same device and inode: a hard link, a folder collected twice); empty when every one is its
// own file. Names that do not exist are only compared by name.
std::string FirstReferredTwice(TPlatform& platform, const std::vector<std::string>& names);

// Deletes surplus copies, each only after one of its group's other copies has been confirmed.
class TDuplicateCleaner {
 public:
  // `cache` may be null.
  TDuplicateCleaner(TPlatform& platform, TScanControl& control, TCompareCache* cache,
                    TDeletedFilesLog& log, TDeletion how);

  // Deletes the file of `surplus` when it is unchanged since the search (same size) and some
  // other member of its group (same key) is another file that exists and is byte-identical to it
  // now. On success the entry is marked removed. A refusal names the file and the reason; the
  // only other copies being names of the same file gives the "was referred twice" message.
  TStatus DeleteSurplusCopy(TDuplicateEntries& entries, TFileEntryDuplicates& surplus);

 private:
  // Whether `kept` holds the same bytes as `surplus` now.
  bool IdenticalNow(const std::string& surplus, const TFileState& surplusState,
                    const std::string& kept, const TFileState& keptState);

  TPlatform& Platform;
  TContentComparer Comparer;
  TCompareCache* Cache;
  TDeletedFilesLog& Log;
  TDeletion How;
};

// "Cleanup deleted": drops from the sorted list every grouped entry whose file no longer
// exists. Returns how many were dropped.
int CleanupDeleted(TPlatform& platform, std::vector<TFileEntryDuplicates*>& sortedEntries);

// The result rows as text: a header "group id" L "filename" L "size" L "date", then "---" for a
// separator row and group id L full name L size L "yyyy-mm-dd hh:nn:ss" for a member, every
// line ended by CR LF (L being `separator`).
std::string DuplicateRowsCsv(const std::vector<TFileEntryDuplicates*>& rows,
                             const TFileEntryDuplicates* separatorRow, char separator);

}  // namespace tarnfox
