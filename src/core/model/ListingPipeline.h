// Directory listing on a thread of its own. A scan spends most of its time in the kernel
// (listing and inspecting items); the walker below does only that, in exactly the order the
// scanner visits the tree, and hands the items over in batches. The scanner meanwhile builds
// the tree and the snapshot lines on another core.
//
// Order of the stream, for every folder, starting with the root:
//   its files (kFile) in listing order, then its subfolders (kSubfolder) sorted by name, then
//   kListingEnd; then the same for each subfolder in turn, depth first.
// Links to folders and mount points (folders with faReparsePoint) are left out. A folder that
// cannot be opened or listed yields just kListingEnd (or what it listed before the failure).
// Only one listing is read at any time.
//
// Each subfolder is opened through its parent's open handle, by name, so that neither the
// length of a path nor the depth of the tree limits the walk, and the kernel never walks a
// whole path again. The walker keeps the root and at most the deepest kOpenAncestors folders
// of its way down open; a closed one is reopened by names from the nearest open ancestor
// when the walk comes back to it for its next subfolder.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/model/ScanControl.h"
#include "core/model/TreeSink.h"
#include "core/platform/Platform.h"
#include "core/support/ThreadAnnotations.h"

namespace tarnfox {

enum class TListingEventKind : uint8_t { kFile, kSubfolder, kListingEnd, kEndOfStream };

struct TListingEvent {
  TListingEventKind Kind = TListingEventKind::kEndOfStream;
  uint32_t Attributes = 0;
  uint32_t NameOffset = 0;  // into the batch's name text
  uint32_t NameLength = 0;
  int64_t Size = 0;
  TFileTime CreationTime;
  TFileTime LastWriteTime;
};

// A subfolder as its parent's listing described it.
struct TListingRecord {
  std::string Name;
  uint32_t Attributes = 0;
  TFileTime CreationTime;
  TFileTime LastWriteTime;
};

class TListingPipeline {
 public:
  // Folders the walker holds open at most besides the root, whatever the depth.
  static constexpr size_t kOpenAncestors = 32;
  static_assert(kOpenAncestors >= 2, "a folder's parent stays open while it is opened");

  // Starts walking `root` at once.
  TListingPipeline(TPlatform& platform, TScanControl& control, std::string root);
  // Stops the walker (if it still runs) and waits for it.
  ~TListingPipeline();
  TListingPipeline(const TListingPipeline&) = delete;
  TListingPipeline& operator=(const TListingPipeline&) = delete;

  // The next event; kEndOfStream once the walk is over (finished or cancelled). `name` is valid
  // until the next call.
  const TListingEvent& Next(std::string_view* name);

  // Folders that could not be opened or listed, other than those the user may not read
  // (EACCES, EPERM) and those gone or replaced since their parent was listed. A folder is
  // counted before its kListingEnd is delivered.
  int32_t UnreadableFolders() const { return Unreadable.load(); }

 private:
  struct Batch {
    std::vector<TListingEvent> Events;
    std::string Names;
  };
  struct TWalkFolder;

  void Walk();
  TStatus ReopenDeepest(std::vector<TWalkFolder>& way, const std::string& path);
  bool ListFolder(TWalkFolder& folder, const TStatus& opened);
  bool Emit(TListingEventKind kind, const TListingItem* item);
  bool Flush();
  void Run();

  TPlatform& Platform;
  TScanControl& Control;
  const std::string Root;

  TMutex Mutex;
  std::condition_variable Changed;
  std::deque<Batch> Queue GUARDED_BY(Mutex);
  bool Closed GUARDED_BY(Mutex) = false;    // the reader has gone: the walker must stop
  bool Finished GUARDED_BY(Mutex) = false;  // the walker has delivered its last batch

  Batch Filling;   // walker side
  Batch Reading;   // reader side
  size_t ReadPos = 0;
  TListingEvent EndEvent;
  std::atomic<int32_t> Unreadable{0};
  std::thread Walker;
};

// Reads the whole stream of `pipeline` (started on `rootPath`) into `feed`: the root and every
// folder below it, each with its files. Status line A shows ">" and the folder being read.
// Honours pause and cancel between two items; returns false when stopped before the end, with
// the folders then open left open.
bool FeedFromListing(TListingPipeline& pipeline, TScanControl& control,
                     const std::string& rootPath, TTreeFeed& feed);

}  // namespace tarnfox
