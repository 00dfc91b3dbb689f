#include "core/duplicates/DuplicateFinder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "core/compare/FileListScanner.h"
#include "core/support/Compare.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

// Up to this many distinct contents in one size, every two of them are recorded as differing, so
// that a rerun over the unchanged size reads nothing: pairs that differ do not chain as identical
// ones do, and nothing less than every pair shows that no two contents are equal. Beyond it the
// pairs are neither recorded nor looked up, since their number grows with the square of the
// count: 20 contents make at most 190 lines, 9.5 per content. A tree of 20,000 files of 1 KiB to
// 64 MiB has sizes of up to 20 distinct contents (7,135 pairs in all above 8 of them); a tree of
// a million files of 16 B to 4 KiB has 825 sizes of 21 to 32 files, whose 290,000 pairs would
// grow the cache fourfold and the search's memory with it, while such files cost little to read.
constexpr size_t kMostContentsRecordedApart = 20;

// Union-find over the candidates of one size; a set's root is its lowest index.
struct TJoined {
  std::vector<int> Parent;
  explicit TJoined(size_t n) : Parent(n) { std::iota(Parent.begin(), Parent.end(), 0); }
  int Root(int i) {
    while (Parent[static_cast<size_t>(i)] != i) {
      Parent[static_cast<size_t>(i)] = Parent[static_cast<size_t>(Parent[static_cast<size_t>(i)])];
      i = Parent[static_cast<size_t>(i)];
    }
    return i;
  }
  void Join(int a, int b) {
    a = Root(a);
    b = Root(b);
    if (a == b) return;
    Parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
  }
};

}  // namespace

// What the comparison cache knows, indexed once per search by the halves of its lines: lists
// ordered by the halves' hashes, whose text is copied once into a few large blocks. Ordering
// and searching compare numbers; a half's text is compared only where the hashes agree. The
// halves of one tree share long folder names, and ordering them as text would compare those
// over and over. A cache of tens of thousands of lines otherwise costs a good part of a search
// that the cache answers.
struct TDuplicateFinder::TCacheIndex {
  struct TEdge {  // a line of the identical list, from one half to the other
    uint64_t Hash;  // of From
    std::string_view From, To;
    bool operator<(const TEdge& other) const { return Hash < other.Hash; }
  };
  struct TApart {  // a line of the loose list, its halves in the order of their hashes
    uint64_t Low, High;
    std::string_view First, Second;
    bool operator<(const TApart& other) const {
      return Low != other.Low ? Low < other.Low : High < other.High;
    }
  };
  std::vector<TEdge> Identical;  // each line twice, both ways round
  std::vector<TApart> Loose;     // each line once

  static uint64_t HashOf(std::string_view part) { return std::hash<std::string_view>{}(part); }

  void Build(TCompareCache& cache) {
    cache.ForEachPair(FC_IDENTICAL, [&](std::string_view a, std::string_view b) {
      a = Keep(a);
      b = Keep(b);
      Identical.push_back({HashOf(a), a, b});
      Identical.push_back({HashOf(b), b, a});
    });
    cache.ForEachPair(FC_LOOSE_COPY, [&](std::string_view a, std::string_view b) {
      Loose.push_back(Apart(Keep(a), HashOf(a), Keep(b), HashOf(b)));
    });
    std::sort(Identical.begin(), Identical.end());
    std::sort(Loose.begin(), Loose.end());
  }
  bool Empty() const { return Identical.empty() && Loose.empty(); }
  // Calls `onPartner` with every half recorded identical to `part`, whose hash is `hash`.
  template <class F>
  void ForEachIdentical(std::string_view part, uint64_t hash, F onPartner) const {
    auto at = std::lower_bound(Identical.begin(), Identical.end(), TEdge{hash, {}, {}});
    for (; at != Identical.end() && at->Hash == hash; ++at)
      if (at->From == part) onPartner(at->To);
  }
  bool KnownLoose(std::string_view a, uint64_t hashA, std::string_view b, uint64_t hashB) const {
    const TApart key = Apart(a, hashA, b, hashB);
    for (auto at = std::lower_bound(Loose.begin(), Loose.end(), key);
         at != Loose.end() && at->Low == key.Low && at->High == key.High; ++at)
      if ((at->First == a && at->Second == b) || (at->First == b && at->Second == a)) return true;
    return false;
  }

