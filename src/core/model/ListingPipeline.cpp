#include "core/model/ListingPipeline.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/support/Compare.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {
constexpr size_t kBatchEvents = 1024;
constexpr size_t kMaxQueuedBatches = 4;
// Listings waiting for the walker hold at most about this many bytes: a few large folders
// listed ahead would otherwise hold tens of megabytes.
constexpr size_t kBytesListedAhead = size_t{2} << 20;

// A folder the user may not read is no fault of the scan, nor is one that went away or was
// replaced by a file or a link (which the opening refuses with ELOOP) after its parent was
// listed. Anything else (an I/O error, no descriptors left, ...) is.
bool IsUnexpectedFailure(const TStatus& status) {
  switch (status.ErrorNumber()) {
    case 0:
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return false;
    default:
      return true;
  }
}

}  // namespace

// A folder in the walk: its path, and once listed its files and subfolders.
struct TListingPipeline::TFolderJob {
  enum TState : uint8_t { kWaiting, kTaken, kListed };

  std::string Path;          // full path
  size_t BelowRoot = 0;      // where its path below the root starts (Path.size() for the root)
  std::atomic<uint8_t> State{kWaiting};
  // The listing, written by whoever took the job before State becomes kListed.
  std::vector<TListingEvent> Files;
  std::string Names;  // of the files, then of the subfolders
  std::vector<TListingEvent> Subfolders;  // sorted by name
  std::vector<std::shared_ptr<TFolderJob>> Children;  // the subfolders' jobs, in that order
  size_t HeldBytes = 0;     // what a listing made ahead holds (MarkListedAhead)
  bool Unexpected = false;  // the folder could not be opened or listed, for no usual reason
  bool Stopped = false;     // the scan was stopped while listing it
};

namespace {

unsigned ChooseListingThreads(unsigned wanted) {
  if (wanted) return wanted;
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
}

TListingEvent EventOf(const TListingItem& item, std::string* names) {
  TListingEvent e;
  e.Attributes = item.Attributes;
  e.NameOffset = static_cast<uint32_t>(names->size());
  e.NameLength = static_cast<uint16_t>(item.Name.size());
  e.Size = item.Size;
  e.CreationSeconds = item.CreationTime.Seconds;
  e.CreationMilliseconds = static_cast<uint16_t>(std::min(item.CreationTime.Nanoseconds / 1000000u, 999u));
  e.LastWriteSeconds = item.LastWriteTime.Seconds;
  e.LastWriteMilliseconds = static_cast<uint16_t>(std::min(item.LastWriteTime.Nanoseconds / 1000000u, 999u));
  e.Blocks = item.Blocks;
  e.LinkCount = static_cast<uint8_t>(std::min<uint32_t>(item.LinkCount, 255));
  e.Device = item.Device;
  e.Inode = item.Inode;
  names->append(item.Name);
  return e;
}

}  // namespace

TListingPipeline::TListingPipeline(TPlatform& platform, TScanControl& control, std::string root,
                                   unsigned listingThreads)
    : Platform(platform), Control(control), Root(std::move(root)) {
  Filling.Events.reserve(kBatchEvents);
  const unsigned threads = ChooseListingThreads(listingThreads);
  Walker = std::thread([this, threads] {
    for (unsigned i = 0; i < threads; ++i) ListingThreads.emplace_back([this] { RunListingThread(); });
    Run();
  });
}

TListingPipeline::~TListingPipeline() {
  {
    TMutexLock lock(Mutex);
    Closed = true;
  }
  Changed.notify_all();
  StopListing();
  if (Walker.joinable()) Walker.join();
}

void TListingPipeline::Run() {
  Walk();
  StopListing();
  for (std::thread& thread : ListingThreads) thread.join();
  Flush();
  TMutexLock lock(Mutex);
  Finished = true;
  Changed.notify_all();
}

void TListingPipeline::StopListing() {
  {
    TMutexLock lock(JobMutex);
    StopJobs = true;
  }
  JobsChanged.notify_all();
}

bool TListingPipeline::Flush() {
  TMutexLock lock(Mutex);
  lock.Wait(Changed, [&]() REQUIRES(Mutex) { return Queue.size() < kMaxQueuedBatches || Closed; });
  if (Closed) return false;
  if (!Filling.Events.empty()) {
    Queue.push_back(std::move(Filling));
    Filling = Batch();
    Filling.Events.reserve(kBatchEvents);
  }
  lock.Unlock();
  Changed.notify_all();
  return true;
}

