// Brings the tree of a folder scan in line with the disk, change by change: the batches of a
// TChangeMonitor, or a folder the caller knows it has changed (the file operations, when no
// monitor runs). Every change is answered by what the disk holds now, so applying one twice,
// or late, does no harm: after the last batch the tree equals a fresh scan of the same folder
// (files with their sizes and last-write times, folders with their totals; links to folders
// and other file systems left out as the scan leaves them out). Folder statistics records are
// not kept up to date.
//
// Folders are found through a TFolderIndex built on first use; files in large folders through
// a name table that lasts one batch. Sizes of ancestors change by the difference, and the
// layout re-sorts the folders marked Modified, so a batch of thousands of new files costs a
// walk up the tree per file and no sort.
//
// Files get both sizes (SizeMode.h) from what the disk says now. Hard links are not looked
// for: a file the monitor adds counts whole, and one the scan found to be a further name of
// an inode keeps adding nothing to its folders.
//
// Threads: the thread that owns the tree between jobs (the GUI thread). Apply and
// SyncExistingFolder take TreeLock once for their whole work.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/model/TreeModel.h"
#include "core/monitor/ChangeMonitor.h"
#include "core/monitor/FolderIndex.h"
#include "core/platform/Platform.h"

namespace tarnfox {

class TTreeChanges {
 public:
  TTreeChanges(TPlatform& platform, TTreeModel& tree) : Platform(platform), Tree(tree) {}

  // Applies one batch. True when the tree changed.
  bool Apply(const TChangeBatch& batch);

  // Lists the folder at `path` again and brings its entry in line: files added, resized or
  // removed, new subfolders read whole, vanished ones removed; subfolders already in the tree
  // are not read again. A folder missing from the tree is added (with missing ancestors below
  // the root); a path that is no folder any more is removed. Paths outside the tree are
  // ignored. True when the tree changed. For the file operations after they changed a folder.
  bool SyncExistingFolder(const std::string& path);

  // Called under TreeLock just before an entry and its subtree are freed, so that whoever
  // points into the tree can let go.
  std::function<void(TDiskTreeMapEntry* entry)> BeforeRemove;

  // The tree was emptied or replaced (a new scan): the index is built again on next use.
  void Forget();

  // Folders in the index and the bytes it takes (for the memory budget).
  size_t IndexedFolders() const { return Index.Count(); }
  size_t IndexBytes() const { return Index.MemoryBytes(); }

 private:
  struct TDiskItem {
    uint32_t Attributes = 0;
    int64_t Size = 0;
    TFileTime LastWrite;
    int64_t Blocks = -1;  // as TListingItem
    int64_t AllocatedBytes() const { return Blocks < 0 ? Size : Blocks * 512; }
  };

  void BuildIndex();
  // The entry for a path of the tree; null when there is none (or it lies outside).
  TDiskTreeMapEntry* FindFolder(std::string_view path);
  TDiskTreeMapEntry* FindChild(TDiskTreeMapEntry* folder, std::string_view name);
  bool IsBelowRoot(std::string_view path) const;

  void ApplyItem(const std::string& path);
  void ApplyMove(const std::string& from, const std::string& to);
  void SyncFolder(TDiskTreeMapEntry* folder, const std::string& path, bool recursive);
  // Makes the entry `name` of `folder` match what the disk holds (`item`, or nothing).
  void Reconcile(TDiskTreeMapEntry* folder, std::string_view name, const std::string& path,
                 const TDiskItem* item);
  bool IsTreeFolder(const TDiskItem& item, const std::string& path);

  TDiskTreeMapEntry* AddFile(TDiskTreeMapEntry* folder, std::string_view name,
                             const TDiskItem& item);
  void UpdateFile(TDiskTreeMapEntry* file, const TDiskItem& item);
  // Adds the folder and reads everything below it.
  void AddFolderTree(TDiskTreeMapEntry* folder, std::string_view name, const std::string& path);
  TDiskTreeMapEntry* AddFolder(TDiskTreeMapEntry* parent, std::string_view name);
  void Remove(TDiskTreeMapEntry* entry);
  void Attach(TDiskTreeMapEntry* entry, TDiskTreeMapEntry* folder);
  void Detach(TDiskTreeMapEntry* entry);
  static void AddToAncestors(TDiskTreeMapEntry* entry, int64_t diff);
  // A further name of a counted inode moves in and out of folders without bytes.
  int64_t CountedSize(const TDiskTreeMapEntry* entry) const;

  void CacheInsert(TDiskTreeMapEntry* entry);
  void CacheErase(TDiskTreeMapEntry* entry);

  TPlatform& Platform;
  TTreeModel& Tree;
  TFolderIndex Index;
  bool Indexed = false;
  bool Changed = false;
  // Files of the large folders looked into during one batch, by name.
  std::unordered_map<const TDiskTreeMapEntry*,
                     std::unordered_map<std::string_view, TDiskTreeMapEntry*>>
      FileNames;
  std::string RootPath;  // the root entry's name when the index was built
};

}  // namespace tarnfox
