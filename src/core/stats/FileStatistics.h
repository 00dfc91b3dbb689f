// The file statistics list: the files of the current tree that pass word, size and date
// filters, sortable by column.
//
// Rows are plain pointers into TTreeModel::TreeMapEntries. Everything that reads entries
// requires the caller to hold TreeLock; the rows go stale when the tree is reset, so the
// owner clears them (Clear) before a new scan or load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/platform/Platform.h"
#include "core/stats/ListSort.h"
#include "core/support/DateTime.h"

namespace tarnfox {

enum class TFileColumn { Filename, Path, Size, Created, Modified };

// The columns in display order.
const std::vector<TListColumnInfo<TFileColumn>>& FileStatisticsColumns();

// The units offered for the size bounds, as the unit box shows them.
inline constexpr std::string_view kByteUnits[] = {"bytes", "kb", "MB", "GB"};
// The day counts of the "Last N days" presets.
inline constexpr int kLastDaysPresets[] = {1, 2, 3, 5, 10, 15, 30};

// A size bound in bytes: `value` of `unit` ("bytes" or "b", "kb", "mb", "gb", case ignored).
// A value of 0 gives -1, which means no bound; a product beyond the 64-bit range is clamped.
// An unknown unit fails with "Unknown byte unit: " and the unit in lower case, and leaves
// *bytes unchanged.
TStatus CalculateBytesSize(std::string_view unit, int64_t value, int64_t* bytes);

// The filter controls of the page, with their initial values.
struct TFileFilter {
  std::string FileNameWords;   // SplitFilterWords syntax, matched against the file name
  std::string DirectoryWords;  // the same, against the full path of the containing folder
  int64_t SizeFrom = 5;        // in Unit; files of at least this size (0: no bound)
  int64_t SizeTo = 0;          // in Unit; files of at most this size (0: no bound)
  std::string Unit = "MB";
  // Whole days: "after" keeps files from the start of that day on, "before" files up to the
  // end of that day. The time of day of either value is ignored.
  bool DateAfterOn = false;
  TDateTime DateAfter = 0;
  bool DateBeforeOn = false;
  TDateTime DateBefore = 0;
};

// "Last N days": files modified since midnight N days before `now`, without an upper bound.
// The "before" date is moved to today but switched off.
void ApplyLastDaysPreset(TFileFilter& filter, int days, TDateTime now);

// The comparison of a column in its first order: -1, 0, 1. Equal keys give 0 (no tie-break).
// `pathA` and `pathB` are the rows' full paths; only the "Path" column reads them.
int CompareFileRows(TFileColumn column, const TDiskTreeMapEntry* a, const TDiskTreeMapEntry* b,
                    std::string_view pathA, std::string_view pathB);

// The text of a cell: "Path" shows the containing folder with a trailing separator,
// "Size" the size followed by the hard-link mark of a file its folders do not count
// (HardLinkMark), "Modified" the date as "yyyy-mm-dd hh:nn:ss", "Created" nothing.
std::string FileCellText(TFileColumn column, const TDiskTreeMapEntry* entry, char separator,
                         const TSizeMode& mode = {});

class TFileStatistics {
 public:
  std::vector<TDiskTreeMapEntry*> Rows;  // in display order
  TListSortState<TFileColumn> SortState;

  // Replaces the rows with the files of the tree that pass the filter, then sorts them by the
  // sort column, or largest first ("Size" becomes the sort column) when there is none yet.
  // The root and the free-space entry are never listed. On an unknown unit the rows stay
  // empty and the error is returned. REQUIRES: TreeLock.
  TStatus FilterFiles(const TTreeModel& tree, const TFileFilter& filter);
  // The header-click rule, then a sort. REQUIRES: TreeLock.
  void ColumnClick(TFileColumn column);
  // Sorts by the sort column; does nothing without one. REQUIRES: TreeLock.
  void Sort();
  void Clear() { Rows.clear(); }

 private:
  char Separator = '/';  // of the tree the rows came from
};

}  // namespace tarnfox
