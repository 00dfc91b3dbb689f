// A file has two sizes: its apparent size (the bytes it holds) and its disk usage (the blocks
// allocated to it; fewer for a sparse file, more for a small one). The tree holds the size the
// user chose to see (TTreeModel::SizeMode) in every entry and record, so that every view reads
// the fields it always read; each file entry keeps the other size as a difference beside it.
// A file that is a further name of an inode counted elsewhere (HardLinkRepeat) shows its size
// but adds nothing to its folders while hard links are counted once.
//
// Everything here requires TreeLock.
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>

#include "core/model/TreeModel.h"

namespace tarnfox {

// OtherSizeDelta of a file whose difference is kept in TTreeMapEntries::WideSizeDeltas.
inline constexpr int32_t kWideSizeDelta = INT32_MIN;

// The size a file does not show.
int64_t OtherSize(const TTreeMapEntries& entries, const TDiskTreeMapEntry* file);
// Stores both sizes of a file: `shown` in SizeTotal, `other` beside it.
void SetFileSizes(TTreeMapEntries& entries, TDiskTreeMapEntry* file, int64_t shown, int64_t other);
// Stores a file's apparent size and disk usage under the tree's mode; returns the shown one.
int64_t SetFileSizesFor(TTreeModel& tree, TDiskTreeMapEntry* file, int64_t apparent,
                        int64_t allocated);

int64_t ApparentSize(const TTreeModel& tree, const TDiskTreeMapEntry* file);
int64_t DiskUsage(const TTreeModel& tree, const TDiskTreeMapEntry* file);

// Whether a file's shown size is part of its folders' sizes.
inline bool CountsInFolders(const TDiskTreeMapEntry* file, const TSizeMode& mode) {
  return !(file->HardLinkRepeat && mode.CountHardLinksOnce);
}
// What an entry adds to its parent's SizeTotal: a folder's total, a file's size when it counts.
inline int64_t CountedSize(const TDiskTreeMapEntry* entry, const TSizeMode& mode) {
  return entry->IsFileLike() && !CountsInFolders(entry, mode) ? 0 : entry->SizeTotal;
}

// The mark of a file that adds nothing to its folders (shown beside its size); empty for
// every other entry.
std::string_view HardLinkMark(const TDiskTreeMapEntry* entry, const TSizeMode& mode);

// Brings every size of the tree to `mode`: each file's two sizes trade places when the shown
// size changes, then every folder entry (SizeTotal, SizeRoot) and every folder record
// (TotalSize, RootSize, and the "[files]" pseudo-entries) is summed again from the files.
// Folder entries are marked Modified and records' ModifiedCount raised, so the treemap and the
// tree size view sort them again. Records are paired with entries by parent and name; a record
// whose folder is no longer in the tree keeps its sizes.
void ApplySizeMode(TTreeModel& tree, const TSizeMode& mode);

// Both totals of the files the tree counts, whatever it shows (the free-space entry is no file).
struct TSizeTotals {
  int64_t Apparent = 0;
  int64_t DiskUsage = 0;
};
TSizeTotals CountedFileTotals(const TTreeModel& tree);

}  // namespace tarnfox
