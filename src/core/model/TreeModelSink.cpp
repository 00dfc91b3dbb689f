/*
 * Turns a job's nested calls (open a folder, add its files, close it) into tree entries and folder
 * records, all under TreeLock. Folder and Record point at the open folder, and Sums holds one
 * running-sum frame per open folder, so calls must nest, starting at level 0. In Live mode each
 * file's size climbs both ancestor chains at once; in OnClose mode folder totals are written only
 * when a folder closes.
 */
#include "core/model/TreeModelSink.h"

#include "core/model/SizeMode.h"

namespace tarnfox {

namespace {
// OnClose mode keeps the lock across this many changes before letting the GUI thread in.
constexpr int kChangesPerHold = 256;
}  // namespace

void TTreeModelSink::Lock() {
  if (!Held.owns_lock()) Held = std::unique_lock(Tree.TreeLock);
}

void TTreeModelSink::Unlock() {
  // Live mode releases after every change; in OnClose mode the 256th call brings the count to 256
  // and releases.
  if (Totals == TTotals::OnClose && ++ChangesUnderLock < kChangesPerHold) return;
  ChangesUnderLock = 0;
  Held.unlock();
}

// Releases at once, whatever the count, so the GUI thread gets the lock.
void TTreeModelSink::Yield() {
  ChangesUnderLock = 0;
  if (Held.owns_lock()) Held.unlock();
}

void TTreeModelSink::OpenFolder(const TSinkFolder& folder, int32_t level) {
  Lock();
  TDiskTreeMapEntry* entry;
  if (level == 0) {
    // Level 0 reuses the root made by ResetEntries; it is null if the registry was never reset.
    entry = Tree.Root();
    Tree.PathSeparator = folder.Separator;
    Tree.DiskUsageKnown = true;
  } else {
    entry = Tree.TreeMapEntries.Add();
    entry->SetFolderType(EntryType_Directory);
    entry->ParentNodeIdx = Folder;
    Folder->ChildrenEntries.Add(entry);
  }
  Tree.TreeMapEntries.SetName(entry, folder.Name);

  // The record shares the entry's copy of the name: both are freed when the next job starts.
  TDirectoryEntry* record = Tree.DirectoryEntries.AddSharingName(entry->Name());
  record->ParentIdx = Record;
  if (Record) Record->ChildrenEntries.Add(record);
  ++Tree.FolderCount;
  Tree.AppendPending(record);
  Folder = entry;
  Record = record;
  // Popped by the matching CloseFolder.
  Sums.emplace_back();
  Unlock();
}

void TTreeModelSink::AddFile(const TSinkFile& file) {
  Lock();
  TDiskTreeMapEntry* entry = Tree.TreeMapEntries.Add();
  entry->SetFileType(EntryType_File);
  entry->ParentNodeIdx = Folder;
  Tree.TreeMapEntries.SetName(entry, file.Name);
  if (file.Blocks < 0) Tree.DiskUsageKnown = false;
  const int64_t shown = SetFileSizesFor(Tree, entry, file.Size, AllocatedBytes(file));
  entry->SetDateM(file.DateM);
  // Only files with more than one link are checked against earlier inodes.
  if (file.LinkCount > 1) entry->HardLinkRepeat = HardLinks.IsRepeat(file.Device, file.Inode);
  Folder->ChildrenEntries.Add(entry);
  // A file that does not count stays in the tree but adds 0 to its folders.
  const int64_t counted = CountsInFolders(entry, Tree.SizeMode) ? shown : 0;
  Sums.back().Own += counted;
  if (Totals == TTotals::Live) AddToAncestors(counted);
  Unlock();
}

void TTreeModelSink::AddToAncestors(int64_t size) {
  // Both chains in one loop: each step waits for a parent pointer to load, and the two walks
  // overlap their waits. In a deep tree this walk is most of a scan's own work.
  TDiskTreeMapEntry* e = Folder;
  TDirectoryEntry* r = Record;
  for (; e && r; e = e->ParentNodeIdx, r = r->ParentIdx) {
    e->Modified = true;
    e->SizeTotal += size;
    ++r->ModifiedCount;
    r->TotalSize += size;
    ++r->TotalFiles;
  }
  // Whichever chain is longer finishes alone.
  for (; e; e = e->ParentNodeIdx) {
    e->Modified = true;
    e->SizeTotal += size;
  }
  for (; r; r = r->ParentIdx) {
    ++r->ModifiedCount;
    r->TotalSize += size;
    ++r->TotalFiles;
  }
  // Own bytes go only to the open folder and its record.
  Folder->AddSizeRoot(size);
  Record->RootSize += size;
  ++Record->RootFiles;
}

void TTreeModelSink::CloseFolder(const TFolderTotals& totals) {
  Lock();
  TDirectoryEntry* record = Record;
  const TShownSums sums = Sums.back();
  Sums.pop_back();
  // With own bytes 10 and subfolder totals 30, 40 goes to the parent's Below.
  const int64_t total = sums.Own + sums.Below;
  if (!Sums.empty()) Sums.back().Below += total;
  StoreFolderTotals(record, totals);
  record->TotalSize = total;
  record->RootSize = sums.Own;
  // Live mode has already added these sizes file by file.
  if (Totals == TTotals::OnClose) {
    Folder->SizeTotal = total;
    Folder->SetSizeRoot(sums.Own);
  }
  record->ChildrenEntries.ShrinkToFit();
  Folder->ChildrenEntries.ShrinkToFit();
  Tree.DirectoryEntries.AddFilesPseudoEntry(record);
  Folder = Folder->ParentNodeIdx;
  Record = record->ParentIdx;
  Unlock();
}

}  // namespace tarnfox