bool TListingPipeline::Emit(TListingEventKind kind, const TListingEvent* event, std::string_view name) {
  TListingEvent& e = Filling.Events.emplace_back();
  if (event) e = *event;
  e.Kind = kind;
  e.NameOffset = static_cast<uint32_t>(Filling.Names.size());
  e.NameLength = static_cast<uint16_t>(name.size());
  Filling.Names.append(name);
  if (Filling.Events.size() >= kBatchEvents) return Flush();
  return true;
}

void TListingPipeline::ListJob(TFolderJob& job, TOpenFolder* root) {
  std::unique_ptr<TOpenFolder> opened;
  TStatus status;
  TOpenFolder* folder = root;
  if (job.BelowRoot < job.Path.size()) {
    status = Platform.OpenFolder(root, std::string_view(job.Path).substr(job.BelowRoot), job.Path,
                                 &opened);
    folder = opened.get();
  }
  if (status.ok()) {
    status = Platform.ListOpenFolder(*folder, [&](const TListingItem& item) {
      if (Control.StopRequested()) {
        job.Stopped = true;
        return false;
      }
      if (!(item.Attributes & faDirectory))
        job.Files.push_back(EventOf(item, &job.Names));
      else if (!(item.Attributes & faReparsePoint))
        job.Subfolders.push_back(EventOf(item, &job.Names));
      return true;
    });
  }
  job.Stopped = job.Stopped || Control.StopRequested();
  job.Unexpected = IsUnexpectedFailure(status);
  const std::string_view names = job.Names;
  std::sort(job.Subfolders.begin(), job.Subfolders.end(),
            [names](const TListingEvent& a, const TListingEvent& b) {
              return CompareNamesCIThenBytes(names.substr(a.NameOffset, a.NameLength),
                                             names.substr(b.NameOffset, b.NameLength)) < 0;
            });
  if (!job.Stopped) QueueSubfolders(job);
}

void TListingPipeline::MarkListedAhead(TFolderJob& job) {
  // The listing waits in memory until the walker reaches it: it gives back what the growth left
  // and counts against the bytes listed ahead.
  if (job.Files.capacity() > job.Files.size() + job.Files.size() / 4) job.Files.shrink_to_fit();
  job.HeldBytes = job.Files.capacity() * sizeof(TListingEvent) + job.Names.capacity() +
                  job.Subfolders.capacity() * sizeof(TListingEvent) +
                  job.Children.size() * (sizeof(TFolderJob) + 64);
  {
    TMutexLock lock(JobMutex);
    job.State = TFolderJob::kListed;
    BytesAhead += job.HeldBytes;
  }
  JobsChanged.notify_all();
}

void TListingPipeline::QueueSubfolders(TFolderJob& job) {
  // Queued as soon as they are known, first in the queue: whoever listed this folder goes on
  // below it, which is where the walk goes next. Waiting for the walker to hand the folder over
  // left the listing thread without work a third of the time.
  if (job.Subfolders.empty()) return;
  const std::string_view names = job.Names;
  job.Children.reserve(job.Subfolders.size());
  for (const TListingEvent& sub : job.Subfolders) {
    const std::string_view name = names.substr(sub.NameOffset, sub.NameLength);
    auto child = std::make_shared<TFolderJob>();
    child->Path.reserve(job.Path.size() + 1 + name.size());
    child->Path = job.Path;
    if (child->Path.back() != '/') child->Path.push_back('/');
    child->BelowRoot = job.BelowRoot < job.Path.size() ? job.BelowRoot : child->Path.size();
    child->Path.append(name);
    job.Children.push_back(std::move(child));
  }
  {
    TMutexLock lock(JobMutex);
    Jobs.insert(Jobs.begin(), job.Children.begin(), job.Children.end());
  }
  JobsChanged.notify_all();
}

void TListingPipeline::DropTakenJobs() {
  // The walker takes the folder it needs without the queue, usually its first entry: dropped
  // here, such entries would otherwise pile up while the listing threads are held back.
  TMutexLock lock(JobMutex);
  while (!Jobs.empty() && Jobs.front()->State.load() != TFolderJob::kWaiting) Jobs.pop_front();
}

