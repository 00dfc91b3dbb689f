// The overview of a snapshot comparison: the dates, ages, paths and totals of both sides.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/compare/SnapshotCompare.h"
#include "core/support/DateTime.h"

namespace tarnfox {

// Description, left snapshot, right snapshot, difference, % difference.
using TCompareOverviewRow = std::array<std::string, 5>;

// When each side was taken: a snapshot's last-write time, `Now` for a live folder.
struct TCompareDates {
  TDateTime Left = 0;
  TDateTime Right = 0;
  TDateTime Now = 0;
};

// Six rows: "Date of snapshot", "Age of snapshot" (the difference column holds the span
// between the two), "Path:" and the "Total size:", "Directories:" and "Files:" of each side's
// top folder, with their difference and percentage. A side without folders counts as empty.
std::vector<TCompareOverviewRow> CompareOverviewRows(const TCompareSide& left,
                                                     const TCompareSide& right,
                                                     const TCompareDates& dates);

}  // namespace tarnfox
