// Watches a folder and everything below it for changes and hands them over in batches. One
// watch per folder (TChangeQueue watches single folders): the folders present at the start
// are watched from the reader thread before it reports anything, and folders that appear
// later are watched as soon as their creation is read, before the batch that names them is
// handed over, so listing such a folder afterwards misses nothing. The two halves of a move
// (same cookie) become one move when both ends are watched; a move out of the tree reads as
// the item being removed, a move in as an item appearing.
//
// The monitor never touches the tree: TTreeChanges applies the batches.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox {

enum class TChangeKind : uint8_t {
  // The item at Path may have been created, written, changed or removed: what the disk holds
  // there now is the truth.
  Item,
  // An item moved from Path to NewPath, both inside the watched tree.
  Moved,
  // Changes at or below the folder Path may have been lost, or the folder has just appeared:
  // it is to be listed again with everything below it.
  Rescan,
};

struct TChange {
  TChangeKind Kind = TChangeKind::Item;
  std::string Path;
  std::string NewPath;
};

struct TChangeBatch {
  std::vector<TChange> Changes;  // in the order they happened
  // Lines for the user's message log (a lost change, the watch limit).
  std::vector<std::string> Messages;
};

class TChangeMonitor {
 public:
  using TBatchHandler = std::function<void(TChangeBatch&& batch)>;

  // A batch is handed over once no change has come for this long, or once its first change
  // is this old, whichever comes first.
  static constexpr int kQuietMilliseconds = 20;
  static constexpr int kMaxBatchMilliseconds = 100;
  // ... or once it holds this many changes, so that applying one stays short.
  static constexpr size_t kMaxBatchChanges = 2000;

  // Starts the reader thread on `root` (a folder path). `onBatch` runs on that thread.
  TChangeMonitor(TPlatform& platform, std::string root, TBatchHandler onBatch);
  // Stops the reader and waits for it: no batch is handed over after this returns.
  ~TChangeMonitor();
  TChangeMonitor(const TChangeMonitor&) = delete;
  TChangeMonitor& operator=(const TChangeMonitor&) = delete;

  // Blocks until the folders present at the start are watched (or watching them failed).
  void WaitUntilWatching();
  // Folders being watched now.
  int32_t WatchCount() const { return LiveWatches.load(); }
  // Bytes the watch records take in this process (the kernel keeps its own).
  size_t WatchBytes() const { return MemoryBytes.load(); }

 private:
  // 12 bytes and the name's bytes per folder: a tree of a million folders is watched too.
  struct TWatch {
    int32_t Parent = -1;      // watch number of the parent folder; -1 for the root
    uint32_t NameOffset = 0;  // in Names: the root's full path, else the folder's own name
    uint16_t NameLength = 0;
    bool Live = false;
  };
  struct TPendingMove {
    bool Present = false;
    uint32_t Cookie = 0;
    std::string Path;
    bool IsFolder = false;
    int32_t Watch = -1;  // the watch of the folder it left
  };

  void Run();
  void Process(const TChangeRecord& record, TChangeBatch& batch);
  void EndPendingMove(TChangeBatch& batch);
  // Watches `path` and every folder below it; `parent` is the watch of its parent folder.
  // A folder that cannot be watched for the watch limit is named in `batch` for a rescan.
  void WatchTree(const std::string& path, int32_t parent, const std::string& name,
                 TChangeBatch& batch);
  // The new watch's number; -1 when the folder cannot be watched.
  int32_t AddWatch(const std::string& path, int32_t parent, const std::string& name,
                   TChangeBatch& batch);
  void UnwatchTree(int32_t watch);
  int32_t ChildWatch(int32_t parent, std::string_view name) const;
  std::string_view NameOf(const TWatch& watch) const {
    return std::string_view(Names).substr(watch.NameOffset, watch.NameLength);
  }
  void SetName(TWatch& watch, std::string_view name);
  std::string PathOf(int32_t watch) const;
  void Deliver(TChangeBatch& batch);

  TPlatform& Platform;
  const std::string Root;
  TBatchHandler OnBatch;
  std::unique_ptr<TChangeQueue> Queue;
  std::vector<TWatch> Watches;  // by watch number; reader thread only
  std::string Names;            // of the watches, one after the other (a rename appends)
  TPendingMove PendingMove;
  bool LimitReported = false;
  std::atomic<int32_t> LiveWatches{0};
  std::atomic<size_t> MemoryBytes{0};
  std::atomic<bool> Stopping{false};
  std::atomic<bool> Watching{false};
  std::thread Reader;
};

}  // namespace tarnfox
