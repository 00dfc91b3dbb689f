#include "core/compare/DirectoryCompare.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/fileops/Deletion.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

bool SameTime(const TCacheTime& a, const TCacheTime& b) {
  if (!a || !b) return !a && !b;
  return a->Seconds == b->Seconds && a->Nanoseconds == b->Nanoseconds;
}

std::string Megabytes(int64_t bytes) { return IntToStrN(static_cast<double>(bytes) / 1048576.0); }

// Makes `entry` the record of `file` in `folder`, taking the file's name.
void TakeListedFile(TFileEntryCompare& entry, TFileType& file, const TSharedFolder& folder) {
  entry.FileName = std::move(file.FileName);
  entry.Path = folder;
  entry.Size = file.Size;
  entry.DateM = file.DateM;
  if (!file.IsLink) entry.ListedWriteTime = file.LastWriteTime;
}

}  // namespace

const std::string& TSharedFolder::Empty() {
  static const std::string empty;
  return empty;
}

void AppendCompareEntries(TObjectListX<TFileType>& files,
                          TObjectListX<TFileEntryCompare>* entries) {
  entries->Reserve(entries->Count() + files.Count());
  TSharedFolder folder;
  for (int i = 0; i < files.Count(); ++i) {
    TFileType& file = *files[i];
    // The files come folder by folder.
    if (!(folder == file.Path)) folder = std::move(file.Path);
    auto entry = std::make_unique<TFileEntryCompare>();
    TakeListedFile(*entry, file, folder);
    entries->Add(std::move(entry));
  }
}

namespace {

// Appends `path` and a "/" unless it ends with one (or is empty).
void AppendFolder(std::string& out, std::string_view path) {
  out.append(path);
  if (!path.empty() && !path.ends_with('/')) out.push_back('/');
}

}  // namespace

std::optional<std::string_view> RelativeFolderOf(const TFileEntryCompare& entry,
                                                 std::string_view leftRoot) {
  std::string_view folder = entry.Path;
  if (!folder.starts_with(leftRoot)) return std::nullopt;
  folder.remove_prefix(leftRoot.size());
  if (!leftRoot.empty() && !leftRoot.ends_with('/')) {
    if (!folder.starts_with('/')) return std::nullopt;
    folder.remove_prefix(1);
  }
  if (folder.empty() && entry.FileName.empty()) return std::nullopt;
  return folder;
}

bool AppendRelativeFileName(std::string& out, const TFileEntryCompare& entry,
                            std::string_view leftRoot) {
  const std::optional<std::string_view> folder = RelativeFolderOf(entry, leftRoot);
  if (!folder) return false;
  out.append(*folder).append(entry.FileName);
  return true;
}

std::string RelativeFileName(const TFileEntryCompare& entry, const std::string& leftRoot) {
  std::string relative;
  if (!AppendRelativeFileName(relative, entry, leftRoot)) return {};
  return relative;
}

namespace {

// Makes `right` RightFileName's answer, keeping its memory.
void AssignRightFileName(std::string& right, const TFileEntryCompare& entry,
                         std::string_view leftRoot, std::string_view rightRoot) {
  right.clear();
  right.reserve(rightRoot.size() + 1 + entry.Path.size() + entry.FileName.size());
  AppendFolder(right, rightRoot);
  if (!AppendRelativeFileName(right, entry, leftRoot)) right.clear();
}

}  // namespace

std::string RightFileName(const TFileEntryCompare& entry, const std::string& leftRoot,
                          const std::string& rightRoot) {
  std::string right;
  AssignRightFileName(right, entry, leftRoot, rightRoot);
  return right;
}

void TThreadCompareX::Init(std::vector<TFileEntryCompare*> AfileIdxToCompareAr,
                           const std::string& Ascanned_directory_LEFT,
                           const std::string& Ascanned_directory_RIGHT) {
  fileIdxToCompareAr = std::move(AfileIdxToCompareAr);
  scanned_directory_LEFT = Ascanned_directory_LEFT;
  scanned_directory_RIGHT = Ascanned_directory_RIGHT;
}

void TThreadCompareX::Execute() {
  CacheHits = 0;
  ContentsRead = 0;
  CompareListed();
}

std::unique_ptr<TContentComparer> TThreadCompareX::ExtraComparer() {
  auto comparer = std::make_unique<TContentComparer>(Platform, Control);
  comparer->ChunkSize = Comparer.ChunkSize;
  return comparer;
}

