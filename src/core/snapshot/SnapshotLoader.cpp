/*
 * Turns on shared repeated names under TreeLock, then feeds the snapshot body through the scan's
 * model sink, totalling each folder on close, and returns the totals fed.
 */
#include "core/snapshot/SnapshotLoader.h"

#include "core/model/TreeModelSink.h"
#include "core/snapshot/SnapshotBodyReader.h"

namespace tarnfox {

TDirectoryStats TSnapshotLoader::DiskTreeMap_SearchSnapShot() {
  {
    std::lock_guard lock(Tree.TreeLock);
    Tree.TreeMapEntries.ShareRepeatedNames(true);
  }
  TTreeModelSink sink(Tree, TTreeModelSink::TTotals::OnClose);
  TTreeFeed feed(sink);
  FeedFromSnapshotBody(Lines, Control, feed, &Error);
  return feed.Fed();
}

}  // namespace tarnfox
