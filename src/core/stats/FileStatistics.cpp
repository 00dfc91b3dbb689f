/*
 * Filters and sorts a tree's file entries for the file statistics view. FilterFiles turns the size
 * bounds into bytes and the dates into whole days. It keeps each file entry that passes the size,
 * date, name and folder tests, then sorts by the current column, defaulting to Size. Sort reorders
 * Rows stably through CompareFileRows and builds paths once per row for the Path column;
 * FileCellText formats one cell.
 */
#include "core/stats/FileStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/model/SizeMode.h"
#include "core/support/Compare.h"
#include "core/support/Text.h"

namespace tarnfox {

const std::vector<TListColumnInfo<TFileColumn>>& FileStatisticsColumns() {
  static const std::vector<TListColumnInfo<TFileColumn>> columns = {
      {TFileColumn::Filename, "Filename", 280, false, false},
      {TFileColumn::Path, "Path", 300, false, false},
      {TFileColumn::Size, "Size", 90, true, true},
      {TFileColumn::Created, "Created", 110, false, true},
      {TFileColumn::Modified, "Modified", 110, true, true},
  };
  return columns;
}

// The unit is matched without regard to case, and an unknown unit is an error.
TStatus CalculateBytesSize(std::string_view unit, int64_t value, int64_t* bytes) {
  const std::string lower = LowerCaseUtf8(unit);
  int64_t factor;
  if (lower == "bytes" || lower == "b")
    factor = 1;
  else if (lower == "kb")
    factor = int64_t{1} << 10;
  else if (lower == "mb")
    factor = int64_t{1} << 20;
  else if (lower == "gb")
    factor = int64_t{1} << 30;
  else
    return TStatus::Error("Unknown byte unit: " + lower);
  // Zero gives -1, which the `> 0` tests in FilterFiles read as no bound.
  if (value == 0) {
    *bytes = -1;
    return TStatus::Ok();
  }
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Saturates instead of overflowing: 9,000,000,000 GB exceeds kMax / 2^30 = 8,589,934,591, so the
  // result is kMax.
  if (value > kMax / factor)
    *bytes = kMax;
  else if (value < -(kMax / factor))
    *bytes = -kMax;
  else
    *bytes = value * factor;
  return TStatus::Ok();
}

void ApplyLastDaysPreset(TFileFilter& filter, int days, TDateTime now) {
  // floor(now - days) equals the start of today minus `days`.
  filter.DateAfter = std::floor(now - days);
  filter.DateAfterOn = true;
  filter.DateBefore = std::floor(now);
  // Only the lower bound is switched on; the upper one is still set to today.
  filter.DateBeforeOn = false;
}

int CompareFileRows(TFileColumn column, const TDiskTreeMapEntry* a, const TDiskTreeMapEntry* b,
                    std::string_view pathA, std::string_view pathB) {
  switch (column) {
    case TFileColumn::Filename:
      return CompareStringCI_101(a->Name(), b->Name());
    case TFileColumn::Path:
      return CompareStringCI_101(pathA, pathB);
    case TFileColumn::Size:
      // The operands are swapped for sizes and dates, so without inversion larger and later rows
      // come first.
      return CompareInt64(b->SizeTotal, a->SizeTotal);
    case TFileColumn::Created:
    case TFileColumn::Modified:
      return CompareDate(b->DateM(), a->DateM());
  }
  return 0;
}

std::string FileCellText(TFileColumn column, const TDiskTreeMapEntry* entry, char separator,
                         const TSizeMode& mode) {
  switch (column) {
    case TFileColumn::Filename:
      return entry->Name();
    case TFileColumn::Path: {
      // An entry without a parent has no folder to show.
      if (!entry->ParentNodeIdx) return {};
      std::string folder = entry->ParentNodeIdx->GetNodeFullPath(separator);
      if (folder.empty() || folder.back() != separator) folder.push_back(separator);
      return folder;
    }
    case TFileColumn::Size:
      return IntToStrN(entry->SizeTotal).append(HardLinkMark(entry, mode));
    case TFileColumn::Created:
      return {};
    case TFileColumn::Modified:
      return DateTimeToStrX_noms(entry->DateM());
  }
  return {};
}

TStatus TFileStatistics::FilterFiles(const TTreeModel& tree, const TFileFilter& filter) {
  Rows.clear();
  Separator = tree.PathSeparator;
  int64_t lower = 0, upper = 0;
  if (TStatus s = CalculateBytesSize(filter.Unit, filter.SizeFrom, &lower); !s.ok()) return s;
  if (TStatus s = CalculateBytesSize(filter.Unit, filter.SizeTo, &upper); !s.ok()) return s;
  // Whole days: from the start of the "after" day up to, but not including, the start of the
  // day after the "before" day.
  const TDateTime after = std::floor(filter.DateAfter);
  // Example: DateBefore 10.7 gives beforeEnd 11, so a date of 10.99 passes and 11.0 does not.
  const TDateTime beforeEnd = std::floor(filter.DateBefore) + 1;
  const TMatchTerms nameTerms = PrepareMatchTerms(SplitFilterWords(filter.FileNameWords));
  const TMatchTerms folderTerms = PrepareMatchTerms(SplitFilterWords(filter.DirectoryWords));
  // With no folder terms, every parent passes and no path is built.
  const bool anyFolderTerm = !folderTerms.Required.empty() || !folderTerms.Excluded.empty();

  // Files of one folder share the verdict of the folder filter; building each file's folder
  // path anew would dominate the run on a large tree.
  std::unordered_map<const TDiskTreeMapEntry*, bool> folderVerdicts;
  auto folderAccepted = [&](const TDiskTreeMapEntry* folder) {
    if (!anyFolderTerm) return true;
    // The verdict is cached per parent entry; a null parent fails whenever folder terms exist.
    auto [it, inserted] = folderVerdicts.try_emplace(folder, false);
    if (inserted)
      it->second = folder && IsMatch(folderTerms, folder->GetNodeFullPath(tree.PathSeparator));
    return it->second;
  };

  // Item 0 is the root and item 1 the free-space entry, which turns into a "file" once the
  // treemap fills it but is no file of the scan.
  for (int32_t i = 2; i < tree.TreeMapEntries.Count(); ++i) {
    TDiskTreeMapEntry* e = tree.TreeMapEntries[i];
    if (!e || e->EntryType != EntryType_File) continue;
    // A zero bound, turned into -1 above, leaves that side open.
    if (lower > 0 && e->SizeTotal < lower) continue;
    if (upper > 0 && e->SizeTotal > upper) continue;
    const TDateTime date = e->DateM();
    // Written as negations, so a date that compares false both ways is dropped.
    if (filter.DateBeforeOn && !(date < beforeEnd)) continue;
    if (filter.DateAfterOn && !(date >= after)) continue;
    if (!IsMatch(nameTerms, e->Name())) continue;
    if (!folderAccepted(e->ParentNodeIdx)) continue;
    Rows.push_back(e);
  }
  // The first filter run without a sort column sorts by Size.
  if (!SortState.Column) SortState.Click(TFileColumn::Size);
  Sort();
  return TStatus::Ok();
}

void TFileStatistics::ColumnClick(TFileColumn column) {
  SortState.Click(column);
  Sort();
}

void TFileStatistics::Sort() {
  if (!SortState.Column) return;
  const TFileColumn column = *SortState.Column;
  const int sign = SortState.Inverse ? -1 : 1;
  // Stable sorting keeps the earlier order among equal rows, so the previous sort acts as the
  // tie-breaker.
  if (column != TFileColumn::Path) {
    std::stable_sort(Rows.begin(), Rows.end(),
                     [column, sign](const TDiskTreeMapEntry* a, const TDiskTreeMapEntry* b) {
                       return sign * CompareFileRows(column, a, b, {}, {}) < 0;
                     });
    return;
  }
  // Paths are built once per row, not once per comparison.
  struct TKeyed {
    std::string Path;
    TDiskTreeMapEntry* Entry;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(Rows.size());
  // Each row's key comes from GetNodeFullPath on the entry, built once here.
  for (TDiskTreeMapEntry* e : Rows) keyed.push_back({e->GetNodeFullPath(Separator), e});
  std::stable_sort(keyed.begin(), keyed.end(), [sign](const TKeyed& a, const TKeyed& b) {
    return sign * CompareFileRows(TFileColumn::Path, a.Entry, b.Entry, a.Path, b.Path) < 0;
  });
  // Rows takes back the sorted order; keyed has the same size.
  for (size_t i = 0; i < keyed.size(); ++i) Rows[i] = keyed[i].Entry;
}

}  // namespace tarnfox