void TThreadCompareX::CompareListed() {
  CountText = IntToStrN(fileIdxToCompareAr.size());
  if (Workers > 1 && fileIdxToCompareAr.size() > 1) {
    CompareOnWorkers(Workers);
  } else {
    TWorker worker{Comparer};
    (void)CompareEntries(worker, fileIdxToCompareAr.data(), fileIdxToCompareAr.size(), 0);
  }
}

// One folder's entries, made and perhaps compared by the thread that listed the folder.
struct TThreadCompareX::TListedRun {
  std::unique_ptr<TFileEntryCompare[]> Entries;
  size_t Count = 0;
  bool Compared = false;
};

void TThreadCompareX::ListAndCompare(TScan& scan, const std::string& leftRoot,
                                     const std::string& rightRoot,
                                     TComparedEntries* entries) {
  Init({}, leftRoot, rightRoot);
  scan.CallBack1 = nullptr;  // with them, the scan would list on one thread and call no hook
  scan.CallBack2 = nullptr;
  UseListedTimes = true;
  CountText.clear();
  CacheHits = 0;
  ContentsRead = 0;
  scan.Workers = std::max(scan.Workers, 1);
  std::vector<std::unique_ptr<TContentComparer>> comparers;
  std::vector<TWorker> workers;
  workers.reserve(static_cast<size_t>(scan.Workers));
  workers.emplace_back(Comparer);
  for (int w = 1; w < scan.Workers; ++w)
    workers.emplace_back(*comparers.emplace_back(ExtraComparer()));
  // Each thread keeps the folders it listed (a deque never moves what it holds); the scan's
  // tokens put them in order at the end.
  std::vector<std::deque<TListedRun>> runsOf(workers.size());
  std::atomic<size_t> numbered{0};  // entries made so far, for the status line
  std::vector<std::vector<TFileEntryCompare*>> pointersOf(workers.size());
  auto compare = [&](TListedRun& run, int w) {
    std::vector<TFileEntryCompare*>& pointers = pointersOf[static_cast<size_t>(w)];
    pointers.clear();
    for (size_t i = 0; i < run.Count; ++i) pointers.push_back(&run.Entries[i]);
    const size_t first = numbered.fetch_add(pointers.size());
    (void)CompareEntries(workers[static_cast<size_t>(w)], pointers.data(), pointers.size(), first);
    run.Compared = true;
  };
  // Until the cache is loaded a lookup would wait for it; the folders listed meanwhile wait
  // instead, and their threads go on listing. The thread that loads the cache compares them.
  std::mutex mutex;
  bool cacheReady = !Cache || Cache->Loaded();  // guarded by `mutex`
  std::vector<TListedRun*> waiting;              // guarded by `mutex`
  CacheLoad = TStatus::Ok();
  // The cache is loaded by the last listing thread after its first folder, while the others
  // go on listing: a thread of its own would be one more than there are processors for, and
  // the scheduler may then leave two threads sharing one processor while another idles.
  const int loader = scan.Workers - 1;
  bool loaderStarted = false;
  scan.OnFolderListed = [&](const std::string& folder, std::vector<TFileType>& files, int w) {
    std::deque<TListedRun>& runs = runsOf[static_cast<size_t>(w)];
    const uint64_t token = static_cast<uint64_t>(w) << 32 | runs.size();
    TListedRun& listed = runs.emplace_back();
    listed.Count = files.size();
    listed.Entries = std::make_unique<TFileEntryCompare[]>(files.size());
    const TSharedFolder shared(folder);
    for (size_t i = 0; i < files.size(); ++i) TakeListedFile(listed.Entries[i], files[i], shared);
    files.clear();
    bool ready;
    {
      std::lock_guard lock(mutex);
      ready = cacheReady;
      if (!ready) waiting.push_back(&listed);
    }
    if (ready) compare(listed, w);
    if (w != loader || loaderStarted || !Cache) return token;
    loaderStarted = true;
    if (!Cache->Loaded()) CacheLoad = Cache->EnsureLoaded();
    std::vector<TListedRun*> waited;
    {
      std::lock_guard lock(mutex);
      cacheReady = true;
      waited.swap(waiting);
    }
    for (TListedRun* run : waited) compare(*run, w);
    return token;
  };
  scan.Scan();
  scan.OnFolderListed = nullptr;
  if (Cache && !Cache->Loaded()) CacheLoad = Cache->EnsureLoaded();

  size_t count = 0;
  for (const std::deque<TListedRun>& runs : runsOf)
    for (const TListedRun& run : runs) count += run.Count;
  entries->Order.reserve(entries->Order.size() + count);
  entries->Blocks.reserve(entries->Blocks.size() + scan.ListedTokens.size());
  // What is still not compared: folders listed before the cache was loaded, when the thread
  // that was to load it listed none.
  for (const uint64_t token : scan.ListedTokens) {
    TListedRun& run = runsOf[token >> 32][token & 0xFFFFFFFFu];
    for (size_t i = 0; i < run.Count; ++i) {
      TFileEntryCompare* entry = &run.Entries[i];
      if (!run.Compared) fileIdxToCompareAr.push_back(entry);
      entries->Order.push_back(entry);
    }
    entries->Blocks.push_back(std::move(run.Entries));
  }
  if (!fileIdxToCompareAr.empty() && !Control.StopRequested()) CompareListed();
}

