// Rebuilds a tree from a snapshot's body lines: the same entries, folder records, pending
// queue and "[files]" pseudo-entries that a scan of the snapshot's folder built.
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

  // Reads lines from the text's cursor (placed after the "|files.v2|" marker). `path` is
  // nullptr for the outermost call, which is given the root entry and no parent record.
  // Takes no tree lock: nothing reads the tree while a snapshot loads.
  // A malformed line stops the whole load: Failed() is then true, ErrorMessage() names the
  // line, and the folders still open get neither totals nor a "[files]" pseudo-entry.
  TDirectoryStats DiskTreeMap_SearchSnapShot(const std::string* path, TDiskTreeMapEntry* entry,
                                             TDirectoryEntry* parentRecord);

  bool Failed() const { return !Error.empty(); }
  const std::string& ErrorMessage() const { return Error; }

 private:
  bool Stop() const { return Failed() || Control.StopRequested(); }
  void Fail(const std::string& reason);

  TTreeModel& Tree;
  TScanControl& Control;
  TSnapshotText& Lines;
  std::string Error;
  bool RootTaken = false;
};

}  // namespace tarnfox
