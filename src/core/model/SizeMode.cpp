/*
 * Keeps each file's two sizes in one entry. SizeTotal holds the shown size, and OtherSizeDelta
 * holds the difference to the other size, with the difference moved to the WideSizeDeltas map when
 * it does not fit in 32 bits. ApparentSize and DiskUsage pick a side according to the tree's
 * current SizeMode, so sizes must be stored and read under the same mode. ApplySizeMode swaps the
 * two sizes when the shown side flips, then sums the folders twice: once over the entries'
 * children lists, and once over the directory records, which are paired to those entries by name.
 */
#include "core/model/SizeMode.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tarnfox {

int64_t OtherSize(const TTreeMapEntries& entries, const TDiskTreeMapEntry* file) {
  // A narrow delta is added directly. For example, SizeTotal 4096 with delta -3096 gives 1000. The
  // marker value means the difference is in the map, and a missing map entry counts as 0.
  if (file->OtherSizeDelta != kWideSizeDelta) return file->SizeTotal + file->OtherSizeDelta;
  const auto it = entries.WideSizeDeltas.find(file);
  return file->SizeTotal + (it == entries.WideSizeDeltas.end() ? 0 : it->second);
}

void SetFileSizes(TTreeMapEntries& entries, TDiskTreeMapEntry* file, int64_t shown, int64_t other) {
  const bool wasWide = file->OtherSizeDelta == kWideSizeDelta;
  file->SizeTotal = shown;
  const int64_t delta = other - shown;
  // INT32_MIN itself is the marker, so only deltas above it and up to INT32_MAX are stored inline.
  // For example, shown 4096 and other 1000 store -3096. A file of 3221225472 apparent bytes
  // showing 4096 has a delta of 3221221376, so it goes to the map.
  if (delta > kWideSizeDelta && delta <= INT32_MAX) {
    file->OtherSizeDelta = static_cast<int32_t>(delta);
    // A file that was wide and now fits drops its map entry, so the map only holds files marked
    // wide.
    if (wasWide) entries.WideSizeDeltas.erase(file);
  } else {
    file->OtherSizeDelta = kWideSizeDelta;
    entries.WideSizeDeltas[file] = delta;
  }
}

int64_t SetFileSizesFor(TTreeModel& tree, TDiskTreeMapEntry* file, int64_t apparent,
                        int64_t allocated) {
  const bool diskUsage = tree.SizeMode.DiskUsage;
  // In disk-usage mode, the allocated size is shown and the apparent size is kept beside it;
  // otherwise the reverse.
  SetFileSizes(tree.TreeMapEntries, file, diskUsage ? allocated : apparent,
               diskUsage ? apparent : allocated);
  return file->SizeTotal;
}

int64_t ApparentSize(const TTreeModel& tree, const TDiskTreeMapEntry* file) {
  return tree.SizeMode.DiskUsage ? OtherSize(tree.TreeMapEntries, file) : file->SizeTotal;
}

int64_t DiskUsage(const TTreeModel& tree, const TDiskTreeMapEntry* file) {
  return tree.SizeMode.DiskUsage ? file->SizeTotal : OtherSize(tree.TreeMapEntries, file);
}

std::string_view HardLinkMark(const TDiskTreeMapEntry* entry, const TSizeMode& mode) {
  return entry->IsFileLike() && !CountsInFolders(entry, mode) ? " (hard link)" : "";
}

