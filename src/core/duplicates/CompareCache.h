// The comparison cache: which pairs of files, at which pair of last-write times, were found
// identical or found to differ in content, so that an unchanged pair is answered without
// reading either file. Two sorted line lists, each mirrored in a file of the settings folder
// ("compare_T_identical.ini", "compare_T_loose.ini"): UTF-8 with a byte-order mark, one line per
// pair, every line ended by CR LF, in list order.
//
// A line is: path 1 "|" time 1 "|" path 2 "|" time 2, each time the file's local last-write
// time as "yyyy-mm-dd hh:nn:ss.zzz". Paths keep their case, because Linux names that differ
// only in case are different files, and the times keep their milliseconds, so that a file
// rewritten within the same second misses. In a path "%", "|", CR and LF are written "%25",
// "%7C", "%0D" and "%0A", so that no file name can pose as another pair or break a line.
// Lines sort by CompareStringCI_101 with the bytes breaking ties, so a lookup is an exact match.
//
// Threads: every operation takes the cache's own lock; lookups may run on a comparison worker
// while another thread adds. Lookups share the lock with each other: comparison workers answered
// by the cache do little else, and would otherwise take turns at it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/duplicates/FileCompare.h"
#include "core/platform/Platform.h"
#include "core/support/DateTime.h"
#include "core/support/ThreadAnnotations.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

inline constexpr const char* kCompareCacheIdenticalName = "compare_T_identical.ini";
inline constexpr const char* kCompareCacheLooseName = "compare_T_loose.ini";

// The last-write time a cache line records for a file; nullopt when it cannot be read, which
// is written as day 0 (1899-12-30 00:00:00.000).
using TCacheTime = std::optional<TFileTime>;

class TCompareCache {
 public:
  // The two files lie in `settingsFolder`.
  TCompareCache(TPlatform& platform, const std::string& settingsFolder);
  TCompareCache(const TCompareCache&) = delete;
  TCompareCache& operator=(const TCompareCache&) = delete;

  // Names the two files in `settingsFolder` and marks the lists not loaded, so that the next use
  // reads them again (what selecting the comparison method does). Lines added since the last
  // save are dropped, but the lists are still written at the end.
  void SelectFolder(const std::string& settingsFolder) EXCLUDES(Mutex);

  // FC_IDENTICAL when the identical list holds the pair in either order, else FC_LOOSE_COPY when
  // the loose list does, else FC_CACHE_MISS. The first form reads both files' current times.
  TFileCompareResult CompareFilesFromCache(const std::string& file1, const std::string& file2)
      EXCLUDES(Mutex);
  TFileCompareResult CompareFilesFromCache(const std::string& file1, const std::string& file2,
                                           const TCacheTime& time1, const TCacheTime& time2)
      EXCLUDES(Mutex);
  // A pair for CompareManyFromCache, and its answer.
  struct TQuestion {
    std::string_view File1, File2;
    TCacheTime Time1, Time2;
    TFileCompareResult Answer = FC_CACHE_MISS;
  };
  // Answers each question as the form above would. Many at once, because an answer waits on
  // memory most of its time (a slot of the table, then the line it points to): each step is
  // taken for all of them, and what the next step reads is fetched meanwhile.
  void CompareManyFromCache(std::span<TQuestion> questions) EXCLUDES(Mutex);
  // Day-count times; one below 100 (not given) is replaced by the file's current time.
  TFileCompareResult CompareFilesFromCache(const std::string& file1, const std::string& file2,
                                           TDateTime time1, TDateTime time2) EXCLUDES(Mutex);

  // Records FC_IDENTICAL or FC_LOOSE_COPY for the pair (every other outcome is ignored). The
  // first form records the files' current times; a caller that compared the contents passes
  // the times it read before comparing, so that a file changed meanwhile is not recorded with
  // an outcome about its old contents.
  void AddCompareCacheLine(const std::string& file1, const std::string& file2,
                           TFileCompareResult outcome) EXCLUDES(Mutex);
  void AddCompareCacheLine(const std::string& file1, const std::string& file2,
                           TFileCompareResult outcome, const TCacheTime& time1,
                           const TCacheTime& time2) EXCLUDES(Mutex);
  // Records lines made by CacheLine, all of one outcome, under one hold of the lock: what a
  // worker that learnt many pairs at once does, so that workers do not queue for the lock.
  void AddCacheLines(TFileCompareResult outcome, std::vector<std::string> lines) EXCLUDES(Mutex);

  // Empties both lists and reads both files into them (a missing file is an empty list). A file
  // that exists but cannot be read fails the load and is never overwritten by this cache.
  TStatus LoadCompareCache() EXCLUDES(Mutex);
  // Loads unless loaded.
  TStatus EnsureLoaded() EXCLUDES(Mutex);
  // Replaces the file of each list that changed since the program started (atomically: the
  // file holds its old or its new lines, never a part).
  TStatus SaveCompareCache() EXCLUDES(Mutex);
  // Deletes both files, empties both lists, forgets the changes and the load, then shows
  // "Cache cleared".
  void ClearCompareCache(IUserInterface& ui) EXCLUDES(Mutex);