 private:
  std::vector<std::unique_ptr<char[]>> Blocks;
  char* Free = nullptr;  // the unused end of the last block
  size_t Left = 0;

  static TApart Apart(std::string_view a, uint64_t hashA, std::string_view b, uint64_t hashB) {
    if (hashB < hashA) {
      std::swap(a, b);
      std::swap(hashA, hashB);
    }
    return {hashA, hashB, a, b};
  }

  std::string_view Keep(std::string_view text) {
    if (text.size() > Left) {
      Left = std::max(size_t{1} << 20, text.size());
      Blocks.push_back(std::make_unique_for_overwrite<char[]>(Left));
      Free = Blocks.back().get();
    }
    char* const at = Free;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    Free += text.size();
    Left -= text.size();
    return {at, text.size()};
  }
};

TDuplicateFinder::TDuplicateFinder(TPlatform& platform, TScanControl& control, IUserInterface& ui,
                                   TCompareCache* cache)
    : Platform(platform), Control(control), UI(ui), Cache(cache), Classes(platform, control) {}

void TDuplicateFinder::ClearResults() {
  ListingFresh = false;
  duplicateFilesLVItems.clear();
  LvItems.clear();
  DuplicateFiles.clear();
  SummaryCaption.clear();
  ProcessedFromCache = 0;
  ProcessedFromDisk = 0;
  BytesRead = 0;
}

void TDuplicateFinder::SortBySize() {
  // DuplicateFilesLV_SortBySize's order, with each folder compared once: the folders are
  // ranked first (a million files lie in far fewer folders), so that sorting the files
  // compares numbers where it would compare paths component by component.
  // Entries come folder by folder, so an entry's folder is mostly the one before it.
  std::unordered_map<std::string_view, uint32_t> folderIndex;
  std::vector<std::string_view> folders;
  std::vector<uint32_t> folderOf(duplicateFilesLVItems.size());
  for (size_t i = 0; i < duplicateFilesLVItems.size(); ++i) {
    const std::string_view path = duplicateFilesLVItems[i]->Path;
    if (i > 0 && path == folders[folderOf[i - 1]]) {
      folderOf[i] = folderOf[i - 1];
      continue;
    }
    const auto [at, added] = folderIndex.emplace(path, static_cast<uint32_t>(folders.size()));
    if (added) folders.push_back(path);
    folderOf[i] = at->second;
  }
  std::vector<size_t> order(folders.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (int c = CompareDirectories101_with_CompareText(folders[a], folders[b]); c != 0)
      return c < 0;
    return CompareNamesCIThenBytes(folders[a], folders[b]) < 0;
  });
  // Per folder: its rank among folders that differ ignoring case, and among all.
  std::vector<std::pair<int, int>> rank(folders.size());
  int caseless = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && CompareDirectories101_with_CompareText(folders[order[k - 1]], folders[order[k]]))
      ++caseless;
    rank[order[k]] = {caseless, static_cast<int>(k)};
  }
  // The size sits beside the ranks: most comparisons end at the size or the folder without
  // reaching into the entry, which in a million is seldom in the processor's cache.
  struct TKeyed {
    TFileEntryDuplicates* Entry;
    int64_t Size;
    std::pair<int, int> Folder;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(duplicateFilesLVItems.size());
  for (size_t i = 0; i < duplicateFilesLVItems.size(); ++i) {
    TFileEntryDuplicates* e = duplicateFilesLVItems[i];
    keyed.push_back({e, e->Size, rank[folderOf[i]]});
  }
  auto less = [](const TKeyed& x, const TKeyed& y) {
    if (x.Size != y.Size) return x.Size > y.Size;
    if (x.Folder.first != y.Folder.first) return x.Folder.first < y.Folder.first;
    const TFileEntryDuplicates& a = *x.Entry;
    const TFileEntryDuplicates& b = *y.Entry;
    if (int c = CompareStringCI_101(a.FileName, b.FileName); c != 0) return c < 0;
    if (x.Folder.second != y.Folder.second) return x.Folder.second < y.Folder.second;
    if (int c = CompareNamesCIThenBytes(a.FileName, b.FileName); c != 0) return c < 0;
    // A file collected twice (its folder given twice): the order it was collected in, as a
    // stable sort would keep it.
    return x.Entry < y.Entry;
  };
  // The order is total, so an unstable sort gives the stable order without a stable sort's
  // buffers (a million entries are a large part of a search's memory). A long list is sorted in
  // halves on two threads and merged straight into the rows.
  if (Workers < 2 || keyed.size() < 65536) {
    std::sort(keyed.begin(), keyed.end(), less);
    for (size_t i = 0; i < keyed.size(); ++i) duplicateFilesLVItems[i] = keyed[i].Entry;
    return;
  }
  const auto middle = keyed.begin() + static_cast<ptrdiff_t>(keyed.size() / 2);
  std::thread firstHalf([&] { std::sort(keyed.begin(), middle, less); });
  std::sort(middle, keyed.end(), less);
  firstHalf.join();
  auto a = keyed.begin(), b = middle;
  for (TFileEntryDuplicates*& row : duplicateFilesLVItems) {
    const bool fromB = a == middle || (b != keyed.end() && less(*b, *a));
    row = (fromB ? b++ : a++)->Entry;
  }
}