bool TListingPipeline::MayListAhead() const {
  return !StopJobs && Ahead < kListedAhead && BytesAhead < kBytesListedAhead;
}

TListingPipeline::TJobPointer TListingPipeline::TakeFrontJob() {
  while (!Jobs.empty()) {
    TJobPointer job = std::move(Jobs.front());
    Jobs.pop_front();
    uint8_t waiting = TFolderJob::kWaiting;
    if (!job->State.compare_exchange_strong(waiting, TFolderJob::kTaken)) continue;
    ++Ahead;
    return job;
  }
  return nullptr;
}

TListingPipeline::TJobPointer TListingPipeline::TakeWaitingJob() {
  TMutexLock lock(JobMutex);
  return MayListAhead() ? TakeFrontJob() : nullptr;
}

void TListingPipeline::RunListingThread() {
  for (;;) {
    TJobPointer job;
    {
      TMutexLock lock(JobMutex);
      lock.Wait(JobsChanged,
                [&]() REQUIRES(JobMutex) { return StopJobs || (!Jobs.empty() && MayListAhead()); });
      if (StopJobs) return;
      job = TakeFrontJob();
    }
    if (!job) continue;
    ListJob(*job, RootFolder.get());
    MarkListedAhead(*job);
  }
}

bool TListingPipeline::Await(const TJobPointer& job) {
  uint8_t waiting = TFolderJob::kWaiting;
  if (job->State.compare_exchange_strong(waiting, TFolderJob::kTaken)) {
    DropTakenJobs();
    ListJob(*job, RootFolder.get());
    return !job->Stopped;
  }
  // A listing thread has it: list the folders needed after it meanwhile, so that neither side
  // sleeps on the other (each such sleep costs two context switches, tens of thousands in a
  // scan); wait only when there is nothing left to take.
  while (job->State.load() != TFolderJob::kListed) {
    TJobPointer next = TakeWaitingJob();
    if (!next) break;
    ListJob(*next, RootFolder.get());
    MarkListedAhead(*next);
  }
  // Let the scanner have what is ready meanwhile.
  if (job->State.load() != TFolderJob::kListed && !Flush()) return false;
  TMutexLock lock(JobMutex);
  lock.Wait(JobsChanged, [&]() REQUIRES(JobMutex) {
    return StopJobs || job->State.load() == TFolderJob::kListed;
  });
  if (job->State.load() != TFolderJob::kListed) return false;
  --Ahead;
  BytesAhead -= job->HeldBytes;
  lock.Unlock();
  JobsChanged.notify_all();
  return !job->Stopped;
}

bool TListingPipeline::HandOver(TFolderJob& job, std::vector<TJobPointer>* subfolders) {
  const std::string_view names = job.Names;
  for (const TListingEvent& file : job.Files)
    if (!Emit(TListingEventKind::kFile, &file, names.substr(file.NameOffset, file.NameLength)))
      return false;
  for (const TListingEvent& sub : job.Subfolders)
    if (!Emit(TListingEventKind::kSubfolder, &sub, names.substr(sub.NameOffset, sub.NameLength)))
      return false;
  *subfolders = std::move(job.Children);
  if (job.Unexpected) ++Unreadable;
  // The events are in the stream now. The job itself may live on a while as a stale entry of
  // the queue: it keeps nothing of its listing.
  job.Files = {};
  job.Subfolders = {};
  job.Names = {};
  return Emit(TListingEventKind::kListingEnd, nullptr, {});
}

void TListingPipeline::Walk() {
  if (Control.StopRequested()) return;
  struct TWalkFolder {
    std::vector<TJobPointer> Subfolders;
    size_t Next = 0;
  };
  auto root = std::make_shared<TFolderJob>();
  root->Path = Root;
  root->BelowRoot = Root.size();
  const TStatus opened = Platform.OpenFolder(nullptr, Root, Root, &RootFolder);
  if (opened.ok()) {
    ListJob(*root, RootFolder.get());
  } else {
    root->Unexpected = IsUnexpectedFailure(opened);
    root->Stopped = Control.StopRequested();
  }
  if (root->Stopped) return;
  std::vector<TWalkFolder> way(1);
  if (!HandOver(*root, &way[0].Subfolders)) return;
  root.reset();

  while (!way.empty()) {
    TWalkFolder& parent = way.back();
    if (parent.Next == parent.Subfolders.size()) {
      way.pop_back();
      continue;
    }
    if (Control.StopRequested()) return;
    TJobPointer job = std::move(parent.Subfolders[parent.Next++]);
    if (!Await(job)) return;
    TWalkFolder child;
    if (!HandOver(*job, &child.Subfolders)) return;
    way.push_back(std::move(child));
  }
}

