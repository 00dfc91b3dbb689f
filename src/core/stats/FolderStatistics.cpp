/*
 * Implements the folder statistics table: its column list, per-column comparison, cell texts, bar
 * lengths, action paths, row list and CSV export. Rebuild copies record pointers out of
 * DirectoryEntries by depth, then Sort orders them through SortRows, which applies
 * CompareFolderRows under the column and direction held in SortState. Cell texts and the export
 * read the same record fields, so both reflect the sizes and counts the records hold at the time
 * of the call. The export text is built whole in memory and written in one call.
 */
#include "core/stats/FolderStatistics.h"

#include <algorithm>
#include <cmath>

#include "core/support/Compare.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

using TColumnInfo = TListColumnInfo<TFolderColumn>;

// The DescendingFirst flag only picks the header arrow; the order itself comes from
// CompareFolderRows, which swaps its operands for the largest-first keys.
constexpr TColumnInfo kColumns[] = {
    {TFolderColumn::Path, "Path", 280, false, false},
    {TFolderColumn::FullPath, "Full Path", 300, false, false},
    {TFolderColumn::Level, "level", 70, true, false},
    {TFolderColumn::Bar, "Bar", 200, true, true},
    {TFolderColumn::TotalSize, "Total Size", 90, true, true},
    {TFolderColumn::PercentOfParent, "% of parent", 70, true, true},
    {TFolderColumn::TotalDirs, "Total Dirs", 60, true, true},
    {TFolderColumn::TotalFiles, "Total Files", 60, true, true},
    {TFolderColumn::RootSize, "Root Size", 90, true, true},
    {TFolderColumn::RootDirs, "Root Dirs", 60, true, true},
    {TFolderColumn::RootFiles, "Root Files", 60, true, true},
    {TFolderColumn::Date, "Date", 0, true, false},
};

// Name tie-break shared by the path columns and the only key of "Date".
int CompareNames(const TDirectoryEntry* a, const TDirectoryEntry* b) {
  return CompareStringCI_101(a->FolderName(), b->FolderName());
}

}  // namespace

// Copies kColumns in its order, skipping two entries when the extra columns are off, so 12 columns
// become 10.
std::vector<TListColumnInfo<TFolderColumn>> FolderStatisticsColumns(bool showExtraColumns) {
  std::vector<TColumnInfo> columns;
  for (const TColumnInfo& c : kColumns) {
    if (!showExtraColumns && (c.Column == TFolderColumn::Path || c.Column == TFolderColumn::Bar))
      continue;
    columns.push_back(c);
  }
  return columns;
}

int CompareFolderRows(TFolderColumn column, const TDirectoryEntry* a, const TDirectoryEntry* b) {
  switch (column) {
    case TFolderColumn::Path:
    case TFolderColumn::FullPath:
      // Record index is the first key, and the name only decides between records with equal index.
      if (int r = CompareInt64(a->Idx(), b->Idx())) return r;
      return CompareNames(a, b);
    case TFolderColumn::Level:
      // Operands swapped, so the first order lists the deepest records first.
      return CompareInt64(b->Level(), a->Level());
    case TFolderColumn::Bar:
    case TFolderColumn::PercentOfParent:
      // "Bar" and "% of parent" share one key; the root's 101 puts it ahead of every child share,
      // which is at most 100 when sizes add up.
      return CompareSingle(GetPercentageFromParent(b), GetPercentageFromParent(a));
    case TFolderColumn::TotalSize:
      return CompareInt64(b->TotalSize, a->TotalSize);
    case TFolderColumn::TotalDirs:
      return CompareInt64(b->TotalDirs, a->TotalDirs);
    case TFolderColumn::TotalFiles:
      return CompareInt64(b->TotalFiles, a->TotalFiles);
    case TFolderColumn::RootSize:
      return CompareInt64(b->RootSize, a->RootSize);
    case TFolderColumn::RootDirs:
      return CompareInt64(b->RootDirs, a->RootDirs);
    case TFolderColumn::RootFiles:
      return CompareInt64(b->RootFiles, a->RootFiles);
    // Folders have no date of their own, so this column orders by name alone.
    case TFolderColumn::Date:
      return CompareNames(a, b);
  }
  // Reached only for a value outside the enum.
  return 0;
}

