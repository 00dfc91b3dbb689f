/*
 * Deletes items to the Trash or permanently, and removes empty folders under a root. Permanent
 * deletion of a folder walks it depth first, deleting files and subfolders on the same file
 * system. It stops at the first failure or at a folder mounted from another file system. Empty
 * folders are removed in repeated passes until a pass removes nothing.
 */
#include "core/fileops/Deletion.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/platform/Trash.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

struct TChild {
  std::string Name;
  bool Folder = false;       // a real folder of this file system (not a link to one)
  bool OtherSystem = false;  // a folder on another file system (a mount point)
};

// The listing marks links to folders and mount points alike; the item's own facts tell them
// apart.
TStatus Children(TPlatform& platform, const std::string& folder, std::vector<TChild>* children) {
  TItemStat self;
  if (TStatus s = platform.StatItem(folder, &self); !s.ok()) return s;
  std::vector<std::string> names;
  const TStatus listed = platform.ListDirectory(folder, [&names](const TListingItem& item) {
    names.emplace_back(item.Name);
    return true;
  });
  if (!listed.ok()) return listed;
  for (std::string& name : names) {
    TItemStat stat;
    // A child that cannot be examined is left out, so it is neither deleted nor counted as
    // content.
    if (!platform.StatItem(MakeFn(folder, name), &stat).ok()) continue;  // gone meanwhile
    const bool isFolder = S_ISDIR(stat.Mode);
    // A folder whose device differs from its parent's is treated as another file system.
    const bool other = isFolder && stat.Device != self.Device;
    children->push_back({std::move(name), isFolder && !other, other});
  }
  return TStatus::Ok();
}

TStatus RemoveTree(TPlatform& platform, const std::string& folder) {
  (void)platform.AllowOwnerToChange(folder);
  std::vector<TChild> children;
  if (TStatus s = Children(platform, folder, &children); !s.ok()) return s;
  for (const TChild& child : children) {
    const std::string path = MakeFn(folder, child.Name);
    if (child.OtherSystem)
      return TStatus::Error(path + " is another file system mounted there; it was left alone");
    // The first failing child ends the walk, leaving the remaining children and this folder in
    // place.
    const TStatus removed = child.Folder ? RemoveTree(platform, path) : platform.DeleteFile(path);
    if (!removed.ok()) return removed;
  }
  // The folder is removed only after all its children are gone.
  return platform.RemoveFolder(folder);
}

void CollectEmptyFolders(TPlatform& platform, const std::string& folder,
                         std::vector<std::string>* empty) {
  std::vector<TChild> children;
  if (!Children(platform, folder, &children).ok()) return;
  for (const TChild& child : children)
    if (child.Folder) CollectEmptyFolders(platform, MakeFn(folder, child.Name), empty);
  // A folder is listed only if it has no children, so a parent of empty folders waits for a later
  // pass.
  if (children.empty()) empty->push_back(folder.ends_with('/') ? folder : folder + "/");
}

}  // namespace

TStatus DeleteItem(TPlatform& platform, const std::string& path, TDeletion how,
                   TDeletedFilesLog* log) {
  TItemStat stat;
  if (TStatus s = platform.StatItem(path, &stat); !s.ok())
    return s.ErrorNumber() == ENOENT ? TStatus::Ok() : s;
  // The deletion is logged before it is attempted, so a failed attempt is still logged.
  if (log) log->LogDeletion(path, how == TDeletion::ToTrash);
  if (how == TDeletion::ToTrash) return MoveToTrash(platform, path);
  return S_ISDIR(stat.Mode) ? RemoveTree(platform, path) : platform.DeleteFile(path);
}

std::vector<std::string> GetEmptyFolders(TPlatform& platform, const std::string& root) {
  std::vector<std::string> empty;
  TItemStat stat;
  if (platform.StatItem(root, &stat).ok() && S_ISDIR(stat.Mode))
    CollectEmptyFolders(platform, root, &empty);
  return empty;
}

int DeleteEmptyFoldersUnder(TPlatform& platform, const std::string& root, TDeletedFilesLog* log,
                            IUserInterface& ui) {
  int removed = 0;
  for (;;) {
    int thisPass = 0;
    for (const std::string& folder : GetEmptyFolders(platform, root)) {
      if (log) log->LogDeletion(folder, false);
      const TStatus s = platform.RemoveFolder(folder);
      if (s.ok()) {
        ++thisPass;
      } else if (s.ErrorNumber() != ENOENT) {
        ui.AddErrorLine(WithReason("Could not delete directory: " + folder, s));
      }
    }
    removed += thisPass;
    // For /a/b/ with b empty, the first pass removes b and the second removes a. The third pass
    // removes nothing, which ends the loop.
    if (thisPass == 0) return removed;
  }
}

}  // namespace tarnfox
