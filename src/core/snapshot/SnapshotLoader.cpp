#include "core/snapshot/SnapshotLoader.h"

#include "core/snapshot/SnapshotLine.h"
#include "core/snapshot/SnapshotNames.h"

namespace tarnfox {


void TSnapshotLoader::Fail(const std::string& reason) {
  if (Error.empty()) Error = "line " + std::to_string(Lines.LineNumber()) + ": " + reason;
}

TDirectoryStats TSnapshotLoader::DiskTreeMap_SearchSnapShot(const std::string* path,
                                                            TDiskTreeMapEntry* entry,
                                                            TDirectoryEntry* parentRecord) {
  TDirectoryStats subtree;
  if (Stop()) return subtree;
  Control.SetThreadStatusA(">" + (path ? *path : std::string()));
  TDirectoryStats own;

  const char sep = Tree.PathSeparator;
  TDirectoryEntry* record = nullptr;
  if (path) {
    std::string_view withoutSeparator = *path;
    if (withoutSeparator.size() > 1 && withoutSeparator.back() == sep)
      withoutSeparator.remove_suffix(1);
    const size_t last = withoutSeparator.find_last_of(sep);
    const std::string_view name =
        last == std::string_view::npos ? withoutSeparator : withoutSeparator.substr(last + 1);
    const bool isRoot = entry == Tree.TreeMapEntries[0];
    const std::string folderName = UnescapeSnapshotName(isRoot ? withoutSeparator : name);
    Tree.TreeMapEntries.SetName(entry, folderName);
    record = Tree.DirectoryEntries.Add(folderName);
    record->ParentIdx = parentRecord;
    ++Tree.FolderCount;
    Tree.AppendPending(record);
    if (record->Idx > 1 && parentRecord) parentRecord->ChildrenEntries.Add(record);
  }

  std::string_view line;
  while (Lines.ReadLine(&line)) {
    if (line.empty()) continue;
    if (line.front() != '|') {
      TSnapshotFileLine parsed;
      std::string error;
      if (!ParseSnapshotFileLine(line, &parsed, &error)) {
        Fail(error);
        return subtree;
      }
      const std::string_view name = parsed.Name;
      const int64_t size = parsed.Size;
      const TDateTime date = parsed.DateM;
      ++own.FilesCount;
      own.Size += size;
      TDiskTreeMapEntry* file = Tree.TreeMapEntries.Add();
      file->SetFileType(EntryType_File);
      file->ParentNodeIdx = entry;
      Tree.TreeMapEntries.SetName(file, UnescapeSnapshotName(name));
      file->SizeTotal = size;
      file->SetDateM(date);
      entry->ChildrenEntries.Add(file);
      continue;
    }

    const std::string_view folderPath = SnapshotFolderLinePath(line);
    const bool topCall = path == nullptr;
    if (topCall && RootTaken) {
      Fail("a folder outside the snapshot's root folder");
      return subtree;
    }
    if (!topCall && !folderPath.starts_with(*path)) {
      Lines.UnreadLine();  // a sibling or ancestor folder: the caller's
      break;
    }
    if (topCall && folderPath.size() > 0 && folderPath.back() == '\\') {
      // Written on Windows: its paths use the other separator.
      Tree.PathSeparator = '\\';
    }
    TDiskTreeMapEntry* child = entry;
    if (!topCall) {
      ++own.DirectoriesCount;
      ++Tree.ScanDepth;
      child = Tree.TreeMapEntries.Add();
      child->SetFolderType(EntryType_Directory);
      child->ParentNodeIdx = entry;
      entry->ChildrenEntries.Add(child);
    }
    RootTaken = true;
    const std::string childPath(folderPath);
    const TDirectoryStats childTotals = DiskTreeMap_SearchSnapShot(&childPath, child, record);
    if (Stop()) return subtree;
    subtree.Size += childTotals.Size;
    subtree.DirectoriesCount += childTotals.DirectoriesCount;
    subtree.FilesCount += childTotals.FilesCount;
    if (!topCall) --Tree.ScanDepth;
    if (Control.WaitWhilePaused()) return subtree;
  }

  if (!path) return subtree;

  subtree.Size += own.Size;
  subtree.FilesCount += own.FilesCount;
  subtree.DirectoriesCount += own.DirectoriesCount;
  entry->SizeTotal = subtree.Size;
  entry->SetSizeRoot(own.Size);
  entry->ChildrenEntries.ShrinkToFit();
  record->TotalSize = subtree.Size;
  record->RootSize = own.Size;
  record->TotalDirs = subtree.DirectoriesCount;
  record->RootDirs = own.DirectoriesCount;
  record->TotalFiles = subtree.FilesCount;
  record->RootFiles = own.FilesCount;
  record->Level = Tree.ScanDepth;
  record->DateM = record->DateC = 0;
  record->ChildrenEntries.ShrinkToFit();
  Tree.DirectoryEntries.AddFilesPseudoEntry(record, Tree.ScanDepth + 1);
  return subtree;
}

}  // namespace tarnfox