std::string FolderCellText(TFolderColumn column, const TDirectoryEntry* entry, char separator) {
  switch (column) {
    case TFolderColumn::Path:
      return entry->FolderName();
    case TFolderColumn::FullPath:
      return entry->CalcPath(separator);
    case TFolderColumn::Level:
      return std::to_string(entry->Level());
    case TFolderColumn::TotalSize:
      return IntToStrN(entry->TotalSize);
    case TFolderColumn::PercentOfParent:
      return FormatN(2, GetPercentageFromParent(entry));
    case TFolderColumn::TotalDirs:
      return IntToStrN(entry->TotalDirs);
    case TFolderColumn::TotalFiles:
      return IntToStrN(entry->TotalFiles);
    case TFolderColumn::RootSize:
      return IntToStrN(entry->RootSize);
    case TFolderColumn::RootDirs:
      return IntToStrN(entry->RootDirs);
    case TFolderColumn::RootFiles:
      return IntToStrN(entry->RootFiles);
    case TFolderColumn::Bar:
    case TFolderColumn::Date:
      return {};
  }
  return {};
}

std::string FolderSizeMBText(const TDirectoryEntry* entry) {
  // 1048576 bytes per MB: 1,572,864 bytes gives 1.5, shown as "1.5 MB".
  return FormatN(1, static_cast<double>(entry->TotalSize) / 1048576.0) + " MB";
}

int FolderBarLength(float share, int usableWidth) {
  // The 20-pixel base keeps a zero share visible; share 50 at width 300 gives 20 + 150 = 170, the
  // root's 101 gives 20 + 303 = 323.
  return 20 + static_cast<int>(std::trunc(static_cast<double>(share) * usableWidth / 100.0));
}

std::string FolderRowActionPath(const TDirectoryEntry* entry, bool forShell, char separator) {
  // The holding folder is the parent record itself: cutting "[files]" out of the text would
  // also cut it out of a folder that happens to carry that name.
  const TDirectoryEntry* target =
      forShell && entry->IsFilesPseudoEntry() && entry->ParentIdx ? entry->ParentIdx : entry;
  std::string path = target->CalcPath(separator);
  // Drops a trailing separator unless the path is that single character, so "/data/" becomes
  // "/data" while "/" stays.
  if (path.size() > 1 && path.back() == separator) path.pop_back();
  return path;
}

void TFolderStatistics::Rebuild(const TTreeModel& tree, int threshold) {
  // Threshold 1 keeps the root (level 0) and its direct children.
  Rows.clear();
  const int32_t count = tree.DirectoryEntries.Count();
  for (int32_t i = 0; i < count; ++i) {
    TDirectoryEntry* entry = tree.DirectoryEntries[i];
    if (entry->Level() <= threshold) Rows.push_back(entry);
  }
  // Without a sort column the rows stay in registry order.
  Sort();
}

void TFolderStatistics::SortOrDefault() {
  // Click on a new column also clears Inverse, so the default starts in its first order.
  if (!SortState.Column) SortState.Click(TFolderColumn::FullPath);
  Sort();
}

void TFolderStatistics::ColumnClick(TFolderColumn column) {
  SortState.Click(column);
  Sort();
}

void TFolderStatistics::Sort() { SortRows(Rows, SortState, CompareFolderRows); }

std::string FolderExportText(const std::vector<TDirectoryEntry*>& rows, char separator) {
  std::string out =
      "\xEF\xBB\xBF"
      "path:String:4000\ttotal_size: integer\troot_size: integer\ttotal_dirs: integer\t"
      "root_dirs: integer\tDate:Date\tfull_path:String:4000\tlevel: integer\t"
      "total_files: integer\troot_files: integer\r\n";
  for (const TDirectoryEntry* e : rows) {
    const std::string path = e->CalcPath(separator);
    // Two spaces per level, negative levels counted as 0: a level-2 record starts with four
    // spaces, then "+".
    out.append(static_cast<size_t>(std::max(e->Level(), 0)) * 2, ' ');
    out += '+';
    out += path;
    // Same field order as the header; the counts are widened so the list has one element type.
    for (int64_t value : {e->TotalSize, e->RootSize, int64_t{e->TotalDirs}, int64_t{e->RootDirs}}) {
      out += ',';
      out += std::to_string(value);
    }
    out += ",,";  // folders carry no date
    out += path;
    // Level, total files and root files follow the repeated path, again in header order.
    for (int64_t value : {int64_t{e->Level()}, int64_t{e->TotalFiles}, int64_t{e->RootFiles}}) {
      out += ',';
      out += std::to_string(value);
    }
    out += "\r\n";
  }
  return out;
}

std::string FolderExportFileName(TDateTime now, TPlatform& platform) {
  return InTemp(DTFilename("treeoutput.csv", now), platform);
}

TStatus ExportFolderRows(TPlatform& platform, const std::string& path,
                         const std::vector<TDirectoryEntry*>& rows, char separator) {
  return WriteWholeFile(platform, path, FolderExportText(rows, separator));
}

}  // namespace tarnfox