  // Whether the lists are loaded; never waits, not even for a load under way.
  bool Loaded() const;
  int IdenticalCount() const EXCLUDES(Mutex);
  int LooseCount() const EXCLUDES(Mutex);
  std::string IdenticalPath() const EXCLUDES(Mutex);
  std::string LoosePath() const EXCLUDES(Mutex);

  // The current last-write time of a file (links followed); nullopt when it cannot be read.
  static TCacheTime CurrentTime(TPlatform& platform, const std::string& file);
  // The line of the pair (file1 first).
  static std::string CacheLine(std::string_view file1, const TCacheTime& time1,
                               std::string_view file2, const TCacheTime& time2);
  // The half of a line that names one file and its time: a line is two of these joined by "|".
  static std::string CachePart(std::string_view file, const TCacheTime& time);

  // Calls `onPair` with the two halves (as CachePart gives them) of every line of the list of
  // FC_IDENTICAL or of FC_LOOSE_COPY, loading the lists first unless loaded. Holds the cache's
  // lock meanwhile: `onPair` must not call the cache.
  void ForEachPair(TFileCompareResult list,
                   const std::function<void(std::string_view, std::string_view)>& onPair)
      EXCLUDES(Mutex);

 private:
  struct TLineLess {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // Which lines a list holds, for asking whether one is there: in the order of TLineLess two
  // lines are equal only when their bytes are, and hashing a line is cheaper than the
  // comparisons of a search down the sorted list, whose lines share long folder names. An open
  // table of positions in the list, each beside the upper half of its line's hash, so that a
  // probe reads a line only when the hashes agree and a line costs no allocation of its own.
  class TLineSet {
   public:
    bool Contains(std::string_view line, const std::vector<std::string_view>& lines) const;
    // Whether each of `queries` is there, as Contains would say, into `found`; `hashes` are
    // the queries' LineHash.
    void ContainsMany(std::span<const std::string_view> queries, std::span<const uint64_t> hashes,
                      const std::vector<std::string_view>& lines, bool* found) const;
    // Adds lines[position] unless an equal line is there.
    void Insert(uint32_t position, const std::vector<std::string_view>& lines);
    void Reserve(size_t count, const std::vector<std::string_view>& lines);
    void Clear();

   private:
    std::vector<uint64_t> Slots;  // 0: free; else the hash's upper half and position + 1
    size_t Used = 0;
    const uint64_t* Find(std::string_view line, uint64_t hash,
                         const std::vector<std::string_view>& lines) const;
  };
  struct TList {
    std::string Path;
    // The file's text as read, which the lines read from it point into; never changed after.
    std::string Text;
    // The lines read from the file, in order, then the lines added since, in the order they
    // were added: an addition costs no search down the sorted lines, whose comparisons ignoring
    // case are slow, and they are put in order once, when the file is written.
    std::vector<std::string_view> Lines;
    std::deque<std::string> AddedText;  // what the added lines point into; never moves a line
    size_t InOrder = 0;  // the lines before this one came from the file, which may be unsorted
    TLineSet Index;
    bool Contains(std::string_view line) const { return Index.Contains(line, Lines); }
    void Add(std::string line);
    void Clear();
    // Every line in order, each added line after the lines equal to it that were there before.
    std::vector<std::string_view> Sorted() const;
    bool Changed = false;
    bool Unreadable = false;  // the file exists but could not be read: never replace it
  };

  TStatus LoadLocked() REQUIRES(Mutex);
  void LoadUnlessLoaded() EXCLUDES(Mutex);
  TStatus LoadList(TList& list) REQUIRES(Mutex);
  TStatus SaveList(TList& list) REQUIRES(Mutex);
  TFileCompareResult Lookup(std::string_view file1, std::string_view time1,
                            std::string_view file2, std::string_view time2) EXCLUDES(Mutex);
  // Lookup's answer for a pair whose line in the order given (`line12`) is not in the
  // identical list.
  TFileCompareResult LookupNotIdentical(std::string_view line12, std::string_view file1,
                                        std::string_view time1, std::string_view file2,
                                        std::string_view time2) REQUIRES_SHARED(Mutex);

  TPlatform& Platform;
  mutable TSharedMutex Mutex;
  TList Identical GUARDED_BY(Mutex);
  TList Loose GUARDED_BY(Mutex);
  bool IsLoaded GUARDED_BY(Mutex) = false;
  std::atomic<bool> Ready{false};  // IsLoaded, for a look without the lock
};

}  // namespace tarnfox
