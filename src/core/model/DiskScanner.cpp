#include "core/model/DiskScanner.h"

#include <charconv>
#include <memory>
#include <vector>

#include "core/snapshot/SnapshotNames.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

void AppendNumber(std::string& line, uint64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line.append(digits, end);
}

std::string FolderNameOf(const std::string& pathWithSeparator) {
  std::string_view p = pathWithSeparator;
  if (p.size() > 1) p.remove_suffix(1);
  const size_t slash = p.find_last_of('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

}  // namespace

void AppendFileLine(std::string& line, std::string_view name, int64_t size, TFileTime created,
                    TFileTime lastWrite, uint32_t attributes) {
  AppendEscapedSnapshotName(line, name);
  line.push_back('|');
  AppendNumber(line, static_cast<uint64_t>(size));
  line.push_back('|');
  AppendFileTimeToStrX(line, created);
  line.push_back('|');
  AppendFileTimeToStrX(line, lastWrite);
  line.push_back('|');
  AppendNumber(line, attributes);
}

TDirectoryStats TDiskScanner::DiskTreeMap_SearchDisk(const std::string& path,
                                                     TDiskTreeMapEntry* entry,
                                                     TDirectoryEntry* parentRecord,
                                                     const TListingRecord& record) {
  TDirectoryStats subtree;
  if (Control.StopRequested()) return subtree;
  Control.SetThreadStatusA(">" + path);

  TDirectoryStats own;
  const std::string folderPath = ForceTrailingBackslash(path);
  const std::string withoutSeparator = RemoveTrailingBackslash(folderPath);

  Line.clear();
  Line.push_back('|');
  AppendEscapedSnapshotName(Line, folderPath);
  if (record.HasName) {
    Line.push_back('|');
    AppendFileTimeToStrX(Line, record.CreationTime);
    Line.push_back('|');
    AppendFileTimeToStrX(Line, record.LastWriteTime);
    Line.push_back('|');
    AppendNumber(Line, record.Attributes);
  }
  SnapshotLines.AddLine(Line);

  TDirectoryEntry* folderRecord;
  {
    std::lock_guard lock(Tree.TreeLock);
    if (entry == Tree.TreeMapEntries[0]) Tree.TreeMapEntries.SetName(entry, withoutSeparator);
    folderRecord =
        Tree.DirectoryEntries.Add(parentRecord ? FolderNameOf(folderPath) : withoutSeparator);
    folderRecord->ParentIdx = parentRecord;
    ++Tree.FolderCount;
    Tree.AppendPending(folderRecord);
    if (folderRecord->Idx > 1 && parentRecord) parentRecord->ChildrenEntries.Add(folderRecord);
  }

  // The outermost call starts the walker; nested calls read on from the same stream.
  std::unique_ptr<TListingPipeline> ownPipeline;
  if (!Pipeline) {
    ownPipeline = std::make_unique<TListingPipeline>(Platform, Control, folderPath);
    Pipeline = ownPipeline.get();
  }
  struct TPipelineReset {
    TListingPipeline*& Slot;
    bool Owner;
    ~TPipelineReset() {
      if (Owner) Slot = nullptr;
    }
  } pipelineReset{Pipeline, ownPipeline != nullptr};

  std::vector<TListingRecord> subfolders;
  for (;;) {
    std::string_view name;
    const TListingEvent& event = Pipeline->Next(&name);
    if (event.Kind == TListingEventKind::kListingEnd) break;
    if (event.Kind == TListingEventKind::kEndOfStream || Control.WaitWhilePaused())
      return subtree;
    if (event.Kind == TListingEventKind::kSubfolder) {
      subfolders.push_back(TListingRecord{true, std::string(name), event.Attributes,
                                          event.CreationTime, event.LastWriteTime});
      continue;
    }
    ++own.FilesCount;
    own.Size += event.Size;
    AddFile(name, event, entry, folderRecord);
  }

  for (const TListingRecord& sub : subfolders) {
    ++own.DirectoriesCount;
    ++Tree.ScanDepth;
    TDiskTreeMapEntry* child;
    {
      std::lock_guard lock(Tree.TreeLock);
      child = Tree.TreeMapEntries.Add();
      child->SetFolderType(EntryType_Directory);
      Tree.TreeMapEntries.SetName(child, sub.Name);
      child->ParentNodeIdx = entry;
      entry->ChildrenEntries.Add(child);
    }
    const TDirectoryStats childTotals =
        DiskTreeMap_SearchDisk(folderPath + sub.Name, child, folderRecord, sub);
    if (Control.StopRequested()) return subtree;
    subtree.Size += childTotals.Size;
    subtree.DirectoriesCount += childTotals.DirectoriesCount;
    subtree.FilesCount += childTotals.FilesCount;
    --Tree.ScanDepth;
  }

  subtree.Size += own.Size;
  subtree.FilesCount += own.FilesCount;
  subtree.DirectoriesCount += own.DirectoriesCount;
  {
    std::lock_guard lock(Tree.TreeLock);
    folderRecord->TotalSize = subtree.Size;
    folderRecord->RootSize = own.Size;
    folderRecord->TotalDirs = subtree.DirectoriesCount;
    folderRecord->RootDirs = own.DirectoriesCount;
    folderRecord->TotalFiles = subtree.FilesCount;
    folderRecord->RootFiles = own.FilesCount;
    folderRecord->Level = Tree.ScanDepth;
    folderRecord->DateM = folderRecord->DateC = 0;
    folderRecord->ChildrenEntries.ShrinkToFit();
    entry->ChildrenEntries.ShrinkToFit();
    Tree.DirectoryEntries.AddFilesPseudoEntry(folderRecord, Tree.ScanDepth + 1);
  }
  return subtree;
}

void TDiskScanner::AddFile(std::string_view name, const TListingEvent& item,
                           TDiskTreeMapEntry* folder, TDirectoryEntry* record) {
  Line.clear();
  AppendFileLine(Line, name, item.Size, item.CreationTime, item.LastWriteTime, item.Attributes);
  SnapshotLines.AddLine(Line);

  std::lock_guard lock(Tree.TreeLock);
  TDiskTreeMapEntry* file = Tree.TreeMapEntries.Add();
  file->SetFileType(EntryType_File);
  file->ParentNodeIdx = folder;
  Tree.TreeMapEntries.SetName(file, name);
  file->SizeTotal = item.Size;
  file->SetDateM(FileTimeToDateTime(item.LastWriteTime));
  folder->ChildrenEntries.Add(file);
  for (TDiskTreeMapEntry* e = folder; e; e = e->ParentNodeIdx) {
    e->Modified = true;
    e->SizeTotal += item.Size;
  }
  folder->AddSizeRoot(item.Size);
  {
    std::lock_guard countLock(Tree.ModifiedCountLock);
    for (TDirectoryEntry* r = record; r; r = r->ParentIdx) {
      ++r->ModifiedCount;
      r->TotalSize += item.Size;
      ++r->TotalFiles;
    }
  }
  record->RootSize += item.Size;
  ++record->RootFiles;
}

}  // namespace tarnfox