void TThreadCompareX::CompareOnWorkers(int workers) {
  // The entries come folder by folder; a worker takes a folder's run of them at a time, so
  // that each right folder is still opened once.
  std::vector<size_t> starts;
  for (size_t i = 0; i < fileIdxToCompareAr.size(); ++i)
    if (i == 0 || fileIdxToCompareAr[i]->Path != fileIdxToCompareAr[i - 1]->Path)
      starts.push_back(i);
  starts.push_back(fileIdxToCompareAr.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  auto work = [&](TContentComparer& comparer) {
    TWorker worker{comparer};
    for (size_t k = next++; k + 1 < starts.size() && !stopped; k = next++)
      if (!CompareEntries(worker, fileIdxToCompareAr.data() + starts[k], starts[k + 1] - starts[k],
                          starts[k]))
        stopped = true;
  };
  std::vector<std::unique_ptr<TContentComparer>> comparers;
  std::vector<std::thread> threads;
  for (int w = 1; w < workers; ++w)
    threads.emplace_back(work, std::ref(*comparers.emplace_back(ExtraComparer())));
  work(Comparer);
  for (std::thread& thread : threads) thread.join();
}

bool TThreadCompareX::CompareEntries(TWorker& worker, TFileEntryCompare* const* run, size_t count,
                                     size_t firstNumber) {
  int hits = 0;  // added to CacheHits once, not by every pair: the workers would share its line
  for (size_t begin = 0; begin < count;) {
    // A batch is of one folder's entries, so that its right folder stays open for all of them.
    size_t end = begin + 1;
    while (end < count && end - begin < kBatchSize && run[end]->Path == run[begin]->Path) ++end;
    // The entries begun before a stop are finished (cancelled if their contents were still
    // to be read); the rest keep their status.
    end = begin + LookBeforeContents(worker, run + begin, end - begin, firstNumber + begin);
    for (size_t i = begin; i < end; ++i) {
      TFileEntryCompare* entry = run[i];
      worker.Current = entry;
      worker.CurrentNumber = firstNumber + i + 1;
      const TWorker::TPair& pair = worker.Pairs[i - begin];
      TFileCompareResult result = pair.Known;
      if (pair.FromCache) ++hits;
      if (result == FC_CACHE_MISS && Control.StopRequested()) {
        result = FC_CANCELLED;
      } else if (result == FC_CACHE_MISS) {
        try {
          result = CompareContentsOf(worker, *entry, pair.LeftTime, pair.RightTime);
        } catch (const std::exception&) {
          result = FC_ACCESS_VIOLATION;
        }
      }
      entry->SetStatus(result);
    }
    if (Control.StopRequested()) break;
    begin = end;
  }
  CacheHits += hits;
  return !Control.StopRequested();
}

void TThreadCompareX::ShowComparing(TWorker& worker) {
  worker.Shown = worker.Current;
  fileCurrent = worker.Current;
  // While the folders are still listed, the count is not known yet.
  std::string text = "Comparing file " + IntToStrN(worker.CurrentNumber);
  if (!CountText.empty()) text.append(" of ").append(CountText);
  Control.SetThreadStatusA(text.append(": ").append(worker.Current->FileName));
}

TStatus TThreadCompareX::GetRightFileState(TWorker& worker, const TFileEntryCompare& entry,
                                           const std::string& right, TFileState* state) {
  // The entries come folder by folder: each right folder is opened once, and its files are
  // looked at through it rather than each by its whole path.
  if (entry.Path != worker.RightFolderOf) {
    worker.RightFolderOf = entry.Path;
    worker.RightFolder.reset();
    const std::string folder = right.substr(0, right.size() - entry.FileName.size());
    (void)Platform.OpenFolder(nullptr, folder, folder, &worker.RightFolder);
  }
  if (!worker.RightFolder) return Platform.GetFileState(right, state);
  return Platform.GetFileStateIn(*worker.RightFolder, entry.FileName, state);
}

size_t TThreadCompareX::LookBeforeContents(TWorker& worker, TFileEntryCompare* const* batch,
                                           size_t count, size_t firstNumber) {
  worker.Pairs.assign(count, {});
  worker.Names.clear();
  worker.Asked.clear();
  size_t begun = 0;
  for (; begun < count; ++begun) {
    TFileEntryCompare* entry = batch[begun];
    worker.Current = entry;
    worker.CurrentNumber = firstNumber + begun + 1;
    // A pair the cache answers costs a few microseconds, less than its status line would: the
    // line names every 64th pair of a worker, and every pair whose contents are read.
    // Counted by the worker, not by the run: most runs (a folder's files) are shorter.
    if (worker.Compared++ % 64 == 0) ShowComparing(worker);
    if (Control.StopRequested()) break;
    entry->SetStatus(FC_EMPTY);
    TWorker::TPair& pair = worker.Pairs[begun];
    const size_t named = worker.Names.size();
    try {
      pair.Known = LookAtRightFile(worker, *entry, &pair.RightTime);
      if (pair.Known != FC_CACHE_MISS || !Cache) continue;
      pair.LeftTime = LeftTime(worker, *entry);
      // Both names, end to end with the others asked, for the cache's questions.
      worker.Names.append(worker.Left).append(worker.Right);
      worker.Asked.push_back({begun, worker.Left.size(), worker.Right.size()});
    } catch (const std::exception&) {
      worker.Names.resize(named);  // the names of the pairs asked must stay end to end
      pair.Known = FC_ACCESS_VIOLATION;
    }
  }
  if (worker.Asked.empty()) return begun;
  worker.Questions.clear();
  std::string_view names = worker.Names;
  for (const TWorker::TAsked& asked : worker.Asked) {
    const TWorker::TPair& pair = worker.Pairs[asked.Pair];
    worker.Questions.push_back({names.substr(0, asked.LeftSize),
                                names.substr(asked.LeftSize, asked.RightSize), pair.LeftTime,
                                pair.RightTime});
    names.remove_prefix(asked.LeftSize + asked.RightSize);
  }
  try {
    Cache->CompareManyFromCache(worker.Questions);
  } catch (const std::exception&) {
    return begun;  // unanswered, the pairs are read
  }
  for (size_t k = 0; k < worker.Asked.size(); ++k) {
    TWorker::TPair& pair = worker.Pairs[worker.Asked[k].Pair];
    pair.Known = worker.Questions[k].Answer;
    pair.FromCache = pair.Known != FC_CACHE_MISS;
  }
  return begun;
}

TFileCompareResult TThreadCompareX::LookAtRightFile(TWorker& worker, const TFileEntryCompare& entry,
                                                    TCacheTime* rightTime) {
  std::string& right = worker.Right;
  AssignRightFileName(right, entry, scanned_directory_LEFT, scanned_directory_RIGHT);
  if (right.empty()) return FC_ACCESS_VIOLATION;
  // One look at the right file answers existence, length and time, which is most of the work
  // of a pair the cache knows.
  TFileState state;
  if (!GetRightFileState(worker, entry, right, &state).ok() || state.IsDirectory)
    return FC_RIGHT_MISSING;
  if (state.Size != entry.Size) return FC_SIZE_DIFFERENT;
  *rightTime = state.LastWriteTime;
  return FC_CACHE_MISS;
}

TCacheTime TThreadCompareX::LeftTime(TWorker& worker, const TFileEntryCompare& entry) {
  worker.Left.assign(entry.Path).append(entry.FileName);
  if (UseListedTimes && entry.ListedWriteTime) return entry.ListedWriteTime;
  return TCompareCache::CurrentTime(Platform, worker.Left);
}

TFileCompareResult TThreadCompareX::CompareContentsOf(TWorker& worker,
                                                      const TFileEntryCompare& entry,
                                                      const TCacheTime& leftTime,
                                                      const TCacheTime& rightTime) {
  ++ContentsRead;
  if (worker.Shown != worker.Current) ShowComparing(worker);
  std::string& left = worker.Left;
  std::string& right = worker.Right;
  left.assign(entry.Path).append(entry.FileName);
  AssignRightFileName(right, entry, scanned_directory_LEFT, scanned_directory_RIGHT);
  // Both files are opened through their folders, which are opened once for all their files.
  if (entry.Path != worker.LeftFolderOf) {
    worker.LeftFolderOf = entry.Path;
    worker.LeftFolder.reset();
    (void)Platform.OpenFolder(nullptr, entry.Path, entry.Path, &worker.LeftFolder);
  }
  const bool rightInFolder = worker.RightFolder && worker.RightFolderOf == entry.Path;
  std::string total;
  TComparedStates states;
  TFileCompareResult result = worker.Comparer.CompareContents(
      left, right,
      [&](int64_t done, int64_t size) {
        if (total.empty()) total = Megabytes(size) + " Mb";
        Control.SetThreadStatusB("processed " + Megabytes(done) + " Mb of " + total);
      },
      &states, worker.LeftFolder.get(), rightInFolder ? worker.RightFolder.get() : nullptr);
  if (result == FC_FILE_MISSING)
    result = Platform.FileExists(right) ? FC_ACCESS_VIOLATION : FC_RIGHT_MISSING;
  // An outcome about contents that changed after the times were taken, or while they were
  // read, describes neither version.
  if (Cache && states.Unchanged() && SameTime(leftTime, states.Opened1.LastWriteTime) &&
      SameTime(rightTime, states.Opened2.LastWriteTime))
    Cache->AddCompareCacheLine(left, right, result, leftTime, rightTime);
  return result;
}
bool IsSameLocation(TPlatform& platform, const std::string& a, const std::string& b) {
  TFileState sa, sb;
  return platform.GetFileState(a, &sa).ok() && platform.GetFileState(b, &sb).ok() &&
         sa.Identity == sb.Identity;
}

TStatus DeleteIdenticalLeftFile(TPlatform& platform, TContentComparer& comparer,
                                TCompareCache* cache, TFileEntryCompare& entry,
                                const std::string& leftRoot, const std::string& rightRoot,
                                TDeletedFilesLog* log) {
  if (IsSameLocation(platform, leftRoot, rightRoot)) return TStatus::Error(kSameRootsMessage);
  const std::string left = entry.FullFileName();
  const std::string right = RightFileName(entry, leftRoot, rightRoot);
  if (right.empty()) return TStatus::Error(left + " does not lie under " + leftRoot);
  TFileState leftState, rightState;
  if (TStatus s = platform.GetFileState(right, &rightState); !s.ok())
    return TStatus::Error("right file not found: " + right, s.ErrorNumber());
  if (TStatus s = platform.GetFileState(left, &leftState); !s.ok()) return s;
  if (leftState.Identity == rightState.Identity)
    return TStatus::Error(left + " and " + right + " are the same file");

  const TCacheTime leftTime = leftState.LastWriteTime;
  const TCacheTime rightTime = rightState.LastWriteTime;
  TFileCompareResult verdict =
      cache ? cache->CompareFilesFromCache(left, right, leftTime, rightTime) : FC_CACHE_MISS;
  if (verdict == FC_CACHE_MISS) {
    TComparedStates states;
    verdict = comparer.CompareContents(left, right, {}, &states);
    const bool unchanged = states.Unchanged() && states.Opened1.Identity == leftState.Identity &&
                           states.Opened2.Identity == rightState.Identity &&
                           SameTime(leftTime, states.Opened1.LastWriteTime) &&
                           SameTime(rightTime, states.Opened2.LastWriteTime);
    if (verdict == FC_IDENTICAL && !unchanged)
      return TStatus::Error(left + " or " + right + " changed while compared");
  }
  if (verdict != FC_IDENTICAL)
    return TStatus::Error(left + " is no longer identical to " + right + " (" +
                          (verdict == FC_ACCESS_VIOLATION ? WithReason(CompareStatusToString(verdict), comparer.LastFailure())
                                                          : CompareStatusToString(verdict)) +
                          ")");
  if (TStatus s = DeleteItem(platform, left, TDeletion::Permanently, log); !s.ok()) return s;
  entry.SetStatus(FC_DELETED);
  return TStatus::Ok();
}

}  // namespace tarnfox
