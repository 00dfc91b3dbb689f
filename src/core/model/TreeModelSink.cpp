#include "core/model/TreeModelSink.h"

#include <mutex>

namespace tarnfox {

void TTreeModelSink::OpenFolder(const TSinkFolder& folder, int32_t level) {
  std::lock_guard lock(Tree.TreeLock);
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

  TDirectoryEntry* record = Tree.DirectoryEntries.Add(folder.Name);
  record->ParentIdx = Record;
  record->Level = level;
  if (Record) Record->ChildrenEntries.Add(record);
  ++Tree.FolderCount;
  Tree.AppendPending(record);
  Folder = entry;
  Record = record;
}

void TTreeModelSink::AddFile(const TSinkFile& file) {
  std::lock_guard lock(Tree.TreeLock);
  TDiskTreeMapEntry* entry = Tree.TreeMapEntries.Add();
  entry->SetFileType(EntryType_File);
  entry->ParentNodeIdx = Folder;
  Tree.TreeMapEntries.SetName(entry, file.Name);
  entry->SizeTotal = file.Size;
  entry->SetDateM(file.DateM);
  Folder->ChildrenEntries.Add(entry);
  for (TDiskTreeMapEntry* e = Folder; e; e = e->ParentNodeIdx) {
    e->Modified = true;
    e->SizeTotal += file.Size;
  }
  Folder->AddSizeRoot(file.Size);
  for (TDirectoryEntry* r = Record; r; r = r->ParentIdx) {
    ++r->ModifiedCount;
    r->TotalSize += file.Size;
    ++r->TotalFiles;
  }
  Record->RootSize += file.Size;
  ++Record->RootFiles;
}

void TTreeModelSink::CloseFolder(const TFolderTotals& totals) {
  std::lock_guard lock(Tree.TreeLock);
  TDirectoryEntry* record = Record;
  StoreFolderTotals(record, totals);
  record->ChildrenEntries.ShrinkToFit();
  Folder->ChildrenEntries.ShrinkToFit();
  Tree.DirectoryEntries.AddFilesPseudoEntry(record, totals.Level + 1);
  Folder = Folder->ParentNodeIdx;
  Record = record->ParentIdx;
}

}  // namespace tarnfox
