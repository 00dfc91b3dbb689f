#include "core/monitor/ChangeMonitor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

using Clock = std::chrono::steady_clock;

// The other half of a move comes right behind the first in the kernel's queue, but may miss
// the read that took the first: this long is waited for it.
constexpr int kMoveHalfMilliseconds = 5;

std::string Join(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string LastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string WatchLimitText(int32_t watched) {
  return std::to_string(watched) +
         " folders are watched for changes; the system allows no more, so changes in the other "
         "folders are not shown. Raise the limit with: sudo sysctl fs.inotify.max_user_watches=" +
         std::to_string(std::max<int32_t>(524288, watched * 2));
}

}  // namespace

TChangeMonitor::TChangeMonitor(TPlatform& platform, std::string root, TBatchHandler onBatch)
    : Platform(platform),
      Root(root.size() > 1 ? RemoveTrailingBackslash(root) : root),
      OnBatch(std::move(onBatch)) {
  Reader = std::thread([this] { Run(); });
}

TChangeMonitor::~TChangeMonitor() {
  Stopping = true;
  if (Queue) Queue->Wake();
  // The queue is created on the reader thread; a wake before that is caught by Stopping.
  Reader.join();
}

void TChangeMonitor::WaitUntilWatching() { Watching.wait(false); }

void TChangeMonitor::Run() {
  TChangeBatch batch;
  if (TStatus opened = Platform.OpenChangeQueue(&Queue); !opened.ok()) {
    batch.Messages.push_back(WithReason("Changes are not monitored", opened));
    Watching = true;
    Watching.notify_all();
    Deliver(batch);
    return;
  }
  if (Stopping) Queue->Wake();
  WatchTree(Root, -1, Root, batch);
  // The tree was read just before: only the message of a reached limit is news.
  batch.Changes.clear();
  Watching = true;
  Watching.notify_all();
  if (!batch.Messages.empty()) Deliver(batch);

  std::vector<TChangeRecord> records;
  Clock::time_point first;  // when the batch got its first change
  const auto age = [&first] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count());
  };
  while (!Stopping) {
    int timeout = -1;
    if (!batch.Changes.empty())
      timeout = std::clamp(kMaxBatchMilliseconds - age(), 0, kQuietMilliseconds);
    if (PendingMove.Present)
      timeout = timeout < 0 ? kMoveHalfMilliseconds : std::min(timeout, kMoveHalfMilliseconds);
    records.clear();
    if (TStatus read = Queue->Read(timeout, &records); !read.ok()) {
      batch.Messages.push_back(WithReason("Changes are no longer monitored", read));
      batch.Changes.push_back({TChangeKind::Rescan, Root, {}});
      break;
    }
    if (Stopping) return;
    if (!records.empty()) {
      if (batch.Changes.empty()) first = Clock::now();
      for (const TChangeRecord& record : records) Process(record, batch);
    } else {
      // Quiet: a move still waiting for its second half has left the tree.
      EndPendingMove(batch);
    }
    // A move waiting for its second half may go into the next batch.
    const bool quiet = records.empty();
    const bool full = batch.Changes.size() >= kMaxBatchChanges;
    if ((quiet || full || (!batch.Changes.empty() && age() >= kMaxBatchMilliseconds)) &&
        (!batch.Changes.empty() || !batch.Messages.empty()))
      Deliver(batch);
  }
  EndPendingMove(batch);
  if (!Stopping && (!batch.Changes.empty() || !batch.Messages.empty())) Deliver(batch);
}

void TChangeMonitor::Deliver(TChangeBatch& batch) {
  if (OnBatch && !Stopping) OnBatch(std::move(batch));
  batch = TChangeBatch();
}

void TChangeMonitor::Process(const TChangeRecord& record, TChangeBatch& batch) {
  if (record.Mask & chOverflow) {
    EndPendingMove(batch);
    batch.Messages.push_back("Too many changes at once: " + Root + " is read again.");
    // Folders created meanwhile may be unwatched yet.
    WatchTree(Root, -1, Root, batch);
    batch.Changes.push_back({TChangeKind::Rescan, Root, {}});
    return;
  }
  if (record.Watch < 0 || static_cast<size_t>(record.Watch) >= Watches.size() ||
      !Watches[static_cast<size_t>(record.Watch)].Live)
    return;
  if (record.Mask & chIgnored) {
    Watches[static_cast<size_t>(record.Watch)].Live = false;
    --LiveWatches;
    return;
  }
  if (record.Name.empty()) return;  // the watched folder itself: its parent reports it
  const bool isFolder = (record.Mask & chIsFolder) != 0;
  const std::string path = Join(PathOf(record.Watch), record.Name);

  if (record.Mask & chMovedTo) {
    if (PendingMove.Present && PendingMove.Cookie == record.Cookie) {
      PendingMove.Present = false;
      if (PendingMove.IsFolder) {
        const int32_t moved = ChildWatch(PendingMove.Watch, LastName(PendingMove.Path));
        if (moved >= 0) {
          Watches[static_cast<size_t>(moved)].Parent = record.Watch;
          SetName(Watches[static_cast<size_t>(moved)], record.Name);
        } else {
          WatchTree(path, record.Watch, record.Name, batch);
        }
      }
      batch.Changes.push_back({TChangeKind::Moved, PendingMove.Path, path});
      return;
    }
    EndPendingMove(batch);
    if (isFolder) {
      WatchTree(path, record.Watch, record.Name, batch);
      batch.Changes.push_back({TChangeKind::Rescan, path, {}});
    } else {
      batch.Changes.push_back({TChangeKind::Item, path, {}});
    }
    return;
  }
  EndPendingMove(batch);
  if (record.Mask & chMovedFrom) {
    PendingMove = {true, record.Cookie, path, isFolder, record.Watch};
    return;
  }
  if ((record.Mask & chCreated) && isFolder) {
    // Read whole once watched: the tree may still hold a folder of that name that was
    // removed and made again, with other contents.
    WatchTree(path, record.Watch, record.Name, batch);
    batch.Changes.push_back({TChangeKind::Rescan, path, {}});
    return;
  }
  // Writes come in runs: one change per item is enough while the run lasts.
  if (!batch.Changes.empty() && batch.Changes.back().Kind == TChangeKind::Item &&
      batch.Changes.back().Path == path)
    return;
  batch.Changes.push_back({TChangeKind::Item, path, {}});
}

