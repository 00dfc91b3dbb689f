// Walks a folder and everything below it into the shared tree: an entry for every folder and
// file, a statistics record per folder (with its "[files]" pseudo-entry), and one snapshot
// body line per folder and file, in depth-first pre-order.
#pragma once

#include <string>

#include "core/model/ListingPipeline.h"
#include "core/model/ScanControl.h"
#include "core/model/TreeModel.h"
#include "core/platform/Platform.h"
#include "core/snapshot/SnapshotBodyWriter.h"

namespace tarnfox {

class TDiskScanner {
 public:
  TDiskScanner(TPlatform& platform, TTreeModel& tree, TScanControl& control,
               TSnapshotBodyWriter& snapshotLines)
      : Platform(platform), Tree(tree), Control(control), SnapshotLines(snapshotLines) {}

  // Scans `path` into the tree, below its root entry, which the caller has reset. The folders
  // are listed on a walker thread ahead of the tree builder (ListingPipeline.h), one listing
  // read at a time. Every change is published under TreeLock at once; pause and cancel are
  // honoured between two listing items. Folders that cannot be opened or listed come out
  // empty; those that failed for a reason other than permission or having gone since their
  // parent was listed are counted in UnreadableFolders, for the caller to report. Returns the
  // totals of what was scanned; the scan root itself is not counted as a folder.
  TDirectoryStats DiskTreeMap_SearchDisk(const std::string& path);

  // Of the last scan (TListingPipeline::UnreadableFolders).
  int32_t UnreadableFolders = 0;

 private:
  TPlatform& Platform;
  TTreeModel& Tree;
  TScanControl& Control;
  TSnapshotBodyWriter& SnapshotLines;
};

}  // namespace tarnfox