bool TDuplicateFinder::CollectFiles(const TDuplicateCollectOptions& options) {
  ClearResults();
  flagScanSubdirectories = options.Recursive;
  Control.CancelRequested = false;
  Control.PauseRequested = false;
  Control.SetThreadStatusA("Preparing results");
  bool collected = true;
  if (options.LoadFromCache) {
    const std::string path = FileListCachePath(SettingsFolder, SessionText);
    if (SettingsFolder.empty() || !Platform.FileExists(path)) {
      UI.ShowMessage("Cache file does not exist: " + path);
      collected = false;
    } else if (TStatus s = LoadFilesList(); !s.ok()) {
      UI.ShowMessage(s.Message());
    }
  } else {
    Control.SetThreadStatusA("Working...");
    std::vector<std::unique_ptr<TObjectListX<TFileType>>> scanned;
    const bool eachAsItStands = !options.Folders.empty();
    const std::vector<std::string> lists =
        eachAsItStands ? options.Folders : std::vector<std::string>{options.PathList};
    for (const std::string& folders : lists) {
      TThreadScanX scan(Platform, Control);
      scan.Init(folders, options.Recursive, nullptr, options.Include, options.Exclude,
                options.MinSize, options.MaxSize);
      scan.SetOneFolder(eachAsItStands);
      scan.SetWorkers(Workers);
      scan.Execute();
      if (Control.StopRequested()) break;
      scanned.push_back(std::move(scan.tempFilesAr));
    }
    if (Control.StopRequested()) {
      collected = false;
    } else {
      size_t total = 0;
      for (const auto& list : scanned) total += list ? static_cast<size_t>(list->Count()) : 0;
      DuplicateFiles.reserve(total);
      for (const auto& list : scanned) {
        if (!list) continue;
        // From the end, each listed file freed as soon as its entry is filled: a million files
        // are never held twice.
        const size_t firstOfList = DuplicateFiles.size();
        DuplicateFiles.resize(firstOfList + static_cast<size_t>(list->Count()));
        for (int i = list->Count() - 1; i >= 0; --i) {
          TFileType& file = *(*list)[i];
          TFileEntryDuplicates& entry = DuplicateFiles[firstOfList + static_cast<size_t>(i)];
          entry.FileName = std::move(file.FileName);
          entry.Path = std::move(file.Path);
          entry.Size = file.Size;
          entry.DateM = file.DateM;
          entry.ListedIdentity = file.Identity;
          entry.ListedTime = file.LastWriteTime;
          list->Delete(i);
        }
      }
      if (!SettingsFolder.empty())
        if (TStatus s = SaveFilesList(); !s.ok()) UI.AddErrorLine(s.Message());
      ListingFresh = true;
    }
  }
  for (TFileEntryDuplicates& entry : DuplicateFiles) duplicateFilesLVItems.push_back(&entry);
  SortBySize();
  Control.SetThreadStatusA("");
  return collected;
}