const TListingEvent& TListingPipeline::Next(std::string_view* name) {
  while (ReadPos >= Reading.Events.size()) {
    TMutexLock lock(Mutex);
    lock.Wait(Changed, [&]() REQUIRES(Mutex) { return !Queue.empty() || Finished; });
    if (Queue.empty()) {
      *name = {};
      return EndEvent;
    }
    Reading = std::move(Queue.front());
    Queue.pop_front();
    ReadPos = 0;
    lock.Unlock();
    Changed.notify_all();
  }
  const TListingEvent& e = Reading.Events[ReadPos++];
  *name = std::string_view(Reading.Names).substr(e.NameOffset, e.NameLength);
  return e;
}

}  // namespace tarnfox

namespace tarnfox {

namespace {

struct TOpenListing {
  size_t PathEnd = 0;  // its path is the reader's path up to here
  std::vector<TListingRecord> Subfolders;
  size_t Next = 0;
};

// Reads one folder's items up to its kListingEnd. False when the stream ended early.
bool ReadListing(TListingPipeline& pipeline, TScanControl& control, TTreeFeed& feed,
                 TOpenListing& folder) {
  for (;;) {
    std::string_view name;
    const TListingEvent& event = pipeline.Next(&name);
    if (event.Kind == TListingEventKind::kListingEnd) return true;
    if (event.Kind == TListingEventKind::kEndOfStream || control.WaitWhilePaused()) return false;
    if (event.Kind == TListingEventKind::kSubfolder) {
      folder.Subfolders.push_back(TListingRecord{std::string(name), event.Attributes,
                                                 event.CreationTime(), event.LastWriteTime()});
      continue;
    }
    TSinkFile file;
    file.Name = name;
    file.Size = event.Size;
    file.DateM = FileTimeToDateTime(event.LastWriteTime());
    file.Attributes = event.Attributes;
    file.CreationTime = event.CreationTime();
    file.LastWriteTime = event.LastWriteTime();
    file.Blocks = event.Blocks;
    file.LinkCount = event.LinkCount;
    file.Device = event.Device;
    file.Inode = event.Inode;
    feed.AddFile(file);
  }
}

}  // namespace

bool FeedFromListing(TListingPipeline& pipeline, TScanControl& control,
                     const std::string& rootPath, TTreeFeed& feed) {
  if (control.StopRequested()) return false;
  // The path of the deepest open folder; each open folder's path is a prefix of it, so that
  // a deep tree costs no copy of every path on the way down.
  std::string path = RemoveTrailingBackslash(ForceTrailingBackslash(rootPath));
  std::vector<TOpenListing> open(1);
  open.back().PathEnd = path.size();
  control.SetThreadStatusA(">" + rootPath);
  TSinkFolder root;
  root.Name = path;
  feed.OpenFolder(root);
  if (!ReadListing(pipeline, control, feed, open.back())) return false;

  while (!open.empty()) {
    TOpenListing& current = open.back();
    if (current.Next == current.Subfolders.size()) {
      feed.CloseFolder();
      open.pop_back();
      continue;
    }
    if (control.StopRequested()) return false;
    const TListingRecord& sub = current.Subfolders[current.Next++];
    path.resize(current.PathEnd);
    if (path.back() != '/') path.push_back('/');
    path.append(sub.Name);
    control.SetThreadStatusA(">" + path);
    TSinkFolder folder;
    folder.Name = sub.Name;
    folder.Attributes = sub.Attributes;
    folder.CreationTime = sub.CreationTime;
    folder.LastWriteTime = sub.LastWriteTime;
    feed.OpenFolder(folder);
    open.emplace_back().PathEnd = path.size();
    if (!ReadListing(pipeline, control, feed, open.back())) return false;
  }
  return true;
}

}  // namespace tarnfox
