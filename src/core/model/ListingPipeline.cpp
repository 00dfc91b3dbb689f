#include "core/model/ListingPipeline.h"

#include <algorithm>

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
}  // namespace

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
  Walk(Root);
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

void TListingPipeline::Walk(const std::string& folder) {
  if (Control.StopRequested()) return;
  std::vector<TSubfolder> subfolders;
  bool open = true;
  (void)Platform.ListDirectory(folder, [&](const TListingItem& item) {
    if (Control.StopRequested()) return open = false;
    if (item.Attributes & faDirectory) {
      if (!(item.Attributes & faReparsePoint)) subfolders.push_back({std::string(item.Name), item});
      return true;
    }
    return open = Emit(TListingEventKind::kFile, &item);
  });
  if (!open || Control.StopRequested()) return;

  std::sort(subfolders.begin(), subfolders.end(), [](const TSubfolder& a, const TSubfolder& b) {
    return CompareNamesCIThenBytes(a.Name, b.Name) < 0;
  });
  for (TSubfolder& sub : subfolders) {
    sub.Item.Name = sub.Name;
    if (!Emit(TListingEventKind::kSubfolder, &sub.Item)) return;
  }
  if (!Emit(TListingEventKind::kListingEnd, nullptr)) return;
  // Let the scanner start on this folder while its first subfolder is being listed.
  if (Filling.Events.size() >= kBatchEvents / 8 && !Flush()) return;

  const std::string prefix = ForceTrailingBackslash(folder);
  for (const TSubfolder& sub : subfolders) {
    Walk(prefix + sub.Name);
    if (Control.StopRequested()) return;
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
  std::string Path;  // without a final separator, except for "/"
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
  std::vector<TOpenListing> open;
  open.push_back({RemoveTrailingBackslash(ForceTrailingBackslash(rootPath)), {}, 0});
  control.SetThreadStatusA(">" + rootPath);
  TSinkFolder root;
  root.Name = open.back().Path;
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
    TOpenListing child{ForceTrailingBackslash(current.Path) + sub.Name, {}, 0};
    control.SetThreadStatusA(">" + child.Path);
    TSinkFolder folder;
    folder.Name = sub.Name;
    folder.Attributes = sub.Attributes;
    folder.CreationTime = sub.CreationTime;
    folder.LastWriteTime = sub.LastWriteTime;
    feed.OpenFolder(folder);
    open.push_back(std::move(child));
    if (!ReadListing(pipeline, control, feed, open.back())) return false;
  }
  return true;
}

}  // namespace tarnfox
