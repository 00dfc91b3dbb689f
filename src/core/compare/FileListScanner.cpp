#include "core/compare/FileListScanner.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "core/support/Compare.h"
#include "core/support/FileNames.h"
#include "core/support/Replace.h"

namespace tarnfox {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

TDateTime UtcDateTime(TFileTime t) {
  return static_cast<double>(kUnixEpochDay) +
         (static_cast<double>(t.Seconds) + (t.Nanoseconds / 1000000) / 1000.0) / kSecondsPerDay;
}

}  // namespace

std::vector<std::string> ParseInclusionExclusion(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    items.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  while (!items.empty() && items.back().empty()) items.pop_back();
  return items;
}

TScan::TScan(TPlatform& platform, TScanControl* control)
    : Platform(platform), Control(control ? *control : OwnControl) {}

void TScan::SetInclusions(std::string_view inclusions, std::string_view exclusions) {
  includeAr = ParseInclusionExclusion(inclusions);
  excludeAr = ParseInclusionExclusion(exclusions);
}

void TScan::CompilePatterns() {
  auto compile = [](const std::vector<std::string>& items, std::vector<TWildcardMask>* masks) {
    masks->clear();
    for (const std::string& raw : items) {
      std::string item(Trim(raw));
      if (item.empty()) continue;
      // Brackets stand for themselves in a name but carry no meaning in the mask.
      item = ReplaceAll(ReplaceAll(item, "[", "?"), "]", "?");
      if (item.find('*') == std::string::npos) item = "*" + item + "*";
      masks->emplace_back(std::move(item));
    }
  };
  compile(includeAr, &includeMasksAr);
  compile(excludeAr, &excludeMasksAr);
  // "*" among the masks to include keeps every name: no name need be lower-cased and matched.
  if (std::any_of(includeMasksAr.begin(), includeMasksAr.end(),
                  [](const TWildcardMask& mask) { return mask.Text() == "*"; }))
    includeMasksAr.clear();
}

void TScan::PrepareFolders() {
  dirsAr_include.clear();
  dirsAr_exclude.clear();
  if (pathsIsOneFolder) {
    if (!paths.empty()) dirsAr_include.push_back(ForceTrailingBackslash(paths));
    return;
  }
  for (const std::string& item : ParseInclusionExclusion(paths)) {
    const std::string_view trimmed = Trim(item);
    dirsAr_include.push_back(trimmed.empty() ? std::string() : ForceTrailingBackslash(trimmed));
  }
  // An earlier folder inside a later one (or the same folder again) is listed with the later
  // one. Case counts: on Linux /x/Photos and /x/photos are two folders.
  for (size_t i = 0; i < dirsAr_include.size(); ++i) {
    for (size_t j = i + 1; j < dirsAr_include.size(); ++j) {
      if (!dirsAr_include[i].empty() && !dirsAr_include[j].empty() &&
          dirsAr_include[i].starts_with(dirsAr_include[j])) {
        dirsAr_include[i].clear();
        break;
      }
    }
  }
  for (std::string& item : dirsAr_include) {
    if (item.starts_with("-")) {
      dirsAr_exclude.push_back(LowerCaseUtf8(item.substr(1)));
      item.clear();
    }
  }
}

void TScan::Scan() {
  tempFilesAr = std::make_unique<TObjectListX<TFileType>>();
  CompilePatterns();
  PrepareFolders();
  rootStatistics = TRootStatistics();
  ListedTokens.clear();
  if (&Control == &OwnControl) Control.CancelRequested = false;
  for (const std::string& folder : dirsAr_include) {
    if (folder.empty() || !Platform.DirectoryExists(folder)) continue;
    ListFolder(folder);
    if (Control.StopRequested()) break;
  }
}

bool TScan::Keep(std::string_view lowerName, int64_t size, TDateTime date) const {
  if (!includeMasksAr.empty()) {
    bool included = false;
    for (const TWildcardMask& mask : includeMasksAr)
      if (mask.Matches(lowerName)) {
        included = true;
        break;
      }
    if (!included) return false;
  }
  for (const TWildcardMask& mask : excludeMasksAr)
    if (mask.Matches(lowerName)) return false;
  if (UnitFsMinSize > 0 && size < UnitFsMinSize) return false;
  if (UnitFsMaxSize > 0 && size > UnitFsMaxSize) return false;
  if (UnitFsMinDate > 0.1 && UnitFsMinDate > date) return false;
  if (UnitFsMaxDate > 0.1 && UnitFsMaxDate < date) return false;
  return true;
}

