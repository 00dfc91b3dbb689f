// The folder comparison: for every file listed under a left folder, whether the file at the
// same relative path under a right folder exists and has the same contents. One-sided: the
// right folder is never listed, so files only on the right are not reported. Dates play no
// part; existence, length and bytes do. The cache of duplicates/CompareCache.h answers pairs
// compared before, unchanged since.
//
// Also the checks that "Delete identical (left directory)" makes before it deletes anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/compare/FileListScanner.h"
#include "core/duplicates/CompareCache.h"
#include "core/duplicates/FileCompare.h"
#include "core/model/ScanControl.h"
#include "core/platform/Platform.h"
#include "core/support/Lists.h"

namespace tarnfox {

class TDeletedFilesLog;

// A folder's name, shared by the records of the files in it: a folder of thousands of files
// holds its name once, and two records of one folder tell so by an address.
class TSharedFolder {
 public:
  TSharedFolder() = default;
  // Conversions both ways, so that a record's folder reads as the text it is.
  TSharedFolder(std::string path) : Text(std::make_shared<const std::string>(std::move(path))) {}

  const std::string& str() const { return Text ? *Text : Empty(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  size_t size() const { return str().size(); }

  friend bool operator==(const TSharedFolder& a, const TSharedFolder& b) {
    return a.Text == b.Text || a.str() == b.str();
  }
  friend bool operator==(const TSharedFolder& a, const std::string& b) { return a.str() == b; }

 private:
  static const std::string& Empty();
  std::shared_ptr<const std::string> Text;
};

// One listed left file. The comparison worker writes CompareStatus while the view paints from
// it, so it is one atomic byte.
class TFileEntryCompare {
 public:
  std::string FileName;
  TSharedFolder Path;  // the left folder that holds it, with a trailing "/"
  int64_t Size = 0;  // length at scan time
  std::atomic<uint8_t> CompareStatus{FC_EMPTY};
  TDateTime DateM = 0;  // last-write time at scan time (local)
  // The last-write time the listing gave, when it is the time of the file's contents (not of
  // a link to it); TThreadCompareX::UseListedTimes decides whether the comparison trusts it.
  TCacheTime ListedWriteTime;
  void* Checksum = nullptr;  // not used by the folder comparison
  bool Processed = false;    // not used by the folder comparison

  TFileCompareResult Status() const {
    return static_cast<TFileCompareResult>(CompareStatus.load(std::memory_order_relaxed));
  }
  void SetStatus(TFileCompareResult status) {
    CompareStatus.store(status, std::memory_order_relaxed);
  }
  std::string FullFileName() const { return Path.str() + FileName; }
};

// The records of a TThreadCompareX::ListAndCompare run, in the scanner's order. The records
// of one folder are made together, in one block.
class TComparedEntries {
 public:
  TFileEntryCompare* const* begin() const { return Order.data(); }
  TFileEntryCompare* const* end() const { return Order.data() + Order.size(); }

 private:
  friend class TThreadCompareX;
  std::vector<std::unique_ptr<TFileEntryCompare[]>> Blocks;
  std::vector<TFileEntryCompare*> Order;
};

// One record per scanned file, in scan order, each FC_EMPTY. The files' names are moved into
// the records, and the records of a folder share its name (the files come folder by folder).
void AppendCompareEntries(TObjectListX<TFileType>& files,
                          TObjectListX<TFileEntryCompare>* entries);

// The entry's path below the left root ("sub/name"); empty when its folder is not under it.
std::string RelativeFileName(const TFileEntryCompare& entry, const std::string& leftRoot);
// Appends that path to `out`, without copying a piece on the way (every compared pair and every
// printed line passes here); false, appending nothing, when the folder is not under the root.
bool AppendRelativeFileName(std::string& out, const TFileEntryCompare& entry,
                            std::string_view leftRoot);
// The folder part of that path ("sub/", or empty for a file right under the root); none when
// the folder is not under the root.
std::optional<std::string_view> RelativeFolderOf(const TFileEntryCompare& entry,
                                                 std::string_view leftRoot);
// The file at the same relative path under the right root; empty when the entry's folder is not
// under the left root.
std::string RightFileName(const TFileEntryCompare& entry, const std::string& leftRoot,
                          const std::string& rightRoot);

// The comparison worker. Owner protocol: load the cache (so that lines recorded by this run
// join the stored ones), Init, run Execute on a TJobRunner over `control` and poll it, showing
// the control's status lines A ("Comparing file 3 of 1,200: name") and B ("processed 12 Mb of
// 40 Mb") and repainting from the entries. After a cancel, the entries begun by then (a batch
// is begun at a time) end FC_CANCELLED unless their outcome was known without reading their
// contents; the rest keep their status.
class TThreadCompareX {
 public:
  // `cache` may be null: every pair is then read.
  TThreadCompareX(TPlatform& platform, TScanControl& control, TContentComparer& comparer,
                  TCompareCache* cache)
      : Platform(platform), Control(control), Comparer(comparer), Cache(cache) {}

  void Init(std::vector<TFileEntryCompare*> AfileIdxToCompareAr,
            const std::string& Ascanned_directory_LEFT,
            const std::string& Ascanned_directory_RIGHT);
  void Execute();

  // Lists and compares at once (the command line): `scan`, set up for the left folder, lists
  // it on its Workers threads, and each folder's files are compared on the thread that listed
  // them, as soon as they are listed, instead of after the whole listing. `entries` receives
  // a record per kept file, each with its outcome. The listed times are used, as
  // UseListedTimes has it (and it is left on). Unless it is loaded already, the cache is
  // loaded by the last listing thread, after its first folder, and CacheLoad tells how that
  // went; that thread then compares the folders listed meanwhile (after the listing when it
  // listed none). The scan's callbacks are dropped, and its OnFolderListed is taken for the
  // run.
  void ListAndCompare(TScan& scan, const std::string& leftRoot, const std::string& rightRoot,
                      TComparedEntries* entries);

  std::vector<TFileEntryCompare*> fileIdxToCompareAr;  // not owned, in order
  std::string scanned_directory_LEFT;
  std::string scanned_directory_RIGHT;
  std::atomic<TFileEntryCompare*> fileCurrent{nullptr};

  // The left file's time for the cache is the one its listing gave, instead of being looked up
  // again: for a run that lists and compares at once (the command line). A view that lists
  // first and compares whenever the user asks leaves it off, so that a file changed in between
  // is not answered from the cache.
  bool UseListedTimes = false;

  // How many threads compare pairs. Each takes the next left folder's entries; the outcomes
  // are the same as from one. Every platform call of a comparison must then be safe from
  // several threads at once.
  int Workers = 1;

  // What loading the cache in ListAndCompare gave.
  TStatus CacheLoad;

  // How many pairs were answered by the cache and how many were read; read after the join.
  std::atomic<int> CacheHits{0};
  std::atomic<int> ContentsRead{0};

 private:
  // What one worker keeps from one entry to the next.
  struct TWorker {
    explicit TWorker(TContentComparer& comparer) : Comparer(comparer) {}
    TContentComparer& Comparer;
    // The right folder of the left folder RightFolderOf, open while its entries are compared.
    TSharedFolder RightFolderOf;
    std::unique_ptr<TOpenFolder> RightFolder;
    // The left folder LeftFolderOf, open while its files are read.
    TSharedFolder LeftFolderOf;
    std::unique_ptr<TOpenFolder> LeftFolder;
    // The names of the pair being compared, kept from one pair to the next for their memory.
    std::string Left, Right;
    // What is known of each pair of the batch under way before its contents are read.
    struct TPair {
      // The outcome, or FC_CACHE_MISS while the contents must decide it.
      TFileCompareResult Known = FC_CACHE_MISS;
      bool FromCache = false;
      TCacheTime LeftTime, RightTime;
    };
    std::vector<TPair> Pairs;
    // The pairs of the batch that the cache is asked about, and their names end to end.
    struct TAsked {
      size_t Pair, LeftSize, RightSize;
    };
    std::vector<TAsked> Asked;
    std::string Names;
    std::vector<TCompareCache::TQuestion> Questions;
    // The entry being compared, its number for the status line (from 1), and the last
    // entry the status line named.
    TFileEntryCompare* Current = nullptr;
    size_t CurrentNumber = 0;
    const TFileEntryCompare* Shown = nullptr;
    size_t Compared = 0;  // entries begun by this worker
  };
  struct TListedRun;
  // Compares the `count` entries of `run`, numbered from firstNumber + 1; false when stopped.
  bool CompareEntries(TWorker& worker, TFileEntryCompare* const* run, size_t count,
                      size_t firstNumber);
  // A comparer for a worker besides the first, which uses Comparer.
  std::unique_ptr<TContentComparer> ExtraComparer();
  // Compares fileIdxToCompareAr, on Workers threads.
  void CompareListed();
  void CompareOnWorkers(int workers);
  // Names the worker's current entry in status line A.
  void ShowComparing(TWorker& worker);
  // The pairs of a compared run are taken a batch at a time (at most kBatchSize, all of one
  // folder): first everything that is learnt without reading contents, the cache's answers
  // included, and then each outcome in order.
  static constexpr size_t kBatchSize = 64;
  // Begins the entries of the batch in order, numbered from firstNumber + 1, until a stop is
  // requested, and fills worker.Pairs for them; how many were begun.
  size_t LookBeforeContents(TWorker& worker, TFileEntryCompare* const* batch, size_t count,
                            size_t firstNumber);
  // The outcome that the right file alone decides (missing, another length), else
  // FC_CACHE_MISS with its time; worker.Right is then its name.
  TFileCompareResult LookAtRightFile(TWorker& worker, const TFileEntryCompare& entry,
                                     TCacheTime* rightTime);
  TStatus GetRightFileState(TWorker& worker, const TFileEntryCompare& entry,
                            const std::string& right, TFileState* state);
  // The left file's time for the cache; worker.Left is then its name.
  TCacheTime LeftTime(TWorker& worker, const TFileEntryCompare& entry);
  // Reads both files (a pair the cache does not know) and records the outcome in the cache.
  TFileCompareResult CompareContentsOf(TWorker& worker, const TFileEntryCompare& entry,
                                       const TCacheTime& leftTime, const TCacheTime& rightTime);

  TPlatform& Platform;
  TScanControl& Control;
  TContentComparer& Comparer;
  TCompareCache* Cache;
  std::string CountText;  // of the entries, for the status line
};

// Whether two paths name the same folder (or file), by identity rather than by text: a link,
// a bind mount or another spelling of the same path counts as the same. False when either
// cannot be reached.
bool IsSameLocation(TPlatform& platform, const std::string& a, const std::string& b);

// The error of deleting from a left folder that is the right folder.
inline constexpr const char* kSameRootsMessage =
    "Right directory = Source directory. Cannot delete files ";

// Deletes the entry's left file only after confirming, at this moment, that the two roots are
// not the same folder, that the right file exists and is not the left file itself under
// another name, and that the two are still identical: a cache hit with both files' current
// times, or else a fresh comparison of the contents (during which neither may change). On
// success the entry becomes FC_DELETED. Otherwise nothing is deleted and the status says why.
// The deletion is permanent and written to `log` (when given) first.
TStatus DeleteIdenticalLeftFile(TPlatform& platform, TContentComparer& comparer,
                                TCompareCache* cache, TFileEntryCompare& entry,
                                const std::string& leftRoot, const std::string& rightRoot,
                                TDeletedFilesLog* log = nullptr);

}  // namespace tarnfox
