// Rebuilds a tree from a snapshot's body lines: the same entries, folder records, pending
// queue and "[files]" pseudo-entries that a scan of the snapshot's folder built, through the
// same sink as the scan (TreeModelSink.h), so the tree is changed under TreeLock only.
#pragma once

#include <string>

#include "core/model/ScanControl.h"
#include "core/model/TreeModel.h"
#include "core/snapshot/SnapshotText.h"

namespace tarnfox {

class TSnapshotLoader {
 public:
  TSnapshotLoader(TTreeModel& tree, TScanControl& control, TSnapshotText& lines)
      : Tree(tree), Control(control), Lines(lines) {}

  // Reads lines from the text's cursor (placed on the first body line, see SeekSnapshotBody)
  // into the tree below its root entry, which the caller has reset. Returns the totals read;
  // the root is not counted as a folder.
  // A malformed line stops the whole load: Failed() is then true, ErrorMessage() names the
  // line, and the folders still open get neither totals nor a "[files]" pseudo-entry.
  TDirectoryStats DiskTreeMap_SearchSnapShot();

  bool Failed() const { return !Error.empty(); }
  const std::string& ErrorMessage() const { return Error; }

 private:
  TTreeModel& Tree;
  TScanControl& Control;
  TSnapshotText& Lines;
  std::string Error;
};

}  // namespace tarnfox
