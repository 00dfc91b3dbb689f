// The duplicate finder's engine, without a window: collecting the candidate files, finding the
// groups of byte-identical files among them, and building the result rows a page shows.
//
// Finding works per size: the files of one size are split into classes of equal contents by
// TContentClasses (each file read at most once), after the comparison cache has joined the
// files it already knows to be identical (unchanged since, by their last-write times) and, when
// it knows every remaining pair to differ, answered the size without reading anything. What was
// learnt from the disk goes back into the cache. Two names of one file (hard links, a folder
// collected twice) are one file: only the first in sorted order takes part.
//
// The groups, their ids and keys and the rows are those a search comparing every pair of
// equal-size files in sorted order would give: a group is numbered (from 1001) and keyed by its
// first member in sorted order, and groups follow each other in the order of their first members.
//
// Threads: CollectFiles and FindDuplicates run on one worker; the counters and the control's
// status text may be read by another thread meanwhile. Everything else belongs to the thread
// that owns the finder while no phase runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/duplicates/CompareCache.h"
#include "core/duplicates/ContentClasses.h"
#include "core/duplicates/DuplicateFiles.h"
#include "core/model/ScanControl.h"
#include "core/platform/Platform.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

struct TDuplicateCollectOptions {
  // Folders separated by ";" ("-FOLDER" leaves one out), as the page's folder list holds them.
  std::string PathList;
  // When not empty, these folders are listed each as it stands, and PathList is not read.
  std::vector<std::string> Folders;
  bool Recursive = true;
  std::string Include = "*.*";
  std::string Exclude;
  int64_t MinSize = 0;  // bytes; the page passes PageMinimumSize of its box
  int64_t MaxSize = 0;  // 0: no upper limit
  // Reload the files list of the session instead of listing the folders.
  bool LoadFromCache = false;
};

// The page never collects files under 1 KB, whatever its box says.
inline int64_t PageMinimumSize(int64_t decoded) { return decoded < 1024 ? 1024 : decoded; }

class TDuplicateFinder {
 public:
  // `cache` may be null (no comparison cache).
  TDuplicateFinder(TPlatform& platform, TScanControl& control, IUserInterface& ui,
                   TCompareCache* cache);

  // The session: the folder list's text and the folder of its files. With an empty settings
  // folder nothing is written or read.
  std::string SettingsFolder;
  std::string SessionText;

  // Every collected entry, in collection order (the files list's order).
  TDuplicateEntries DuplicateFiles;
  // The same entries sorted by DuplicateFilesLV_SortBySize.
  std::vector<TFileEntryDuplicates*> duplicateFilesLVItems;
  // The result rows: for every shown group the separator and then its members.
  std::vector<TFileEntryDuplicates*> LvItems;
  TFileEntryDuplicates separator;
  bool IsSeparator(const TFileEntryDuplicates* row) const { return row == &separator; }

  std::string SummaryCaption;
  // The files of the current search placed by the comparison cache and by reading the disk.
  // Counted per file: the search compares no pairs.
  std::atomic<int64_t> ProcessedFromCache{0};
  std::atomic<int64_t> ProcessedFromDisk{0};
  std::atomic<int64_t> BytesRead{0};
  bool flagScanSubdirectories = true;

  // Empties the entries, the rows, the captions and the counters.
  void ClearResults();
  // Collects the files (listing the folders, or loading the session's files list) and sorts
  // them. After a listing the session's files list is written. Returns false when cancelled (the
  // listing is discarded) or when the files list to load does not exist ("Cache file does not
  // exist: " + its name is shown). Clears the control's cancel and pause first.
  bool CollectFiles(const TDuplicateCollectOptions& options);
  // Finds the groups among the collected files. Returns false when cancelled: the groups of the
  // sizes finished before stay in the rows, and no results file is written; otherwise the
  // session's results file is written. Clears the control's cancel and pause first.
  bool FindDuplicates();
  // Rebuilds the rows from the group keys: groups whose first member's full name matches the
  // filter words (SplitFilterWords, IsMatch), members that match too and, when asked, share the
  // first member's file name or parent folder's name (ignoring case); groups left with one
  // member are dropped. Sets SummaryCaption.
  void RebuildView(const std::string& filterText, bool matchFilename, bool matchParentFolderName);

  void SortBySize();
  int FileCount() const { return static_cast<int>(DuplicateFiles.size()); }

  TStatus SaveFilesList();
  TStatus LoadFilesList();  // replaces the entries; the caller sorts
  TStatus SaveResults();
  // Replaces the entries by the session's results and sorts them; the caller rebuilds the rows
  // with its filter (RebuildView).
  TStatus LoadResults();

  // Called on the working thread after every size; `done` counts the sorted entries passed.
  std::function<void(int done, int total)> OnProgress;

  // The descriptor and memory budgets of a whole search (a search on several workers splits
  // them), and the bytes read over every search.
  TContentClasses& Classifier() { return Classes; }

  // How many threads a search reads files on, and the collection lists folders on. Sizes are
  // independent, so each worker takes the next size; the groups, their ids and the rows come
  // out as from one worker. Every call that a search or a listing makes of the platform must
  // then be safe from several threads at once.
  int Workers = 1;

 private:
  struct TCacheIndex;
  struct TSizeGroups;
  struct TFoundGroup {
    std::vector<TFileEntryDuplicates*> Members;
    std::vector<int64_t> SizesNow;
  };
  // A worker needs this many descriptors at least; a smaller budget keeps one worker.
  static constexpr int kLeastDescriptorsPerWorker = 16;
  // The most folders a search holds open to open its files through (TFolderShortcuts).
  static constexpr int kMostFoldersHeld = 8192;
  // The folders of the entries, each at least once.
  std::vector<std::string_view> FoldersOfFiles() const;

  // Runs FindInBucket on every size, on the workers; false when cancelled (the sizes before the
  // one cancelled have their groups in the rows).
  bool FindInSizes(const TCacheIndex& index, bool useListing);
  // The groups of the files [first, end) of one size, in the order of their first members.
  bool FindInBucket(size_t first, size_t end, const TCacheIndex& index, bool useListing,
                    TContentClasses& classes, std::vector<TFoundGroup>* found);
  void AddGroupRows(const std::vector<TFileEntryDuplicates*>& members,
                    const std::vector<int64_t>& sizesNow);
  // The file's size on the disk now; 0 when it cannot be read.
  int64_t SizeNow(const TFileEntryDuplicates& entry);

  TPlatform& Platform;
  TScanControl& Control;
  IUserInterface& UI;
  TCompareCache* Cache;
  TContentClasses Classes;
  int32_t GroupCounter = 1000;
  bool ListingFresh = false;  // the entries come from a listing no search has used yet
  int64_t UniqueFiles = 0, UniqueSize = 0, TotalSize = 0;
};

}  // namespace tarnfox
