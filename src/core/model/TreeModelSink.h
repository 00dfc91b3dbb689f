// Builds the shared tree from a feed: an entry for every folder and file, a statistics record per
// folder with its "[files]" pseudo-entry once closed, and the pending queue of new records. The
// disk scan and the snapshot load both fill the tree through this one sink.
//
// The tree is changed under TreeLock only, so the GUI thread can lay out and draw it while the
// worker fills it. A scan takes the lock for each change on its own: its source may wait for the
// disk at any time. A load holds it over a few hundred changes at most (a fraction of a
// millisecond), as its source reads from memory and yields before it waits.
//
// Sizes follow the tree's TSizeMode (SizeMode.h): entries and records get the shown size, and a
// further name of an inode already met is a repeat that adds nothing while hard links are
// counted once. The feed's totals (apparent sizes, every name counted) are left to the other
// sinks. The mode must not change while the sink runs.
#pragma once

#include <mutex>
#include <vector>

#include "core/model/HardLinks.h"
#include "core/model/TreeModel.h"
#include "core/model/TreeSink.h"

namespace tarnfox {

class TTreeModelSink final : public ITreeSink {
 public:
  enum class TTotals {
    // Each file's size is added to every ancestor (entries and records) as it arrives, and the
    // records' ModifiedCount raised, so views can show a partial tree: for scans, which the
    // views follow as they run.
    Live,
    // Folder sizes are set when the folder closes, which saves a walk up the tree per file: for
    // snapshot loads, which the views show once they have ended. The source must call Yield
    // before it waits.
    OnClose,
  };

  // Fills `tree` below its root entry (item 0), which the caller has reset.
  TTreeModelSink(TTreeModel& tree, TTotals totals) : Tree(tree), Totals(totals) {}

  void OpenFolder(const TSinkFolder& folder, int32_t level) override;
  void AddFile(const TSinkFile& file) override;
  void CloseFolder(const TFolderTotals& totals) override;
  void Yield() override;

 private:
  // Takes TreeLock for one change, or keeps it over a batch of them (TTotals::OnClose).
  void Lock();
  void Unlock();
  void AddToAncestors(int64_t size);

  // Shown bytes the open folders count, kept apart from the feed's totals.
  struct TShownSums {
    int64_t Own = 0;
    int64_t Below = 0;
  };

  TTreeModel& Tree;
  const TTotals Totals;
  TDiskTreeMapEntry* Folder = nullptr;   // the innermost open folder's entry
  TDirectoryEntry* Record = nullptr;     // and its statistics record
  std::vector<TShownSums> Sums;          // one per open folder
  THardLinkTable HardLinks;
  std::unique_lock<std::recursive_mutex> Held;
  int ChangesUnderLock = 0;
};

}  // namespace tarnfox
