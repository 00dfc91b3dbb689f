// Directory listing ahead of the scanner. A scan spends most of its time in the kernel
// (listing and inspecting items): here a walker thread and a few listing threads do only that,
// and the walker hands the items over in batches, in exactly the order the scanner visits the
// tree. The scanner meanwhile builds the tree and the snapshot lines.
//
// Order of the stream, for every folder, starting with the root:
//   its files (kFile) in listing order, then its subfolders (kSubfolder) sorted by name, then
//   kListingEnd; then the same for each subfolder in turn, depth first.
// Links to folders and mount points (folders with faReparsePoint) are left out. A folder that
// cannot be opened or listed yields just kListingEnd (or what it listed before the failure).
//
// The walker follows that order. Whenever a folder has been listed (by the walker or a listing
// thread), its subfolders go to the front of the listing threads' queue, so that listing goes on
// below it, where the walk goes next; the walker lists a folder itself when no thread has taken
// it yet, and lists further waiting folders while a thread finishes the one it needs. Every folder is opened from the
// root's handle by its path below the root, never through a link on the way, so that neither
// the length of a path nor the depth of the tree limits the walk: besides the root, only the
// folders being listed are open.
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

// 64 bytes: a scan holds thousands of them in flight. Times keep whole milliseconds, all that
// the tree and the snapshot lines read of them.
struct TListingEvent {
  int64_t Size = 0;
  int64_t Blocks = -1;  // as TListingItem
  int64_t CreationSeconds = 0;
  int64_t LastWriteSeconds = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t Attributes = 0;
  uint32_t NameOffset = 0;  // into the batch's name text
  uint16_t CreationMilliseconds = 0;
  uint16_t LastWriteMilliseconds = 0;
  uint16_t NameLength = 0;  // a name is at most 255 bytes here
  uint8_t LinkCount = 1;    // up to 255: only whether a file has more than one name matters
  TListingEventKind Kind = TListingEventKind::kEndOfStream;

  TFileTime CreationTime() const {
    return {CreationSeconds, static_cast<uint32_t>(CreationMilliseconds) * 1000000u};
  }
  TFileTime LastWriteTime() const {
    return {LastWriteSeconds, static_cast<uint32_t>(LastWriteMilliseconds) * 1000000u};
  }
};
static_assert(sizeof(TListingEvent) == 64);

// A subfolder as its parent's listing described it.
struct TListingRecord {
  std::string Name;
  uint32_t Attributes = 0;
  TFileTime CreationTime;
  TFileTime LastWriteTime;
};

class TListingPipeline {
 public:
  // Folders open at most besides the root, whatever the depth and width of the tree.
  static constexpr size_t kOpenAncestors = 32;
  // Folders listed ahead of the walker at most.
  static constexpr size_t kListedAhead = 256;

  // Starts walking `root` at once, with `listingThreads` threads listing beside the walker
  // (0: one less than the machine has cores, at least one and at most three).
  TListingPipeline(TPlatform& platform, TScanControl& control, std::string root,
                   unsigned listingThreads = 0);
  // Stops the walker and the listing threads (if they still run) and waits for them.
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
  struct TFolderJob;
  using TJobPointer = std::shared_ptr<TFolderJob>;

  void Walk();
  // Lists one folder into its job and queues its subfolders. `root` is the open root folder.
  void ListJob(TFolderJob& job, TOpenFolder* root);
  void QueueSubfolders(TFolderJob& job);
  // Marks a job that the walker does not wait for yet as listed.
  void MarkListedAhead(TFolderJob& job);
  // The job's listing, done here when no listing thread has it yet. False when stopped.
  bool Await(const TJobPointer& job);
  // Streams a listed folder and takes its subfolders' jobs. False when the walk must stop.
  bool HandOver(TFolderJob& job, std::vector<TJobPointer>* subfolders);
  void RunListingThread();
  // The first folder in the queue that nobody lists yet, taken; null when there is none or
  // enough are listed ahead.
  TJobPointer TakeWaitingJob();
  // Whether more folders may be listed ahead of the walker.
  bool MayListAhead() const REQUIRES(JobMutex);
  // The queue's first folder that nobody lists yet, taken; null when there is none.
  TJobPointer TakeFrontJob() REQUIRES(JobMutex);
  // Removes the queue's first entries that someone has taken already.
  void DropTakenJobs();
  void StopListing();
  bool Emit(TListingEventKind kind, const TListingEvent* event, std::string_view name);
  bool Flush();
  void Run();

  TPlatform& Platform;
  TScanControl& Control;
  const std::string Root;
  std::unique_ptr<TOpenFolder> RootFolder;  // set by the walker before any job is queued

  // The stream from the walker to the reader.
  TMutex Mutex;
  std::condition_variable Changed;
  std::deque<Batch> Queue GUARDED_BY(Mutex);
  bool Closed GUARDED_BY(Mutex) = false;    // the reader has gone: the walker must stop
  bool Finished GUARDED_BY(Mutex) = false;  // the walker has delivered its last batch

  // The folders waiting to be listed, the next needed first.
  TMutex JobMutex;
  std::condition_variable JobsChanged;
  std::deque<TJobPointer> Jobs GUARDED_BY(JobMutex);
  size_t Ahead GUARDED_BY(JobMutex) = 0;  // taken by a listing thread, not yet handed over
  size_t BytesAhead GUARDED_BY(JobMutex) = 0;  // held by those of them already listed
  bool StopJobs GUARDED_BY(JobMutex) = false;

  Batch Filling;   // walker side
  Batch Reading;   // reader side
  size_t ReadPos = 0;
  TListingEvent EndEvent;
  std::atomic<int32_t> Unreadable{0};
  std::vector<std::thread> ListingThreads;
  std::thread Walker;
};

// Reads the whole stream of `pipeline` (started on `rootPath`) into `feed`: the root and every
// folder below it, each with its files. Status line A shows ">" and the folder being read.
// Honours pause and cancel between two items; returns false when stopped before the end, with
// the folders then open left open.
bool FeedFromListing(TListingPipeline& pipeline, TScanControl& control,
                     const std::string& rootPath, TTreeFeed& feed);

}  // namespace tarnfox
