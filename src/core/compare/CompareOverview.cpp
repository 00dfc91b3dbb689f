/*
 * Builds the overview rows of a comparison from each side's top folder and from the snapshot
 * dates. Ages are spans measured back from dates.Now and written as free text. The size and count
 * rows go through CountRow, which adds right minus left and a percentage to two decimals.
 */
#include "core/compare/CompareOverview.h"

#include <cstdint>

#include "core/stats/Overview.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

const TDirectoryEntry* TopFolder(const TCompareSide& side) {
  // Folders are in pre-order, so the first record is the side's root; an empty side gives null,
  // and its counts read 0.
  return side.Folders.Count() > 0 ? side.Folders[0] : nullptr;
}

TCompareOverviewRow CountRow(const char* description, int64_t left, int64_t right) {
  // Example: left 100 and right 150 give a difference of 50.
  return {description, IntToStrN(left), IntToStrN(right), IntToStrN(right - left),
          PercDiff(2, static_cast<float>(left), static_cast<float>(right))};
}

}  // namespace

std::vector<TCompareOverviewRow> CompareOverviewRows(const TCompareSide& left,
                                                     const TCompareSide& right,
                                                     const TCompareDates& dates) {
  const TDateTime now = dates.Now;
  // A span as the time from now until as far ahead, so that it reads as a positive span.
  auto age = [now](TDateTime span) { return DateTimeToFreeText(false, now + span, now); };
  const TDirectoryEntry* l = TopFolder(left);
  const TDirectoryEntry* r = TopFolder(right);
  return {
      {"Date of snapshot", DateTimeToStrX(dates.Left), DateTimeToStrX(dates.Right), "", ""},
      {"Age of snapshot", age(now - dates.Left), age(now - dates.Right),
       age(dates.Right - dates.Left), ""},
      {"Path:", l ? l->CalcPath(left.Separator) : "", r ? r->CalcPath(right.Separator) : "", "",
       ""},
      CountRow("Total size:", l ? l->TotalSize : 0, r ? r->TotalSize : 0),
      CountRow("Directories:", l ? l->TotalDirs : 0, r ? r->TotalDirs : 0),
      CountRow("Files:", l ? l->TotalFiles : 0, r ? r->TotalFiles : 0),
  };
}

}  // namespace tarnfox
