#include "core/snapshot/SnapshotLoader.h"

#include "core/model/TreeModelSink.h"
#include "core/snapshot/SnapshotBodyReader.h"

namespace tarnfox {

TDirectoryStats TSnapshotLoader::DiskTreeMap_SearchSnapShot() {
  TTreeModelSink sink(Tree, TTreeModelSink::TTotals::OnClose);
  TTreeFeed feed(sink);
  FeedFromSnapshotBody(Lines, Control, feed, &Error);
  return feed.Fed();
}

}  // namespace tarnfox
