#include "core/model/ListingPipeline.h"

#include <algorithm>
#include <cerrno>

#include "core/support/Compare.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {
constexpr size_t kBatchEvents = 4096;
constexpr size_t kMaxQueuedBatches = 8;

struct TSubfolder {
  std::string Name;
  TListingItem Item;
};

// A folder the user may not read is no fault of the scan, nor is one that went away or was
// replaced by a file or a link (which O_NOFOLLOW refuses with ELOOP) after its parent was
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

// One folder on the walker's way down from the root.
struct TListingPipeline::TWalkFolder {
  std::unique_ptr<TOpenFolder> Handle;  // null when closed, or when it could not be opened
  std::vector<std::string> Subfolders;  // in walking order
  size_t Next = 0;                      // the next subfolder to walk
  // Its full path is the walker's path up to PathEnd, its name the part from NameStart.
  size_t NameStart = 0;
  size_t PathEnd = 0;
};

TListingPipeline::TListingPipeline(TPlatform& platform, TScanControl& control, std::string root)
    : Platform(platform), Control(control), Root(std::move(root)) {
  Filling.Events.reserve(kBatchEvents);
  Walker = std::thread([this] { Run(); });
}

TListingPipeline::~TListingPipeline() {
  {
    TMutexLock lock(Mutex);
    Closed = true;
  }
  Changed.notify_all();
  if (Walker.joinable()) Walker.join();
}

void TListingPipeline::Run() {
  Walk();
  Flush();
  TMutexLock lock(Mutex);
  Finished = true;
  Changed.notify_all();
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

bool TListingPipeline::Emit(TListingEventKind kind, const TListingItem* item) {
  TListingEvent& e = Filling.Events.emplace_back();
  e.Kind = kind;
  if (item) {
    e.Attributes = item->Attributes;
    e.NameOffset = static_cast<uint32_t>(Filling.Names.size());
    e.NameLength = static_cast<uint32_t>(item->Name.size());
    e.Size = item->Size;
    e.CreationTime = item->CreationTime;
    e.LastWriteTime = item->LastWriteTime;
    Filling.Names.append(item->Name);
  }
  if (Filling.Events.size() >= kBatchEvents) return Flush();
  return true;
}

// Streams one folder (its files, its subfolders by name, its end) and keeps its subfolders
// for the walk; `opened` says how opening it went. False when the walk must stop.
bool TListingPipeline::ListFolder(TWalkFolder& folder, const TStatus& opened) {
  std::vector<TSubfolder> subfolders;
  bool open = true;
  TStatus status = opened;
  if (status.ok()) {
    status = Platform.ListOpenFolder(*folder.Handle, [&](const TListingItem& item) {
      if (Control.StopRequested()) return open = false;
      if (item.Attributes & faDirectory) {
        if (!(item.Attributes & faReparsePoint))
          subfolders.push_back({std::string(item.Name), item});
        return true;
      }
      return open = Emit(TListingEventKind::kFile, &item);
    });
  }
  if (!open || Control.StopRequested()) return false;
  if (IsUnexpectedFailure(status)) ++Unreadable;

  std::sort(subfolders.begin(), subfolders.end(), [](const TSubfolder& a, const TSubfolder& b) {
    return CompareNamesCIThenBytes(a.Name, b.Name) < 0;
  });
  folder.Subfolders.reserve(subfolders.size());
  for (TSubfolder& sub : subfolders) {
    sub.Item.Name = sub.Name;
    if (!Emit(TListingEventKind::kSubfolder, &sub.Item)) return false;
    folder.Subfolders.push_back(std::move(sub.Name));
  }
  if (!Emit(TListingEventKind::kListingEnd, nullptr)) return false;
  // Let the scanner start on this folder while its first subfolder is being listed.
  return Filling.Events.size() < kBatchEvents / 8 || Flush();
}

// The deepest folder of `way` was closed on the way further down, and the walk is back for
// its next subfolder: it and the closed ones above it are opened again by their names, from
// the nearest folder still open (the root at worst). `path` is at least its full path.
TStatus TListingPipeline::ReopenDeepest(std::vector<TWalkFolder>& way, const std::string& path) {
  size_t open = way.size() - 1;
  while (open > 0 && !way[open].Handle) --open;
  for (size_t i = open + 1; i < way.size(); ++i) {
    if (i > kOpenAncestors) way[i - kOpenAncestors].Handle.reset();
    TWalkFolder& folder = way[i];
    const std::string_view name =
        std::string_view(path).substr(folder.NameStart, folder.PathEnd - folder.NameStart);
    if (TStatus s = Platform.OpenFolder(way[i - 1].Handle.get(), name,
                                        path.substr(0, folder.PathEnd), &folder.Handle);
        !s.ok())
      return s;
  }
  return TStatus::Ok();
}

void TListingPipeline::Walk() {
  if (Control.StopRequested()) return;
  // The path of the deepest folder on the way; each folder's path is a prefix of it.
  std::string path = Root;
  std::vector<TWalkFolder> way(1);
  way[0].NameStart = way[0].PathEnd = path.size();
  TStatus opened = Platform.OpenFolder(nullptr, Root, Root, &way[0].Handle);
  if (!ListFolder(way[0], opened)) return;

  while (!way.empty()) {
    TWalkFolder& parent = way.back();
    if (parent.Next == parent.Subfolders.size()) {
      way.pop_back();
      continue;
    }
    if (Control.StopRequested()) return;
    path.resize(parent.PathEnd);
    opened = parent.Handle ? TStatus::Ok() : ReopenDeepest(way, path);
    const std::string& name = parent.Subfolders[parent.Next++];
    TWalkFolder child;
    if (path.back() != '/') path.push_back('/');
    child.NameStart = path.size();
    path.append(name);
    child.PathEnd = path.size();
    const size_t depth = way.size();
    if (depth > kOpenAncestors) way[depth - kOpenAncestors].Handle.reset();
    if (opened.ok()) opened = Platform.OpenFolder(parent.Handle.get(), name, path, &child.Handle);
    way.push_back(std::move(child));
    if (!ListFolder(way.back(), opened)) return;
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
                                                 event.CreationTime, event.LastWriteTime});
      continue;
    }
    TSinkFile file;
    file.Name = name;
    file.Size = event.Size;
    file.DateM = FileTimeToDateTime(event.LastWriteTime);
    file.Attributes = event.Attributes;
    file.CreationTime = event.CreationTime;
    file.LastWriteTime = event.LastWriteTime;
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
