// A developer's view of the duplicate groups per pair of folders: how much of each folder's
// contents has a copy in the other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/duplicates/DuplicateFiles.h"
#include "core/platform/Platform.h"

namespace tarnfox {

struct FileGroupStats {
  std::string Path1, Path2;  // ordered ignoring case
  int64_t Size1 = 0;         // bytes of Path1's files within the size range
  int32_t Files1 = 0;
  int64_t Size2 = 0;
  int32_t Files2 = 0;
  int64_t IdentSize = 0;   // bytes of the pairs of copies between the two folders
  int32_t IdentFiles = 0;  // number of such pairs
  // IdentSize of Size1, of Size2, IdentFiles of Files1, of Files2, in percent (0 for a 0 divisor).
  float S1 = 0, S2 = 0, F1 = 0, F2 = 0;
};

struct TFolderFileTotals {
  int64_t Size = 0;
  int32_t Files = 0;
};

// The files directly in `folder` (links not followed) whose size lies in [minSize, maxSize]
// (maxSize 0: no upper limit).
TFolderFileTotals FolderTotalsInRange(TPlatform& platform, const std::string& folder, int64_t minSize,
                                  int64_t maxSize);

// For every pair of members (i before j) of every group of `rows` (groups begin at
// `separatorRow`), the pair of their folders counts the first member's size once more. A
// folder pair's totals come from `totals` when the pair is first met.
std::vector<FileGroupStats> BuildFolderPairStats(
    const std::vector<TFileEntryDuplicates*>& rows, const TFileEntryDuplicates* separatorRow,
    const std::function<TFolderFileTotals(const std::string& folder)>& totals);

// The pairs for which one of S1, S2, F1, F2 reaches `threshold` percent.
std::vector<FileGroupStats> PairsReaching(const std::vector<FileGroupStats>& stats,
                                          float threshold);

// Sorts by a column of the view: 0 and 1 the folders (logical order, ascending), 2 to 11 the
// numbers Size1 Files1 Size2 Files2 IdentSize IdentFiles S1 S2 F1 F2, larger first.
void SortFolderPairStats(std::vector<FileGroupStats>& stats, int column);

}  // namespace tarnfox