bool TDuplicateFinder::FindDuplicates() {
  if (Cache) {
    Control.SetThreadStatusA("Loading cache stats (1)...");
    if (TStatus s = Cache->EnsureLoaded(); !s.ok()) UI.AddErrorLine(s.Message());
  }
  ProcessedFromCache = 0;
  ProcessedFromDisk = 0;
  BytesRead = 0;
  Control.CancelRequested = false;
  Control.PauseRequested = false;
  if (duplicateFilesLVItems.empty()) return true;
  LvItems.clear();
  for (TFileEntryDuplicates* e : duplicateFilesLVItems) {
    e->Processed = false;
    e->DuplicateGroupId = 0;
    e->Checksum.clear();
  }
  GroupCounter = kFirstDuplicateGroupId - 1;
  UniqueFiles = UniqueSize = TotalSize = 0;
  SummaryCaption.clear();
  UI.PopupMsg("Thorough comparison started");
  Control.SetThreadStatusA("Processing");

  // Files change: what the listing saw stands in for asking again only right after it.
  const bool useListing = ListingFresh;
  ListingFresh = false;
  TCacheIndex index;
  if (Cache) index.Build(*Cache);
  const bool cancelled = !FindInSizes(index, useListing);
  SummaryCaption = DuplicatesSummary(static_cast<int64_t>(LvItems.size()) - UniqueFiles, TotalSize,
                                     UniqueFiles, UniqueSize);
  Control.SetThreadStatusA("");
  if (cancelled) return false;
  if (!SettingsFolder.empty())
    if (TStatus s = SaveResults(); !s.ok()) UI.AddErrorLine(s.Message());
  return true;
}

// The groups of one size, held until every size before it has put its groups into the rows.
struct TDuplicateFinder::TSizeGroups {
  std::vector<TFoundGroup> Groups;
  bool Ready = false;
  bool Finished = false;  // not cancelled
};

std::vector<std::string_view> TDuplicateFinder::FoldersOfFiles() const {
  // The entries lie folder by folder: each run of one folder gives it once.
  std::vector<std::string_view> folders;
  for (const TFileEntryDuplicates& e : DuplicateFiles)
    if (folders.empty() || folders.back() != e.Path) folders.push_back(e.Path);
  return folders;
}

