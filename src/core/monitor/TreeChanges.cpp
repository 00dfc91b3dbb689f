/*
 * Applies the monitor's change batches to the shared tree, each batch wholly under TreeLock. Paths
 * are resolved through a folder index and, for files in large folders, name tables that live for
 * one batch only. The index is built over the whole tree on the first batch and kept in step on
 * every attach, detach and removal. Every change ends in Reconcile or SyncFolder, which compare
 * the disk with the tree and call AddFile, UpdateFile, AddFolderTree or Remove. These go through
 * Attach and Detach, which keep the caches and every ancestor's size sums in step.
 */
#include "core/monitor/TreeChanges.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include "core/model/SizeMode.h"
#include "core/support/DateTime.h"

namespace tarnfox {

namespace {

// Folders with more children than this get a name table for the batch; smaller ones are
// searched in a line.
constexpr uint32_t kLinearSearchChildren = 32;

// "/a/b" gives "/a", "/a" gives "/", and a path with no slash gives an empty view.
std::string_view ParentPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view LastPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// A link to a folder is not taken as a folder here.
bool IsFolderItem(uint32_t attributes) {
  return (attributes & faDirectory) && !(attributes & faReparsePoint);
}

}  // namespace

// ---- lookups ----

void TTreeChanges::Forget() {
  // Drops every cached lookup; the next Apply or SyncExistingFolder builds the index again from
  // the tree.
  Index.Clear();
  Indexed = false;
  FileNames.clear();
}

void TTreeChanges::BuildIndex() {
  Index.Clear();
  TDiskTreeMapEntry* root = Tree.Root();
  RootPath = root ? root->Name() : "";
  std::vector<TDiskTreeMapEntry*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    TDiskTreeMapEntry* folder = pending.back();
    pending.pop_back();
    for (TDiskTreeMapEntry* child : folder->ChildrenEntries) {
      // Only folders go into the index; files are found by FindChild.
      if (child->IsFileLike()) continue;
      Index.Insert(child);
      pending.push_back(child);
    }
  }
  Indexed = true;
}

bool TTreeChanges::IsBelowRoot(std::string_view path) const {
  // With root "/data", "/data/x" is below it, but "/data" itself and "/database" are not; a root
  // ending in '/', such as "/", needs no further separator.
  if (RootPath.empty() || path.size() <= RootPath.size()) return false;
  if (path.substr(0, RootPath.size()) != RootPath) return false;
  return RootPath.back() == '/' || path[RootPath.size()] == '/';
}

