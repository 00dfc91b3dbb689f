#include "core/snapshot/SnapshotLoader.h"

#include <charconv>

#include "core/snapshot/SnapshotNames.h"

namespace tarnfox {

namespace {

std::string_view TrimField(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The first `count` fields of a "|"-separated line, trimmed, in one pass; returns how many
// the line has (at most `count`).
int SplitFields(std::string_view line, std::string_view* fields, int count) {
  int n = 0;
  while (n < count) {
    const size_t bar = line.find('|');
    fields[n++] = TrimField(line.substr(0, bar));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  return n;
}

}  // namespace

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
      std::string_view fields[4];
      const int count = SplitFields(line, fields, 4);
      const std::string_view name = fields[0], sizeText = fields[1], dateText = fields[3];
      int64_t size = 0;
      if (count < 2 || sizeText.empty() ||
          std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size).ptr !=
              sizeText.data() + sizeText.size()) {
        Fail("the size \"" + std::string(sizeText) + "\" is not a whole number");
        return subtree;
      }
      TDateTime date = 0;
      if (count >= 4 && !StrToDateTimeX(dateText, &date)) {
        Fail("the date \"" + std::string(dateText) + "\" cannot be read");
        return subtree;
      }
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

    std::string_view folderPath;
    SplitFields(line.substr(1), &folderPath, 1);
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