void TScan::ListItems(const std::string& folder, const std::function<void(TFileType&&)>& onFile,
                      std::vector<std::string>* subfolders, TRootStatistics* statistics) {
  // Before the folder is read: an excluded folder costs no listing at all.
  if (!dirsAr_exclude.empty()) {
    const std::string lower = LowerCaseUtf8(folder);
    for (const std::string& excluded : dirsAr_exclude)
      if (!excluded.empty() && lower.find(excluded) != std::string::npos) return;
  }
  std::string lowerName;
  (void)Platform.ListDirectory(folder, [&](const TListingItem& item) {
    if (item.Attributes & faDirectory) {
      if (!(item.Attributes & faReparsePoint)) {
        ++statistics->DirectoriesCount;
        if (flagRecursive) subfolders->push_back(folder + std::string(item.Name));
      }
    } else {
      // Only the masks read the lower-case name.
      lowerName.clear();
      if (!includeMasksAr.empty() || !excludeMasksAr.empty())
        AppendLowerCaseUtf8(lowerName, item.Name);
      const bool dated = RecordDates || UnitFsMinDate > 0.1 || UnitFsMaxDate > 0.1;
      const TDateTime date = !dated       ? 0
                             : UseUtcDates ? UtcDateTime(item.LastWriteTime)
                                           : FileTimeToDateTime(item.LastWriteTime);
      if (Keep(lowerName, item.Size, date)) {
        TFileType file;
        file.FileName = item.Name;
        if (!OnFolderListed) file.Path = folder;  // the hook gets the folder once
        file.Size = item.Size;
        file.DateM = date;
        file.Identity = {item.Device, item.Inode};
        file.LastWriteTime = item.LastWriteTime;
        file.IsLink = (item.Attributes & faReparsePoint) != 0;
        ++statistics->FilesCount;
        statistics->Size += item.Size;
        onFile(std::move(file));
      }
    }
    return !Control.WaitWhilePaused();
  });
}

void TScan::ListFolder(const std::string& folderGiven) {
  const std::string folder = ForceTrailingBackslash(folderGiven);
  if ((Workers > 1 || OnFolderListed) && !CallBack1 && !CallBack2) {
    ListFolderTree(folder);
    return;
  }
  currentDirectory = folder;
  if (CallBack1) CallBack1(folder);
  if (CallBack2) CallBack2(CallBack2Context, folder);
  if (Control.StopRequested()) return;
  std::vector<std::string> subfolders;
  ListItems(
      folder,
      [this](TFileType&& file) { tempFilesAr->Add(std::make_unique<TFileType>(std::move(file))); },
      &subfolders, &rootStatistics);
  for (const std::string& sub : subfolders) {
    if (Control.StopRequested()) return;
    ListFolder(sub);
  }
}

// A folder listed by one of several threads: its files, and its subfolders in listing order.
struct TScan::TListedFolder {
  std::string Path;
  std::vector<std::unique_ptr<TFileType>> Files;
  std::vector<TListedFolder*> Subfolders;
  // OnFolderListed's token for the folder, when it was called.
  std::optional<uint64_t> Token;
};

