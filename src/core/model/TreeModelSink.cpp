#include "core/model/TreeModelSink.h"

namespace tarnfox {

namespace {
constexpr int kChangesPerHold = 256;
}  // namespace

void TTreeModelSink::Lock() {
  if (!Held.owns_lock()) Held = std::unique_lock(Tree.TreeLock);
}

void TTreeModelSink::Unlock() {
  if (Totals == TTotals::OnClose && ++ChangesUnderLock < kChangesPerHold) return;
  ChangesUnderLock = 0;
  Held.unlock();
}

void TTreeModelSink::Yield() {
  ChangesUnderLock = 0;
  if (Held.owns_lock()) Held.unlock();
}

void TTreeModelSink::OpenFolder(const TSinkFolder& folder, int32_t level) {
  Lock();
  TDiskTreeMapEntry* entry;
  if (level == 0) {
    entry = Tree.Root();
    Tree.PathSeparator = folder.Separator;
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
  record->Level = level;
  if (Record) Record->ChildrenEntries.Add(record);
  ++Tree.FolderCount;
  Tree.AppendPending(record);
  Folder = entry;
  Record = record;
  Unlock();
}

void TTreeModelSink::AddFile(const TSinkFile& file) {
  Lock();
  TDiskTreeMapEntry* entry = Tree.TreeMapEntries.Add();
  entry->SetFileType(EntryType_File);
  entry->ParentNodeIdx = Folder;
  Tree.TreeMapEntries.SetName(entry, file.Name);
  entry->SizeTotal = file.Size;
  entry->SetDateM(file.DateM);
  Folder->ChildrenEntries.Add(entry);
  if (Totals == TTotals::Live) AddToAncestors(file.Size);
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
  for (; e; e = e->ParentNodeIdx) {
    e->Modified = true;
    e->SizeTotal += size;
  }
  for (; r; r = r->ParentIdx) {
    ++r->ModifiedCount;
    r->TotalSize += size;
    ++r->TotalFiles;
  }
  Folder->AddSizeRoot(size);
  Record->RootSize += size;
  ++Record->RootFiles;
}

void TTreeModelSink::CloseFolder(const TFolderTotals& totals) {
  Lock();
  TDirectoryEntry* record = Record;
  StoreFolderTotals(record, totals);
  if (Totals == TTotals::OnClose) {
    Folder->SizeTotal = totals.Total.Size;
    Folder->SetSizeRoot(totals.Own.Size);
  }
  record->ChildrenEntries.ShrinkToFit();
  Folder->ChildrenEntries.ShrinkToFit();
  Tree.DirectoryEntries.AddFilesPseudoEntry(record, totals.Level + 1);
  Folder = Folder->ParentNodeIdx;
  Record = record->ParentIdx;
  Unlock();
}

}  // namespace tarnfox