TDiskTreeMapEntry* TTreeChanges::FindFolder(std::string_view path) {
  TDiskTreeMapEntry* folder = Tree.Root();
  if (!folder) return nullptr;
  if (path == RootPath) return folder;
  if (!IsBelowRoot(path)) return nullptr;
  std::string_view rest = path.substr(RootPath.size());
  // One name per step through the index; repeated slashes are skipped, and a name the index lacks
  // ends the walk with null. Under root "/data", "/data/a/b" leaves "/a/b": Find(root, "a"), then
  // Find on that entry with "b".
  while (folder && !rest.empty()) {
    if (rest.front() == '/') {
      rest.remove_prefix(1);
      continue;
    }
    const size_t slash = rest.find('/');
    folder = Index.Find(folder, rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return folder;
}

TDiskTreeMapEntry* TTreeChanges::FindChild(TDiskTreeMapEntry* folder, std::string_view name) {
  if (TDiskTreeMapEntry* sub = Index.Find(folder, name)) return sub;
  const TDiskTreeMapEntry* freeSpace = Tree.TreeMapEntries[1];
  // Small folders are searched directly; a larger one gets a name table on its first lookup,
  // reused until the batch ends and FileNames is cleared.
  if (folder->ChildrenEntries.Count() <= kLinearSearchChildren) {
    for (TDiskTreeMapEntry* child : folder->ChildrenEntries)
      if (child != freeSpace && child->IsFileLike() && name == child->Name()) return child;
    return nullptr;
  }
  // try_emplace makes the table on the folder's first lookup only, and made tells that it still
  // has to be filled.
  auto [table, made] = FileNames.try_emplace(folder);
  if (made) {
    table->second.reserve(folder->ChildrenEntries.Count());
    for (TDiskTreeMapEntry* child : folder->ChildrenEntries)
      if (child != freeSpace && child->IsFileLike()) table->second.emplace(child->Name(), child);
  }
  auto found = table->second.find(name);
  return found == table->second.end() ? nullptr : found->second;
}

void TTreeChanges::CacheInsert(TDiskTreeMapEntry* entry) {
  if (entry->IsFileLike()) {
    // A file joins its folder's table only if one exists; otherwise the next FindChild builds the
    // table with the file already among the children.
    if (auto table = FileNames.find(entry->ParentNodeIdx); table != FileNames.end())
      table->second.emplace(entry->Name(), entry);
  } else {
    Index.Insert(entry);
  }
}

void TTreeChanges::CacheErase(TDiskTreeMapEntry* entry) {
  if (entry->IsFileLike()) {
    if (auto table = FileNames.find(entry->ParentNodeIdx); table != FileNames.end())
      table->second.erase(entry->Name());
  } else {
    Index.Erase(entry);
    // A folder leaving its place drops its own file table too; a later lookup builds it again.
    FileNames.erase(entry);
  }
}

// ---- changing the tree ----

void TTreeChanges::AddToAncestors(TDiskTreeMapEntry* entry, int64_t diff) {
  TDiskTreeMapEntry* parent = entry->ParentNodeIdx;
  if (!parent) return;
  // Only files count as a folder's own bytes.
  if (entry->IsFileLike()) parent->AddSizeRoot(diff);
  parent->Modified = true;
  for (TDiskTreeMapEntry* a = parent; a; a = a->ParentNodeIdx) {
    a->SizeTotal += diff;
    a->Modified = true;
  }
}

int64_t TTreeChanges::CountedSize(const TDiskTreeMapEntry* entry) const {
  return tarnfox::CountedSize(entry, Tree.SizeMode);
}

void TTreeChanges::Attach(TDiskTreeMapEntry* entry, TDiskTreeMapEntry* folder) {
  entry->ParentNodeIdx = folder;
  folder->ChildrenEntries.Add(entry);
  CacheInsert(entry);
  // ParentNodeIdx must be set first: AddToAncestors walks up from it.
  AddToAncestors(entry, CountedSize(entry));
  Changed = true;
}

void TTreeChanges::Detach(TDiskTreeMapEntry* entry) {
  // Subtracted before unlinking, while ParentNodeIdx still leads to the ancestors.
  AddToAncestors(entry, -CountedSize(entry));
  CacheErase(entry);
  entry->ParentNodeIdx->ChildrenEntries.Remove(entry);
  entry->ParentNodeIdx = nullptr;
  Changed = true;
}

TDiskTreeMapEntry* TTreeChanges::AddFile(TDiskTreeMapEntry* folder, std::string_view name,
                                         const TDiskItem& item) {
  TDiskTreeMapEntry* file = Tree.TreeMapEntries.Add();
  file->SetFileType(EntryType_File);
  Tree.TreeMapEntries.SetName(file, name);
  SetFileSizesFor(Tree, file, item.Size, item.AllocatedBytes());
  file->SetDateM(FileTimeToDateTime(item.LastWrite));
  Attach(file, folder);
  return file;
}

void TTreeChanges::UpdateFile(TDiskTreeMapEntry* file, const TDiskItem& item) {
  const TDateTime date = FileTimeToDateTime(item.LastWrite);
  // When sizes and date all match, nothing is written and Changed is left as it was.
  if (ApparentSize(Tree, file) == item.Size && DiskUsage(Tree, file) == item.AllocatedBytes() &&
      file->DateM() == date)
    return;
  // Only the difference goes up the tree: a file going from 100 to 150 counted bytes adds 50 to
  // each ancestor.
  const int64_t before = CountedSize(file);
  SetFileSizesFor(Tree, file, item.Size, item.AllocatedBytes());
  AddToAncestors(file, CountedSize(file) - before);
  file->SetDateM(date);
  Changed = true;
}

TDiskTreeMapEntry* TTreeChanges::AddFolder(TDiskTreeMapEntry* parent, std::string_view name) {
  TDiskTreeMapEntry* folder = Tree.TreeMapEntries.Add();
  folder->SetFolderType(EntryType_Directory);
  Tree.TreeMapEntries.SetName(folder, name);
  Attach(folder, parent);
  return folder;
}

void TTreeChanges::AddFolderTree(TDiskTreeMapEntry* parent, std::string_view name,
                                 const std::string& path) {
  struct TStep {
    TDiskTreeMapEntry* Folder;
    std::string Path;
  };
  // Depth-first from a stack; each folder is attached before it is listed, so its files' sizes
  // reach the ancestors as they are added.
  std::vector<TStep> pending{{AddFolder(parent, name), path}};
  while (!pending.empty()) {
    TStep step = std::move(pending.back());
    pending.pop_back();
    Platform.ListDirectory(step.Path, [&](const TListingItem& item) {
      if (item.Attributes & faDirectory) {
        // Links to folders are left out.
        if (!(item.Attributes & faReparsePoint))
          pending.push_back({AddFolder(step.Folder, item.Name), Join(step.Path, item.Name)});
      } else {
        AddFile(step.Folder, item.Name,
                {item.Attributes, item.Size, item.LastWriteTime, item.Blocks});
      }
      return true;
    });
  }
}

void TTreeChanges::Remove(TDiskTreeMapEntry* entry) {
  // Runs while the entry is still linked into the tree.
  if (BeforeRemove) BeforeRemove(entry);
  if (!entry->IsFileLike()) {
    // Its subfolders leave the index with it.
    std::vector<TDiskTreeMapEntry*> pending{entry};
    while (!pending.empty()) {
      TDiskTreeMapEntry* folder = pending.back();
      pending.pop_back();
      // Every folder of the subtree loses its name table, and every subfolder leaves the index,
      // before the entries are freed; the entry itself leaves its caches in Detach.
      FileNames.erase(folder);
      for (TDiskTreeMapEntry* child : folder->ChildrenEntries)
        if (!child->IsFileLike()) {
          Index.Erase(child);
          pending.push_back(child);
        }
    }
  }
  Detach(entry);
  // Detach has already taken its counted size off the ancestors.
  entry->FreeSubtree(Tree.TreeMapEntries);
}

bool TTreeChanges::IsTreeFolder(const TDiskItem& item, const std::string& path) {
  // A scan leaves out links to folders and the folders other file systems are mounted on.
  return IsFolderItem(item.Attributes) && !Platform.IsMountPoint(path);
}

void TTreeChanges::Reconcile(TDiskTreeMapEntry* folder, std::string_view name,
                             const std::string& path, const TDiskItem* item) {
  // A null item means the path no longer exists on the disk.
  TDiskTreeMapEntry* entry = FindChild(folder, name);
  if (!item) {
    if (entry) Remove(entry);
    return;
  }
  if (item->Attributes & faDirectory) {
    // A link to a folder or a mount point is not wanted: an entry there is removed and nothing is
    // added.
    const bool wanted = IsTreeFolder(*item, path);
    if (entry && !entry->IsFileLike() && wanted) return;  // its own changes come by themselves
    if (entry) Remove(entry);
    if (wanted) AddFolderTree(folder, name, path);
    return;
  }
  // A folder replaced by a file goes with its subtree before the file is added.
  if (entry && !entry->IsFileLike()) {
    Remove(entry);
    entry = nullptr;
  }
  if (entry)
    UpdateFile(entry, *item);
  else
    AddFile(folder, name, *item);
}

void TTreeChanges::ApplyItem(const std::string& path) {
  if (!IsBelowRoot(path)) return;
  const std::string_view parentPath = ParentPart(path);
  TDiskTreeMapEntry* folder = FindFolder(parentPath);
  if (!folder) {
    // Its folder is new to the tree: reading that folder reads this item too.
    if (IsBelowRoot(parentPath)) ApplyItem(std::string(parentPath));
    return;
  }
  TDiskItem item;
  const TStatus status =
      Platform.GetItemInfo(path, &item.Attributes, &item.Size, nullptr, &item.LastWrite);
  // Blocks come from a second stat call, for files only.
  if (TItemStat stat; status.ok() && !(item.Attributes & faDirectory) &&
                      Platform.StatItem(path, &stat).ok())
    item.Blocks = stat.Blocks;
  // A failed GetItemInfo counts as the item being gone.
  Reconcile(folder, LastPart(path), path, status.ok() ? &item : nullptr);
}

void TTreeChanges::ApplyMove(const std::string& from, const std::string& to) {
  // Either end may lie outside the tree or in a folder the tree lacks; then the entry or the
  // target folder is null.
  TDiskTreeMapEntry* oldFolder = IsBelowRoot(from) ? FindFolder(ParentPart(from)) : nullptr;
  TDiskTreeMapEntry* entry = oldFolder ? FindChild(oldFolder, LastPart(from)) : nullptr;
  TDiskTreeMapEntry* newFolder = IsBelowRoot(to) ? FindFolder(ParentPart(to)) : nullptr;
  if (entry && newFolder) {
    // A move keeps the entry and its subtree; a replaced target goes.
    if (TDiskTreeMapEntry* replaced = FindChild(newFolder, LastPart(to));
        replaced && replaced != entry)
      Remove(replaced);
    // Detach, rename, then Attach: the caches are keyed by parent and name, so the entry must
    // leave them under its old key and come back under the new one.
    Detach(entry);
    Tree.TreeMapEntries.SetName(entry, LastPart(to));
    Attach(entry, newFolder);
  } else if (entry) {
    // No folder for the target: the old entry goes, and ApplyItem below brings in the new place if
    // it can.
    Remove(entry);
  }
  // The item may have changed on its way, or its new folder may be missing.
  ApplyItem(to);
}

void TTreeChanges::SyncFolder(TDiskTreeMapEntry* folder, const std::string& path, bool recursive) {
  struct TListed {
    std::string Name;
    TDiskItem Item;
  };
  std::vector<TListed> listed;
  // The whole listing is read first, so the tree is compared against the complete set of names.
  const TStatus status = Platform.ListDirectory(path, [&](const TListingItem& item) {
    listed.push_back(
        {std::string(item.Name), {item.Attributes, item.Size, item.LastWriteTime, item.Blocks}});
    return true;
  });
  if (!status.ok()) {
    // Gone, or no folder any more: its parent's entry is brought in line instead.
    if (folder != Tree.Root()) ApplyItem(path);
    return;
  }
  // The views point into listed, which outlives the set.
  std::unordered_set<std::string_view> present;
  present.reserve(listed.size());
  for (const TListed& item : listed) present.insert(item.Name);
  const TDiskTreeMapEntry* freeSpace = Tree.TreeMapEntries[1];
  std::vector<TDiskTreeMapEntry*> gone;
  for (TDiskTreeMapEntry* child : folder->ChildrenEntries)
    if (child != freeSpace && !present.contains(child->Name())) gone.push_back(child);
  for (TDiskTreeMapEntry* child : gone) Remove(child);

  for (const TListed& item : listed) {
    const std::string childPath = Join(path, item.Name);
    TDiskTreeMapEntry* existing = FindChild(folder, item.Name);
    Reconcile(folder, item.Name, childPath, &item.Item);
    // The recursion goes down only when the same folder entry survived Reconcile: a folder newly
    // read by AddFolderTree needs no second pass.
    if (recursive && existing && !existing->IsFileLike() &&
        FindChild(folder, item.Name) == existing)
      SyncFolder(existing, childPath, true);
  }
}

// ---- entry points ----

bool TTreeChanges::Apply(const TChangeBatch& batch) {
  std::lock_guard lock(Tree.TreeLock);
  if (!Tree.Root()) return false;
  // Built on the first batch and kept until Forget.
  if (!Indexed) BuildIndex();
  Changed = false;
  // What the disk holds is read at most once per path until a move changes the tree's shape.
  std::unordered_set<std::string_view> done;
  for (const TChange& change : batch.Changes) {
    switch (change.Kind) {
      case TChangeKind::Item:
        // done holds views into the batch's own paths, which outlive the loop.
        if (done.insert(change.Path).second) ApplyItem(change.Path);
        break;
      case TChangeKind::Moved:
        ApplyMove(change.Path, change.NewPath);
        // A move changes where paths lead, so earlier reads no longer count.
        done.clear();
        break;
      case TChangeKind::Rescan:
        // A folder the tree lacks is treated as an item, which climbs to the nearest known folder.
        if (TDiskTreeMapEntry* folder = FindFolder(change.Path))
          SyncFolder(folder, change.Path, true);
        else
          ApplyItem(change.Path);
        // A rescan may replace entries, so paths read before are read again.
        done.clear();
        break;
    }
  }
  // Name tables last one batch; the folder index is kept.
  FileNames.clear();
  return Changed;
}

bool TTreeChanges::SyncExistingFolder(const std::string& path) {
  std::lock_guard lock(Tree.TreeLock);
  if (!Tree.Root()) return false;
  if (!Indexed) BuildIndex();
  Changed = false;
  // A final '/' is cut, so the path matches RootPath and the index; "/" itself stays.
  const std::string folderPath =
      path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  // Not recursive: only the folder's own children are compared with the disk.
  if (TDiskTreeMapEntry* folder = FindFolder(folderPath))
    SyncFolder(folder, folderPath, false);
  else
    ApplyItem(folderPath);
  FileNames.clear();
  return Changed;
}

}  // namespace tarnfox