void TScan::ListFolderTree(const std::string& folder) {
  // Each thread takes the folder last found; the folders form a tree that is read out at the
  // end, a folder's files before its subfolders', as one thread would have listed them. Each
  // thread keeps the folders it finds in a store of its own (a deque never moves an element
  // it holds), so that the lock is held only to hand folders over: a thread that waits for it
  // sleeps, and may wake up on the processor of the thread that woke it.
  const size_t workers = static_cast<size_t>(std::max(Workers, 1));
  std::vector<std::deque<TListedFolder>> found(workers);
  found[0].push_back({folder, {}, {}, {}});
  TListedFolder* const root = &found[0].front();
  std::vector<TListedFolder*> waiting{root};
  std::mutex mutex;
  std::condition_variable changed;
  int busy = 0;
  std::vector<TRootStatistics> statistics(workers);
  auto work = [&](int worker) {
    TRootStatistics& counted = statistics[static_cast<size_t>(worker)];
    std::deque<TListedFolder>& store = found[static_cast<size_t>(worker)];
    std::vector<std::string> subfolders;
    // A folder's files as listed, in memory the thread keeps from one folder to the next: a
    // hook mostly takes them all.
    std::vector<TFileType> listed;
    for (;;) {
      TListedFolder* next;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !waiting.empty() || busy == 0; });
        if (waiting.empty()) return;
        next = waiting.back();
        waiting.pop_back();
        ++busy;
      }
      subfolders.clear();
      listed.clear();
      if (!Control.StopRequested())
        ListItems(
            next->Path, [&listed](TFileType&& file) { listed.push_back(std::move(file)); },
            &subfolders, &counted);
      if (!Control.StopRequested()) {
        for (std::string& sub : subfolders) {
          store.push_back({ForceTrailingBackslash(sub), {}, {}, {}});
          next->Subfolders.push_back(&store.back());
        }
      }
      {
        std::lock_guard lock(mutex);
        // The first subfolder is taken first, as one thread would.
        waiting.insert(waiting.end(), next->Subfolders.rbegin(), next->Subfolders.rend());
        --busy;
      }
      changed.notify_all();
      // After the subfolders are offered, so that other threads list them meanwhile.
      if (OnFolderListed && !listed.empty())
        next->Token = OnFolderListed(next->Path, listed, worker);
      next->Files.reserve(listed.size());
      for (TFileType& file : listed) {
        if (OnFolderListed) file.Path = next->Path;
        next->Files.push_back(std::make_unique<TFileType>(std::move(file)));
      }
      // Only the files, subfolders and token are read out at the end: the rest is freed here,
      // on the listing threads, rather than by one thread after them.
      std::string().swap(next->Path);
    }
  };
  std::vector<std::thread> threads;
  for (size_t w = 1; w < statistics.size(); ++w)
    threads.emplace_back([&work, w] { work(static_cast<int>(w)); });
  work(0);
  for (std::thread& thread : threads) thread.join();
  for (const TRootStatistics& counted : statistics) {
    rootStatistics.FilesCount += counted.FilesCount;
    rootStatistics.DirectoriesCount += counted.DirectoriesCount;
    rootStatistics.Size += counted.Size;
  }
  std::vector<TListedFolder*> order{root};
  while (!order.empty()) {
    TListedFolder* f = order.back();
    order.pop_back();
    for (std::unique_ptr<TFileType>& file : f->Files) tempFilesAr->Add(std::move(file));
    if (f->Token) ListedTokens.push_back(*f->Token);
    order.insert(order.end(), f->Subfolders.rbegin(), f->Subfolders.rend());
  }
}

std::unique_ptr<TObjectListX<TFileType>> ScanDirectory(
    TPlatform& platform, const std::string& folders, bool recursive, std::string_view inclusions,
    bool useUtcDates, const std::function<void(void*, const std::string&)>& callBack,
    void* context, std::string_view exclusions) {
  TScan scan(platform);
  scan.paths = folders;
  scan.flagRecursive = recursive;
  scan.UseUtcDates = useUtcDates;
  scan.CallBack2 = callBack;
  scan.CallBack2Context = context;
  scan.SetInclusions(inclusions, exclusions);
  scan.Scan();
  return std::move(scan.tempFilesAr);
}

void TThreadScanX::Init(const std::string& folders, bool recursive,
                        std::function<void(const std::string&)> perFolder,
                        const std::string& inclusions, const std::string& exclusions,
                        int64_t minSize, int64_t maxSize) {
  Folders = folders;
  Recursive = recursive;
  PerFolder = std::move(perFolder);
  Inclusions = inclusions;
  Exclusions = exclusions;
  MinSize = minSize;
  MaxSize = maxSize;
}

void TThreadScanX::Execute() {
  TScan scan(Platform, &Control);
  scan.paths = Folders;
  scan.pathsIsOneFolder = OneFolder;
  scan.flagRecursive = Recursive;
  scan.CallBack1 = PerFolder;
  scan.UnitFsMinSize = MinSize;
  scan.UnitFsMaxSize = MaxSize;
  scan.Workers = Workers;
  scan.SetInclusions(Inclusions, Exclusions);
  scan.Scan();
  tempFilesAr = std::move(scan.tempFilesAr);
  rootStatistics = scan.rootStatistics;
}

}  // namespace tarnfox