void TChangeMonitor::EndPendingMove(TChangeBatch& batch) {
  if (!PendingMove.Present) return;
  PendingMove.Present = false;
  // No second half: the item left the watched tree, and its folders with it.
  if (PendingMove.IsFolder) {
    if (int32_t moved = ChildWatch(PendingMove.Watch, LastName(PendingMove.Path)); moved >= 0)
      UnwatchTree(moved);
  }
  batch.Changes.push_back({TChangeKind::Item, PendingMove.Path, {}});
}

void TChangeMonitor::WatchTree(const std::string& path, int32_t parent, const std::string& name,
                               TChangeBatch& batch) {
  struct TStep {
    std::string Path;
    int32_t Parent;
    std::string Name;
  };
  std::vector<TStep> pending{{path, parent, name}};
  while (!pending.empty() && !Stopping) {
    TStep step = std::move(pending.back());
    pending.pop_back();
    const int32_t watch = AddWatch(step.Path, step.Parent, step.Name, batch);
    if (watch < 0) continue;
    Platform.ListSubfolders(step.Path, [&](std::string_view name) {
      pending.push_back({Join(step.Path, std::string(name)), watch, std::string(name)});
      return !Stopping.load();
    });
  }
}

int32_t TChangeMonitor::AddWatch(const std::string& path, int32_t parent, const std::string& name,
                                 TChangeBatch& batch) {
  int32_t watch = -1;
  const TStatus added = Queue->AddWatch(path, &watch);
  if (!added.ok()) {
    // A folder gone again meanwhile is reported by its parent's watch.
    if (added.ErrorNumber() != ENOSPC) return -1;
    if (!LimitReported) batch.Messages.push_back(WatchLimitText(LiveWatches));
    LimitReported = true;
    // What happened in it before now is read once more; later changes are not seen.
    batch.Changes.push_back({TChangeKind::Rescan, path, {}});
    return -1;
  }
  if (static_cast<size_t>(watch) >= Watches.size()) Watches.resize(static_cast<size_t>(watch) + 1);
  TWatch& w = Watches[static_cast<size_t>(watch)];
  if (!w.Live) ++LiveWatches;
  w.Live = true;
  w.Parent = parent;
  SetName(w, name);
  MemoryBytes = Watches.capacity() * sizeof(TWatch) + Names.capacity();
  return watch;
}

void TChangeMonitor::UnwatchTree(int32_t watch) {
  std::vector<int32_t> pending{watch};
  while (!pending.empty()) {
    const int32_t w = pending.back();
    pending.pop_back();
    for (size_t i = 0; i < Watches.size(); ++i)
      if (Watches[i].Live && Watches[i].Parent == w) pending.push_back(static_cast<int32_t>(i));
    Queue->RemoveWatch(w);
    // Its chIgnored record finds it no longer live.
    Watches[static_cast<size_t>(w)].Live = false;
    --LiveWatches;
  }
}

void TChangeMonitor::SetName(TWatch& watch, std::string_view name) {
  // A folder watched again (a reread) usually keeps its name.
  if (watch.NameLength == name.size() && NameOf(watch) == name) return;
  watch.NameOffset = static_cast<uint32_t>(Names.size());
  watch.NameLength = static_cast<uint16_t>(name.size());
  Names.append(name);
}

int32_t TChangeMonitor::ChildWatch(int32_t parent, std::string_view name) const {
  for (size_t i = 0; i < Watches.size(); ++i)
    if (Watches[i].Live && Watches[i].Parent == parent && NameOf(Watches[i]) == name)
      return static_cast<int32_t>(i);
  return -1;
}

std::string TChangeMonitor::PathOf(int32_t watch) const {
  std::vector<std::string_view> names;
  for (int32_t w = watch; w >= 0; w = Watches[static_cast<size_t>(w)].Parent)
    names.push_back(NameOf(Watches[static_cast<size_t>(w)]));
  std::string path;
  for (size_t i = names.size(); i-- > 0;) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(names[i]);
  }
  return path;
}

}  // namespace tarnfox
