// The folder statistics table: every folder record (and "[files]" pseudo-record) down to a
// chosen depth, sortable by any column, and its CSV export.
//
// Rows are plain pointers into TTreeModel::DirectoryEntries. Everything that reads records
// requires the caller to hold TreeLock; the rows go stale when the tree is reset, so the
// owner clears them (Clear) before a new scan or load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/platform/Platform.h"
#include "core/stats/ListSort.h"
#include "core/support/DateTime.h"

namespace tarnfox {

enum class TFolderColumn {
  Path,
  FullPath,
  Level,
  Bar,
  TotalSize,
  PercentOfParent,
  TotalDirs,
  TotalFiles,
  RootSize,
  RootDirs,
  RootFiles,
  Date,
};

// The columns in display order. Without the extra columns "Path" and "Bar" are left out.
std::vector<TListColumnInfo<TFolderColumn>> FolderStatisticsColumns(bool showExtraColumns);

// Share of the parent's total size in percent: 101 for the root (no parent), 0 when the
// parent's size is 0 or less. Defined inline because the tree size view uses it as well.
inline float GetPercentageFromParent(const TDirectoryEntry* entry) {
  if (!entry->ParentIdx) return 101.0f;
  const int64_t parentSize = entry->ParentIdx->TotalSize;
  if (parentSize <= 0) return 0.0f;
  return static_cast<float>(static_cast<long double>(entry->TotalSize) / parentSize * 100.0L);
}

// The column's comparison in its first order (descending columns compare swapped): -1, 0, 1.
// Only the two path columns break ties (by name); equal keys elsewhere give 0.
int CompareFolderRows(TFolderColumn column, const TDirectoryEntry* a, const TDirectoryEntry* b);

// The text of a cell; empty for "Bar" and "Date", and for "Path" the name only (the size
// goes in front of it, see FolderSizeMBText).
std::string FolderCellText(TFolderColumn column, const TDirectoryEntry* entry, char separator);
// "1,234.5 MB": the total size in megabytes with one decimal.
std::string FolderSizeMBText(const TDirectoryEntry* entry);
// Length in pixels of the share bar in a cell whose usable width is `usableWidth`:
// 20 + trunc(share × usableWidth ÷ 100), so the root (101 %) runs slightly past the end.
int FolderBarLength(float share, int usableWidth);

// The path the row's actions work on, without a trailing separator. With `forShell` a
// "[files]" row gives the folder that holds those files; otherwise its path keeps "[files]".
std::string FolderRowActionPath(const TDirectoryEntry* entry, bool forShell, char separator);

class TFolderStatistics {
 public:
  static constexpr int kInitialThreshold = 1;

  std::vector<TDirectoryEntry*> Rows;  // in display order
  TListSortState<TFolderColumn> SortState;

  // Lists, in registry order, every record whose Level is at most `threshold` (the root is
  // level 0; a negative threshold lists nothing), then sorts them by the sort column if there
  // is one. REQUIRES: TreeLock.
  void Rebuild(const TTreeModel& tree, int threshold);
  // Sorts by the sort column, or, when there is none yet, by "Full Path" (tree order), which
  // becomes the sort column. Used after each pass over a growing or finished scan.
  void SortOrDefault();
  // The header-click rule, then a sort.
  void ColumnClick(TFolderColumn column);
  // Sorts by the sort column; does nothing without one. Equal rows keep their order.
  void Sort();
  void Clear() { Rows.clear(); }
};

// The export text: a BOM, the TAB-separated header line, then one comma-separated line per
// row, every line ended by CR LF. Values are written as they are, without quoting, so a name
// with a comma adds a field; readers of this format expect exactly that.
std::string FolderExportText(const std::vector<TDirectoryEntry*>& rows, char separator);
// "treeoutput_yyyymmdd_hhnnss_zzz.csv" in the temporary folder.
std::string FolderExportFileName(TDateTime now, TPlatform& platform);
// Writes FolderExportText to `path`, replacing a file of that name. REQUIRES: TreeLock.
TStatus ExportFolderRows(TPlatform& platform, const std::string& path,
                         const std::vector<TDirectoryEntry*>& rows, char separator);

}  // namespace tarnfox
