// Directory listing on a thread of its own. A scan spends most of its time in the kernel
// (listing and inspecting items); the walker below does only that, in exactly the order the
// scanner visits the tree, and hands the items over in batches. The scanner meanwhile builds
// the tree and the snapshot lines on another core.
//
// Order of the stream, for every folder, starting with the root:
//   its files (kFile) in listing order, then its subfolders (kSubfolder) sorted by name, then
//   kListingEnd; then the same for each subfolder in turn, depth first.
// Links to folders and mount points (folders with faReparsePoint) are left out. A folder that
// cannot be listed yields just kListingEnd. Only one listing is open at any time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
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
  // Starts walking `root` at once.
  TListingPipeline(TPlatform& platform, TScanControl& control, std::string root);
  // Stops the walker (if it still runs) and waits for it.
  ~TListingPipeline();
  TListingPipeline(const TListingPipeline&) = delete;
  TListingPipeline& operator=(const TListingPipeline&) = delete;

  // The next event; kEndOfStream once the walk is over (finished or cancelled). `name` is valid
  // until the next call.
  const TListingEvent& Next(std::string_view* name);

 private:
  struct Batch {
    std::vector<TListingEvent> Events;
    std::string Names;
  };

  void Walk(const std::string& folder);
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
  std::thread Walker;
};

// Reads the whole stream of `pipeline` (started on `rootPath`) into `feed`: the root and every
// folder below it, each with its files. Status line A shows ">" and the folder being read.
// Honours pause and cancel between two items; returns false when stopped before the end, with
// the folders then open left open.
bool FeedFromListing(TListingPipeline& pipeline, TScanControl& control,
                     const std::string& rootPath, TTreeFeed& feed);

}  // namespace tarnfox
