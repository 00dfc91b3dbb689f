// The overview page: six facts about the tree currently loaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/platform/Platform.h"
#include "core/support/DateTime.h"

namespace tarnfox {

// The span from `now` until `target` as "3d 4h 12m 5s" (zero parts left out, "0s" for no
// span). A span into the past reads "<expired>" unless `allowPast`, which gives the span
// followed by " ago". Whole seconds are counted after rounding the span to the millisecond,
// so a span taken as the difference of two date-times does not lose a second.
std::string DateTimeToFreeText(bool allowPast, TDateTime target, TDateTime now);

inline constexpr std::string_view kDiskUsageNotKnown = "not known (not recorded)";

struct TOverviewRow {
  std::string Description;
  std::string Value;
};

// The rows of the overview; none when the tree has no folder records. "Total size:" is the size
// shown (apparent or disk usage); "Apparent size:" and "Disk usage:" give both, whatever is
// shown, the second one kDiskUsageNotKnown for a snapshot that does not record it. `scanSource` is the
// folder scanned (its date is `now`) or the snapshot file loaded (its date is the file's
// last-write time; both date rows stay empty when the file can no longer be read).
// REQUIRES: TreeLock.
std::vector<TOverviewRow> BuildOverviewRows(TPlatform& platform, const TTreeModel& tree,
                                            const std::string& scanSource, TDateTime now);

}  // namespace tarnfox
