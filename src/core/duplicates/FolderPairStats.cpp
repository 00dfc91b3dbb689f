/*
 * Turns the duplicate finder's grouped rows into totals per pair of paths. Every two members of a
 * group form a pair, and each unordered pair of paths gets one record: on first sight it is filled
 * with both paths' own totals, and each later pair adds the shared bytes and count. Percentages
 * are computed once all groups are counted, and then the records can be filtered by threshold and
 * sorted by a view column.
 */
#include "core/duplicates/FolderPairStats.h"

#include <algorithm>
#include <map>

#include "core/support/Compare.h"

namespace tarnfox {

namespace {

float Percent(double part, double whole) {
  // A divisor of zero gives 0 rather than a division by zero.
  return whole == 0 ? 0.0f : static_cast<float>(part / whole * 100.0);
}

double Number(const FileGroupStats& s, int column) {
  switch (column) {
    case 2: return static_cast<double>(s.Size1);
    case 3: return s.Files1;
    case 4: return static_cast<double>(s.Size2);
    case 5: return s.Files2;
    case 6: return static_cast<double>(s.IdentSize);
    case 7: return s.IdentFiles;
    case 8: return s.S1;
    case 9: return s.S2;
    case 10: return s.F1;
    // Column 11 and any column number not listed read F2.
    default: return s.F2;
  }
}

}  // namespace

TFolderFileTotals FolderTotalsInRange(TPlatform& platform, const std::string& folder, int64_t minSize,
                                  int64_t maxSize) {
  TFolderFileTotals totals;
  (void)platform.ListDirectory(folder, [&](const TListingItem& item) {
    // Folders and reparse points are skipped, so only plain files are counted.
    const bool file = (item.Attributes & (faDirectory | faReparsePoint)) == 0;
    if (file && item.Size >= minSize && (maxSize == 0 || item.Size <= maxSize)) {
      totals.Size += item.Size;
      ++totals.Files;
    }
    return true;
  });
  return totals;
}

std::vector<FileGroupStats> BuildFolderPairStats(
    const std::vector<TFileEntryDuplicates*>& rows, const TFileEntryDuplicates* separatorRow,
    const std::function<TFolderFileTotals(const std::string& folder)>& totals) {
  std::vector<FileGroupStats> stats;
  std::map<std::pair<std::string, std::string>, size_t> index;
  size_t group = 0;
  while (group < rows.size()) {
    size_t end = group + 1;
    while (end < rows.size() && rows[end] != separatorRow) ++end;
    for (size_t i = group + 1; i < end; ++i)
      for (size_t j = i + 1; j < end; ++j) {
        std::string a = rows[i]->Path, b = rows[j]->Path;
        // Putting each pair into one order makes (x, y) and (y, x) share a key and a record.
        if (CompareStringCI_101(b, a) < 0) std::swap(a, b);
        const auto [at, isNew] = index.try_emplace({a, b}, stats.size());
        if (isNew) {
          FileGroupStats s;
          s.Path1 = a;
          s.Path2 = b;
          // The totals callback runs once per distinct pair, not once per duplicate.
          const TFolderFileTotals t1 = totals(a), t2 = totals(b);
          s.Size1 = t1.Size;
          s.Files1 = t1.Files;
          s.Size2 = t2.Size;
          s.Files2 = t2.Files;
          stats.push_back(s);
        }
        FileGroupStats& s = stats[at->second];
        // Only the first member's size is added, so a pair of 5 MB copies adds 5 MB, not 10.
        s.IdentSize += rows[i]->Size;
        ++s.IdentFiles;
      }
    group = end;
  }
  for (FileGroupStats& s : stats) {
    s.S1 = Percent(static_cast<double>(s.IdentSize), static_cast<double>(s.Size1));
    s.S2 = Percent(static_cast<double>(s.IdentSize), static_cast<double>(s.Size2));
    s.F1 = Percent(s.IdentFiles, s.Files1);
    s.F2 = Percent(s.IdentFiles, s.Files2);
  }
  return stats;
}

std::vector<FileGroupStats> PairsReaching(const std::vector<FileGroupStats>& stats,
                                          float threshold) {
  std::vector<FileGroupStats> shown;
  for (const FileGroupStats& s : stats)
    if (s.S1 >= threshold || s.S2 >= threshold || s.F1 >= threshold || s.F2 >= threshold)
      shown.push_back(s);
  return shown;
}

void SortFolderPairStats(std::vector<FileGroupStats>& stats, int column) {
  // A stable sort keeps the earlier order among equal keys. Path columns sort ascending and number
  // columns descending.
  std::stable_sort(stats.begin(), stats.end(), [column](const FileGroupStats& a, const FileGroupStats& b) {
    if (column == 0) return StrCmpLogicalW_101(a.Path1, b.Path1) < 0;
    if (column == 1) return StrCmpLogicalW_101(a.Path2, b.Path2) < 0;
    return Number(a, column) > Number(b, column);
  });
}

}  // namespace tarnfox
