#include "core/stats/Overview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/model/SizeMode.h"
#include "core/support/Text.h"

namespace tarnfox {

std::string DateTimeToFreeText(bool allowPast, TDateTime target, TDateTime now) {
  // Double precision and a rounding to the millisecond: in single precision a span of a year
  // is only good to two seconds, and 3 s taken as a difference of day counts truncates to 2 s.
  double milliseconds = std::round((target - now) * 86400000.0);
  if (std::isnan(milliseconds)) milliseconds = 0;
  milliseconds = std::clamp(milliseconds, -9.2e18, 9.2e18);
  const int64_t seconds = static_cast<int64_t>(milliseconds) / 1000;  // toward zero
  if (seconds < 0 && !allowPast) return "<expired>";
  const uint64_t magnitude =
      seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
  std::string text = SecondsToFreeText(magnitude);
  if (seconds < 0) text += " ago";
  return text;
}

std::vector<TOverviewRow> BuildOverviewRows(TPlatform& platform, const TTreeModel& tree,
                                            const std::string& scanSource, TDateTime now) {
  std::vector<TOverviewRow> rows;
  if (tree.DirectoryEntries.Count() == 0) return rows;
  const TDirectoryEntry* root = tree.DirectoryEntries[0];

  std::string dateText, ageText;
  bool haveDate = true;
  TDateTime date = now;  // a live scan counts as taken now
  if (!platform.DirectoryExists(scanSource)) {
    uint32_t attributes = 0;
    int64_t size = 0;
    TFileTime creation, lastWrite;
    haveDate = platform.GetItemInfo(scanSource, &attributes, &size, &creation, &lastWrite).ok();
    if (haveDate) date = FileTimeToDateTime(lastWrite);
  }
  if (haveDate) {
    dateText = DateTimeToStrX(date);
    // The age is the span from now to a target as far ahead as the snapshot is behind, so
    // that it reads as a positive span and a date in the future as "<expired>".
    ageText = DateTimeToFreeText(false, now + (now - date), now);
  }

  rows.push_back({"Date of snapshot", dateText});
  rows.push_back({"Age of snapshot", ageText});
  rows.push_back({"Path:", root->CalcPath(tree.PathSeparator)});
  rows.push_back({"Total size:", IntToStrN(root->TotalSize)});
  rows.push_back({"Directories:", IntToStrN(root->TotalDirs)});
  rows.push_back({"Files:", IntToStrN(root->TotalFiles)});
  const TSizeTotals totals = CountedFileTotals(tree);
  rows.push_back({"Apparent size:", IntToStrN(totals.Apparent)});
  rows.push_back({"Disk usage:", tree.DiskUsageKnown ? IntToStrN(totals.DiskUsage)
                                                     : std::string(kDiskUsageNotKnown)});
  return rows;
}

}  // namespace tarnfox