bool TDuplicateFinder::FindInSizes(const TCacheIndex& index, bool useListing) {
  const size_t n = duplicateFilesLVItems.size();
  std::vector<size_t> starts;  // of each size's run of entries, then n
  for (size_t i = 0; i < n; ++i)
    if (i == 0 || duplicateFilesLVItems[i]->Size != duplicateFilesLVItems[i - 1]->Size)
      starts.push_back(i);
  starts.push_back(n);
  const size_t sizes = starts.size() - 1;

  // Half of the descriptors (when there are enough) hold folders open for the openings.
  const TFolderShortcuts shortcuts(Platform, FoldersOfFiles(),
                                   Classes.MaxOpenFiles >= 4 * kLeastDescriptorsPerWorker
                                       ? std::min(kMostFoldersHeld, Classes.MaxOpenFiles / 2)
                                       : 0);
  const int descriptors = Classes.MaxOpenFiles - static_cast<int>(shortcuts.HeldCount());
  // Every worker reads with its own classifier, within its share of the descriptors and of the
  // memory; a budget too small to share is not shared.
  const int workers =
      std::clamp(Workers, 1, std::max(1, descriptors / kLeastDescriptorsPerWorker));
  std::vector<std::unique_ptr<TContentClasses>> own;
  std::vector<TContentClasses*> classifiers;
  for (int w = 0; w < workers; ++w) {
    own.push_back(std::make_unique<TContentClasses>(Platform, Control));
    own.back()->MaxOpenFiles = descriptors / workers;
    own.back()->MemoryBudget = Classes.MemoryBudget / static_cast<size_t>(workers);
    own.back()->Shortcuts = &shortcuts;
    classifiers.push_back(own.back().get());
  }
  for (TContentClasses* classes : classifiers) {
    classes->OnProgress = [this, last = classes->BytesRead](int64_t bytes) mutable {
      BytesRead += bytes - last;
      last = bytes;
    };
  }

  std::vector<TSizeGroups> found(sizes);
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex rowsMutex;
  size_t placed = 0;  // sizes whose groups are in the rows, in order
  auto work = [&](TContentClasses& classes) {
    for (;;) {
      const size_t k = next++;
      if (k >= sizes || stop) return;
      const size_t first = starts[k], end = starts[k + 1];
      Control.SetThreadStatusA("Processing file " + std::to_string(first + 1) + " of " +
                               std::to_string(n));
      std::vector<TFoundGroup> groups;
      bool finished = !Control.WaitWhilePaused();
      // A file alone in its size has no copy: nothing to look at.
      if (finished && end - first >= 2 && duplicateFilesLVItems[first]->Size != 0)
        finished = FindInBucket(first, end, index, useListing, classes, &groups);
      if (!finished) stop = true;
      std::lock_guard<std::mutex> lock(rowsMutex);
      found[k] = {std::move(groups), true, finished};
      // Groups are numbered and placed in the order of their sizes, whichever worker ends first.
      while (placed < sizes && found[placed].Ready && found[placed].Finished) {
        for (const TFoundGroup& group : found[placed].Groups)
          AddGroupRows(group.Members, group.SizesNow);
        found[placed] = {};
        ++placed;
        if (OnProgress) OnProgress(static_cast<int>(starts[placed]), static_cast<int>(n));
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t w = 1; w < classifiers.size(); ++w)
    threads.emplace_back([&work, classes = classifiers[w]] { work(*classes); });
  work(*classifiers[0]);
  for (std::thread& thread : threads) thread.join();
  for (TContentClasses* classes : classifiers) classes->OnProgress = nullptr;
  for (const auto& classes : own) Classes.BytesRead += classes->BytesRead;
  return placed == sizes;
}

bool TDuplicateFinder::FindInBucket(size_t first, size_t end, const TCacheIndex& index,
                                    bool useListing, TContentClasses& classes,
                                    std::vector<TFoundGroup>* found) {
  const int64_t size = duplicateFilesLVItems[first]->Size;
  // The candidates: the files of this size as they are now, each file once.
  struct TCandidate {
    size_t Position;  // in duplicateFilesLVItems
    std::string Name;
    TFileState State;
    std::string Part;  // the cache's half line for this file and time
    uint64_t PartHash = 0;
  };
  auto knownLoose = [](const TCacheIndex& index, const TCandidate& a, const TCandidate& b) {
    return index.KnownLoose(a.Part, a.PartHash, b.Part, b.PartHash);
  };
  std::vector<TCandidate> candidates;
  candidates.reserve(end - first);
  // The names' memory is kept from one size to the next on this thread: a search names a
  // million files, and making and freeing a string for each is a good part of its work. A
  // thread keeps at most kMostSpareNames of them, however many files the largest size has.
  constexpr size_t kMostSpareNames = 16384;
  thread_local std::vector<std::string> spareNames;
  struct TNamesBack {
    std::vector<TCandidate>& From;
    ~TNamesBack() {
      for (TCandidate& c : From)
        if (c.Name.capacity() > 15 && spareNames.size() < kMostSpareNames)
          spareNames.push_back(std::move(c.Name));
    }
  } namesBack{candidates};
  for (size_t i = first; i < end; ++i) {
    const TFileEntryDuplicates& e = *duplicateFilesLVItems[i];
    TCandidate c{i, {}, {}, {}};
    if (!spareNames.empty()) {
      c.Name = std::move(spareNames.back());
      spareNames.pop_back();
    }
    e.AssignFullFileName(c.Name);
    if (useListing && e.ListedIdentity.Inode != 0) {
      // A link listed as itself no longer matches once opened, and so is never grouped.
      c.State = {e.ListedIdentity, true, false, e.Size, e.ListedTime};
    } else if (!Platform.GetFileState(c.Name, &c.State).ok()) {
      continue;
    }
    if (!c.State.IsRegularFile || c.State.Size != size) continue;
    candidates.push_back(std::move(c));
  }
  // A file named twice (a hard link, a folder listed twice) takes part under its first name.
  if (candidates.size() >= 2) {
    std::vector<std::pair<TFileIdentity, size_t>> byIdentity;
    for (size_t k = 0; k < candidates.size(); ++k)
      byIdentity.emplace_back(candidates[k].State.Identity, k);
    std::sort(byIdentity.begin(), byIdentity.end(), [](const auto& a, const auto& b) {
      return std::tie(a.first.Device, a.first.Inode, a.second) <
             std::tie(b.first.Device, b.first.Inode, b.second);
    });
    std::vector<bool> again(candidates.size(), false);
    for (size_t k = 1; k < byIdentity.size(); ++k)
      if (byIdentity[k].first == byIdentity[k - 1].first) again[byIdentity[k].second] = true;
    size_t kept = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
      if (again[k]) continue;
      if (kept != k) candidates[kept] = std::move(candidates[k]);
      ++kept;
    }
    candidates.resize(kept);
  }
  if (candidates.size() < 2) return true;
  const size_t count = candidates.size();

  // What the cache knows: sets of files known identical, and whether every two sets are known
  // to differ.
  TJoined joined(count);
  bool cacheAnswers = false;
  const bool cacheKnowsSome = Cache && !index.Empty();
  if (cacheKnowsSome) {
    std::unordered_map<std::string_view, int> byPart;
    for (size_t c = 0; c < count; ++c) {
      TCandidate& cand = candidates[c];
      cand.Part = TCompareCache::CachePart(cand.Name, cand.State.LastWriteTime);
      cand.PartHash = TCacheIndex::HashOf(cand.Part);
      byPart.emplace(cand.Part, static_cast<int>(c));
    }
    if (!index.Identical.empty()) {
      for (size_t c = 0; c < count; ++c) {
        index.ForEachIdentical(candidates[c].Part, candidates[c].PartHash, [&](std::string_view partner) {
          if (const auto p = byPart.find(partner); p != byPart.end())
            joined.Join(static_cast<int>(c), p->second);
        });
      }
    }
  }
  std::vector<int> roots;
  for (size_t c = 0; c < count; ++c)
    if (joined.Root(static_cast<int>(c)) == static_cast<int>(c)) roots.push_back(static_cast<int>(c));
  if (roots.size() == 1) {
    cacheAnswers = true;
  } else if (cacheKnowsSome && roots.size() <= kMostContentsRecordedApart &&
             !index.Loose.empty()) {
    cacheAnswers = true;
    for (size_t a = 0; a < roots.size() && cacheAnswers; ++a)
      for (size_t b = a + 1; b < roots.size() && cacheAnswers; ++b)
        cacheAnswers = knownLoose(index, candidates[static_cast<size_t>(roots[a])],
                                  candidates[static_cast<size_t>(roots[b])]);
  }

  // Sets of roots with equal contents; a root that could not be read leaves its set.
  std::vector<std::vector<int>> rootClasses;
  std::vector<bool> unreadable(count, false);
  if (!cacheAnswers) {
    // The names are lent to the classifier and taken back, not copied.
    std::vector<TContentClasses::TFile> files;
    files.reserve(roots.size());
    for (const int r : roots) {
      TCandidate& root = candidates[static_cast<size_t>(r)];
      files.push_back({std::move(root.Name), root.State});
    }
    std::vector<std::vector<int>> sameContents;
    const bool classified = classes.Classify(files, size, &sameContents);
    for (size_t k = 0; k < roots.size(); ++k)
      candidates[static_cast<size_t>(roots[k])].Name = std::move(files[k].Path);
    if (!classified) return false;
    for (const int f : classes.Unreadable()) unreadable[static_cast<size_t>(roots[static_cast<size_t>(f)])] = true;
    std::vector<bool> inClass(roots.size(), false);
    for (std::vector<int>& cls : sameContents) {
      for (int& f : cls) {
        inClass[static_cast<size_t>(f)] = true;
        f = roots[static_cast<size_t>(f)];
      }
      rootClasses.push_back(cls);
    }
    // Learnt from the disk: each class's later roots equal its first; and, while there are few,
    // every two distinct contents differ.
    std::vector<int> contents;  // the first root of each content read
    for (size_t f = 0; f < roots.size(); ++f) {
      const int r = roots[f];
      if (unreadable[static_cast<size_t>(r)]) continue;
      if (!inClass[f]) contents.push_back(r);
    }
    for (const std::vector<int>& cls : rootClasses) contents.push_back(cls.front());
    std::sort(contents.begin(), contents.end());
    if (Cache) {
      // A line is the halves of its two files joined by "|": each half is made once, however
      // many lines it is in.
      auto part = [&](int c) -> const std::string& {
        TCandidate& cand = candidates[static_cast<size_t>(c)];
        if (cand.Part.empty()) {
          cand.Part = TCompareCache::CachePart(cand.Name, cand.State.LastWriteTime);
          cand.PartHash = TCacheIndex::HashOf(cand.Part);
        }
        return cand.Part;
      };
      auto line = [&](int first, int second) {
        const std::string &a = part(first), &b = part(second);
        std::string joined;
        joined.reserve(a.size() + 1 + b.size());
        joined.append(a).append(1, '|').append(b);
        return joined;
      };
      std::vector<std::string> same, apart;
      for (const std::vector<int>& cls : rootClasses)
        for (size_t k = 1; k < cls.size(); ++k) same.push_back(line(cls[k], cls[0]));
      if (contents.size() <= kMostContentsRecordedApart)
        for (size_t a = 0; a < contents.size(); ++a)
          for (size_t b = a + 1; b < contents.size(); ++b)
            if (!cacheKnowsSome || !knownLoose(index, candidates[static_cast<size_t>(contents[a])],
                                               candidates[static_cast<size_t>(contents[b])]))
              apart.push_back(line(contents[b], contents[a]));
      Cache->AddCacheLines(FC_IDENTICAL, std::move(same));
      Cache->AddCacheLines(FC_LOOSE_COPY, std::move(apart));
    }
    ProcessedFromDisk += classes.ReadCount();
    ProcessedFromCache += static_cast<int64_t>(count - roots.size());
  } else {
    ProcessedFromCache += static_cast<int64_t>(count);
  }

  // Each group: the cache's sets of the roots found equal, or a cache set on its own.
  std::vector<int> classOfRoot(count, -1);
  for (size_t k = 0; k < rootClasses.size(); ++k)
    for (const int r : rootClasses[k]) classOfRoot[static_cast<size_t>(r)] = static_cast<int>(k);
  std::vector<std::vector<int>> groups(rootClasses.size());
  // A cache set outside every class is a group of its own when two or more of its members were
  // readable. Most files of a size are alone in their set: they are counted, not listed.
  auto outsideClasses = [&](int r) {
    return classOfRoot[static_cast<size_t>(r)] < 0 || unreadable[static_cast<size_t>(r)];
  };
  std::vector<int> aloneCount(count, 0), groupOfRoot(count, -1);
  for (size_t c = 0; c < count; ++c)
    if (const int r = joined.Root(static_cast<int>(c)); !unreadable[c] && outsideClasses(r))
      ++aloneCount[static_cast<size_t>(r)];
  for (size_t c = 0; c < count; ++c) {
    if (unreadable[c]) continue;  // its set stands without it
    const auto r = static_cast<size_t>(joined.Root(static_cast<int>(c)));
    if (!outsideClasses(static_cast<int>(r))) {
      groups[static_cast<size_t>(classOfRoot[r])].push_back(static_cast<int>(c));
    } else if (aloneCount[r] >= 2) {
      if (groupOfRoot[r] < 0) {
        groupOfRoot[r] = static_cast<int>(groups.size());
        groups.emplace_back();
      }
      groups[static_cast<size_t>(groupOfRoot[r])].push_back(static_cast<int>(c));
    }
  }
  std::erase_if(groups, [](const std::vector<int>& g) { return g.size() < 2; });
  for (std::vector<int>& g : groups) std::sort(g.begin(), g.end());
  std::sort(groups.begin(), groups.end());

  for (const std::vector<int>& g : groups) {
    TFoundGroup& group = found->emplace_back();
    for (const int c : g) {
      const TCandidate& cand = candidates[static_cast<size_t>(c)];
      group.Members.push_back(duplicateFilesLVItems[cand.Position]);
      group.SizesNow.push_back(cand.State.Size);
    }
  }
  return true;
}

void TDuplicateFinder::AddGroupRows(const std::vector<TFileEntryDuplicates*>& members,
                                    const std::vector<int64_t>& sizesNow) {
  ++GroupCounter;
  const std::string key = GroupKey(*members.front());
  LvItems.push_back(&separator);
  for (size_t k = 0; k < members.size(); ++k) {
    TFileEntryDuplicates* m = members[k];
    m->Processed = true;
    m->DuplicateGroupId = GroupCounter;
    m->Checksum = key;
    LvItems.push_back(m);
    TotalSize += k == 0 ? sizesNow[0] : m->Size;
  }
  ++UniqueFiles;
  UniqueSize += sizesNow[0];
}

int64_t TDuplicateFinder::SizeNow(const TFileEntryDuplicates& entry) {
  TFileState state;
  return Platform.GetFileState(entry.FullFileName(), &state).ok() ? state.Size : 0;
}

void TDuplicateFinder::RebuildView(const std::string& filterText, bool matchFilename,
                                   bool matchParentFolderName) {
  LvItems.clear();
  if (duplicateFilesLVItems.empty()) return;
  for (TFileEntryDuplicates* e : duplicateFilesLVItems) e->Processed = false;
  const TMatchTerms terms = PrepareMatchTerms(SplitFilterWords(filterText));
  auto parentName = [](const TFileEntryDuplicates& e) {
    std::string_view path = e.Path;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return LowerCaseUtf8(slash == std::string_view::npos ? path : path.substr(slash + 1));
  };
  // Only grouped entries take part, in sorted order.
  std::vector<TFileEntryDuplicates*> grouped;
  for (TFileEntryDuplicates* e : duplicateFilesLVItems)
    if (e->DuplicateGroupId != 0 && e->Size != 0) grouped.push_back(e);

  int64_t groups = 0, uniqueSize = 0, totalSize = 0;
  for (size_t i = 0; i < grouped.size(); ++i) {
    TFileEntryDuplicates* a = grouped[i];
    if (a->Processed || !IsMatch(terms, a->FullFileName())) continue;
    std::vector<TFileEntryDuplicates*> rows{a};
    const std::string nameA = LowerCaseUtf8(a->FileName);
    const std::string parentA = matchParentFolderName ? parentName(*a) : std::string();
    for (size_t j = i + 1; j < grouped.size() && grouped[j]->Size == a->Size; ++j) {
      TFileEntryDuplicates* b = grouped[j];
      if (matchFilename && LowerCaseUtf8(b->FileName) != nameA) continue;
      if (matchParentFolderName && parentName(*b) != parentA) continue;
      if (b->Processed || b->Checksum != a->Checksum || !IsMatch(terms, b->FullFileName()))
        continue;
      b->Processed = true;
      rows.push_back(b);
    }
    a->Processed = true;
    // A member left alone shows no group.
    if (rows.size() < 2) continue;
    ++groups;
    LvItems.push_back(&separator);
    for (size_t k = 0; k < rows.size(); ++k) {
      LvItems.push_back(rows[k]);
      const int64_t now = SizeNow(*rows[k]);
      totalSize += now;
      if (k == 0) uniqueSize += now;
    }
  }
  SummaryCaption = DuplicatesSummary(static_cast<int64_t>(LvItems.size()) - groups, totalSize,
                                     groups, uniqueSize);
}

TStatus TDuplicateFinder::SaveFilesList() {
  std::vector<const TFileEntryDuplicates*> entries;
  for (const TFileEntryDuplicates& e : DuplicateFiles) entries.push_back(&e);
  return tarnfox::SaveFilesList(Platform, FileListCachePath(SettingsFolder, SessionText), entries);
}

TStatus TDuplicateFinder::LoadFilesList() {
  TDuplicateEntries loaded;
  const TStatus s =
      tarnfox::LoadFilesList(Platform, UI, FileListCachePath(SettingsFolder, SessionText), &loaded);
  DuplicateFiles = std::move(loaded);
  return s;
}

TStatus TDuplicateFinder::SaveResults() {
  const std::vector<const TFileEntryDuplicates*> sorted(duplicateFilesLVItems.begin(),
                                                        duplicateFilesLVItems.end());
  return tarnfox::SaveResults(Platform, ResultsCachePath(SettingsFolder, SessionText), sorted);
}

TStatus TDuplicateFinder::LoadResults() {
  TDuplicateEntries loaded;
  const TStatus s =
      tarnfox::LoadResults(Platform, UI, ResultsCachePath(SettingsFolder, SessionText), &loaded);
  ClearResults();
  DuplicateFiles = std::move(loaded);
  for (TFileEntryDuplicates& entry : DuplicateFiles) duplicateFilesLVItems.push_back(&entry);
  SortBySize();
  return s;
}

}  // namespace tarnfox
