/*
 * Scans a folder by feeding one listing into both the snapshot lines and the tree.
 */
#include "core/model/DiskScanner.h"

#include "core/model/TreeModelSink.h"
#include "core/snapshot/SnapshotLineSink.h"
#include "core/support/FileNames.h"

namespace tarnfox {

TDirectoryStats TDiskScanner::DiskTreeMap_SearchDisk(const std::string& path) {
  {
    std::lock_guard lock(Tree.TreeLock);
    Tree.TreeMapEntries.ShareRepeatedNames(true);
  }
  TTreeModelSink tree(Tree, TTreeModelSink::TTotals::Live);
  TSnapshotLineSink lines(SnapshotLines);
  // The tee passes each item to both sinks, so the snapshot and the tree see the same order.
  TTeeSink both(lines, tree);
  TTreeFeed feed(both);
  TListingPipeline pipeline(Platform, Control, ForceTrailingBackslash(path));
  FeedFromListing(pipeline, Control, path, feed);
  // Read only after FeedFromListing returns.
  UnreadableFolders = pipeline.UnreadableFolders();
  return feed.Fed();
}

}  // namespace tarnfox
