// Builds trees entry by entry for tests of the tree model and the treemap.
#pragma once

#include "core/model/TreeModel.h"

namespace tarnfox::testing {

// A new entry of `type` named `name` with `size` bytes, appended to `parent`'s children when
// there is a parent.
inline TDiskTreeMapEntry* AddTestEntry(TTreeModel& tree, TDiskTreeMapEntry* parent,
                                       const char* name, int64_t size,
                                       TEntryType type = EntryType_File) {
  TDiskTreeMapEntry* e = tree.TreeMapEntries.Add();
  if (type == EntryType_File)
    e->SetFileType(type);
  else
    e->SetFolderType(type);
  tree.TreeMapEntries.SetName(e, name);
  e->SizeTotal = size;
  e->ParentNodeIdx = parent;
  if (parent) parent->ChildrenEntries.Add(e);
  return e;
}

}  // namespace tarnfox::testing