namespace {

void SwapFileSizes(TTreeMapEntries& entries) {
  for (int32_t i = 0; i < entries.Count(); ++i) {
    TDiskTreeMapEntry* e = entries[i];
    // Passing the other size as the shown size, and the old SizeTotal as the other, swaps them.
    // Folders are left to the sums that follow.
    if (e && e->IsFileLike()) SetFileSizes(entries, e, OtherSize(entries, e), e->SizeTotal);
  }
}

// Sums from the children lists, not in registry order: a move the change monitor applied can
// put a folder below one that was created after it.
void SumFolderEntries(TTreeModel& tree) {
  TDiskTreeMapEntry* root = tree.Root();
  if (!root) return;
  std::vector<TDiskTreeMapEntry*> preOrder;
  // Uses an explicit stack instead of recursion, so depth is not limited by the call stack.
  std::vector<TDiskTreeMapEntry*> pending{root};
  while (!pending.empty()) {
    TDiskTreeMapEntry* folder = pending.back();
    pending.pop_back();
    preOrder.push_back(folder);
    // Only folders are pushed; files are summed from their parent's list.
    for (TDiskTreeMapEntry* child : folder->ChildrenEntries)
      if (!child->IsFileLike()) pending.push_back(child);
  }
  // Every folder comes after its parent, so the reverse order meets children first.
  for (auto it = preOrder.rbegin(); it != preOrder.rend(); ++it) {
    TDiskTreeMapEntry* folder = *it;
    int64_t own = 0, total = 0;
    for (const TDiskTreeMapEntry* child : folder->ChildrenEntries) {
      // CountedSize gives 0 for a hard-link repeat while CountHardLinksOnce is set. own gathers
      // files only, while total also gathers the subfolders' totals, which are already summed.
      const int64_t size = CountedSize(child, tree.SizeMode);
      if (child->IsFileLike()) own += size;
      total += size;
    }
    folder->SetSizeRoot(own);
    folder->SizeTotal = total;
    // Modified makes the treemap sort this folder's children again.
    folder->Modified = true;
  }
}

// Pairs each record with the subfolder entry of its parent's entry that has its name. The
// entries' children are sorted by size and hold files too; their folders are sorted by name
// once per folder, and each record's name found by binary search. Equal names (a snapshot
// can list a folder twice) pair in turn.
void SumFolderRecords(TTreeModel& tree) {
  TDiskTreeMapEntry* root = tree.Root();
  if (!root || tree.DirectoryEntries.Count() == 0) return;
  // Entry 1 is the free-space entry. It is left out of the records' own sizes below, and a tree
  // with one entry has none.
  const TDiskTreeMapEntry* freeSpace =
      tree.TreeMapEntries.Count() > 1 ? tree.TreeMapEntries[1] : nullptr;
  using TNamed = std::pair<const char*, TDiskTreeMapEntry*>;
  auto byName = [](const TNamed& a, const TNamed& b) { return std::strcmp(a.first, b.first) < 0; };
  std::vector<TNamed> subfolders;
  std::vector<TDirectoryEntry*> preOrder;
  std::vector<std::pair<TDirectoryEntry*, TDiskTreeMapEntry*>> pending{
      {tree.DirectoryEntries[0], root}};
  while (!pending.empty()) {
    auto [record, folder] = pending.back();
    pending.pop_back();
    preOrder.push_back(record);
    int64_t own = 0;
    subfolders.clear();
    for (TDiskTreeMapEntry* child : folder->ChildrenEntries) {
      if (!child->IsFileLike())
        subfolders.emplace_back(child->Name(), child);
      else if (child != freeSpace)
        own += CountedSize(child, tree.SizeMode);
    }
    record->RootSize = own;
    // A record with no subrecords needs no name lookup; its RootSize is already set.
    if (record->ChildrenEntries.Empty()) continue;
    std::sort(subfolders.begin(), subfolders.end(), byName);
    for (TDirectoryEntry* sub : record->ChildrenEntries) {
      auto it = std::lower_bound(subfolders.begin(), subfolders.end(),
                                 TNamed{sub->FolderName(), nullptr}, byName);
      // Entries that already paired have been set to null, so this loop steps to the next entry
      // with the same name. For example, two records "a" pair with the first and second "a"
      // entries.
      for (; it != subfolders.end() && std::strcmp(it->first, sub->FolderName()) == 0; ++it)
        if (it->second) break;
      // When no unpaired entry has this name, the record is never pushed. It keeps its old sizes,
      // and they still count in its parent's total.
      if (it == subfolders.end() || std::strcmp(it->first, sub->FolderName()) != 0) continue;
      pending.emplace_back(sub, it->second);
      it->second = nullptr;
    }
  }
  // Reverse pre-order meets each record after its children, so sub->TotalSize is already new for
  // every paired child.
  for (auto it = preOrder.rbegin(); it != preOrder.rend(); ++it) {
    TDirectoryEntry* record = *it;
    int64_t total = record->RootSize;
    for (const TDirectoryEntry* sub : record->ChildrenEntries) total += sub->TotalSize;
    record->TotalSize = total;
    ++record->ModifiedCount;
  }
  // Runs last so that each "[files]" pseudo-entry copies the RootSize its parent record has just
  // received.
  for (int32_t i = 0; i < tree.DirectoryEntries.Count(); ++i) {
    TDirectoryEntry* record = tree.DirectoryEntries[i];
    if (record->IsFilesPseudoEntry() && record->ParentIdx)
      record->TotalSize = record->RootSize = record->ParentIdx->RootSize;
  }
}

}  // namespace

void ApplySizeMode(TTreeModel& tree, const TSizeMode& mode) {
  // Swaps only when the shown side changes. A change of CountHardLinksOnce alone needs only the
  // sums.
  if (mode.DiskUsage != tree.SizeMode.DiskUsage) SwapFileSizes(tree.TreeMapEntries);
  tree.SizeMode = mode;
  // Both sums run on every call, also when the mode is unchanged.
  SumFolderEntries(tree);
  SumFolderRecords(tree);
}

TSizeTotals CountedFileTotals(const TTreeModel& tree) {
  TSizeTotals totals;
  // Item 1 is the free-space entry, which holds no file's bytes.
  for (int32_t i = 2; i < tree.TreeMapEntries.Count(); ++i) {
    const TDiskTreeMapEntry* e = tree.TreeMapEntries[i];
    // Skips null slots, folders, and entries without a parent. Remove clears the parent and the
    // type, so removed slots fall out here.
    if (!e || e->EntryType != EntryType_File || !e->ParentNodeIdx) continue;
    if (!CountsInFolders(e, tree.SizeMode)) continue;
    totals.Apparent += ApparentSize(tree, e);
    totals.DiskUsage += DiskUsage(tree, e);
  }
  return totals;
}

}  // namespace tarnfox
