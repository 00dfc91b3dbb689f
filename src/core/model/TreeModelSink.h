// Builds the shared tree from a feed: an entry for every folder and file, a statistics record per
// folder with its "[files]" pseudo-entry once closed, and the pending queue of new records. The
// disk scan and the snapshot load both fill the tree through this one sink.
//
// Every call takes TreeLock for its own change only, so the GUI thread can lay out and draw the
// tree between two files while the worker fills it. Sizes are added to every ancestor as each
// file arrives, so a partial tree is consistent at every moment.
#pragma once

#include "core/model/TreeModel.h"
#include "core/model/TreeSink.h"

namespace tarnfox {

class TTreeModelSink final : public ITreeSink {
 public:
  // Fills `tree` below its root entry (item 0), which the caller has reset.
  explicit TTreeModelSink(TTreeModel& tree) : Tree(tree) {}

  void OpenFolder(const TSinkFolder& folder, int32_t level) override;
  void AddFile(const TSinkFile& file) override;
  void CloseFolder(const TFolderTotals& totals) override;

 private:
  TTreeModel& Tree;
  TDiskTreeMapEntry* Folder = nullptr;   // the innermost open folder's entry
  TDirectoryEntry* Record = nullptr;     // and its statistics record
};

}  // namespace tarnfox
