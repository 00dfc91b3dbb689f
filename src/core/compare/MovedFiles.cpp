#include "core/compare/MovedFiles.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace tarnfox {

namespace {

constexpr size_t kUnpaired = SIZE_MAX;

// Added files [First, End) of one size group, by index into the group.
struct TCandidateRun {
  size_t First = 0, End = 0;
};
// Same time, an hour later, an hour earlier: the order in which candidates are tried.
using TCandidateRuns = std::array<TCandidateRun, 3>;

// The smallest index at or after i that is still open, over 0 .. n-1 (n when none is).
// Closed indices point past themselves; path halving keeps the walks short.
class TOpenIndices {
 public:
  explicit TOpenIndices(size_t n) : Next(n + 1) { std::iota(Next.begin(), Next.end(), 0); }
  size_t Find(size_t i) {
    while (Next[i] != i) {
      Next[i] = Next[Next[i]];
      i = Next[i];
    }
    return i;
  }
  void Close(size_t i) {
    Next[i] = i + 1;
    Closed.push_back(i);
  }
  // Only closed entries ever point elsewhere, so reopening them restores the start.
  void ReopenAll() {
    for (size_t i : Closed) Next[i] = i;
    Closed.clear();
  }

 private:
  std::vector<size_t> Next;
  std::vector<size_t> Closed;
};

// A maximum matching between deleted and added files of one size where each deleted file's
// partners form a few runs of the added files. Greedy choices first, then Kuhn's augmenting
// paths for the deleted files left over. A search that fails keeps its visited marks for the
// next one (nothing it saw can lead to a free file until the matching changes), and the
// runs let each search visit an added file at most once, so identical files by the thousand
// stay cheap.
class TRunMatching {
 public:
  TRunMatching(std::vector<TCandidateRuns> candidates, size_t addedCount)
      : Candidates(std::move(candidates)),
        PartnerOfDeleted(Candidates.size(), kUnpaired),
        PartnerOfAdded(addedCount, kUnpaired),
        Unvisited(addedCount) {}

  // For each deleted file its added partner, or kUnpaired.
  std::vector<size_t> Solve() {
    TakeFirstFreeCandidates();
    for (size_t d = 0; d < Candidates.size(); ++d) {
      if (PartnerOfDeleted[d] == kUnpaired && Augment(d)) Unvisited.ReopenAll();
    }
    return PartnerOfDeleted;
  }

 private:
  void Pair(size_t d, size_t a) {
    PartnerOfDeleted[d] = a;
    PartnerOfAdded[a] = d;
  }

  void TakeFirstFreeCandidates() {
    TOpenIndices free(PartnerOfAdded.size());
    for (size_t d = 0; d < Candidates.size(); ++d) {
      for (const TCandidateRun& run : Candidates[d]) {
        const size_t a = free.Find(run.First);
        if (a >= run.End) continue;
        Pair(d, a);
        free.Close(a);
        break;
      }
    }
  }

  // Depth-first search for an alternating path from the unpaired deleted file `start` to a
  // free added file; on success every file along it changes partner.
  bool Augment(size_t start) {
    struct TStep {
      size_t Deleted;
      size_t Run = 0;
      size_t ReachedVia = kUnpaired;  // the added file whose partner this is
    };
    std::vector<TStep> path{{start}};
    while (!path.empty()) {
      TStep& step = path.back();
      if (step.Run == std::tuple_size_v<TCandidateRuns>) {
        path.pop_back();
        continue;
      }
      const TCandidateRun& run = Candidates[step.Deleted][step.Run];
      const size_t a = Unvisited.Find(run.First);
      if (a >= run.End) {
        ++step.Run;
        continue;
      }
      Unvisited.Close(a);
      if (PartnerOfAdded[a] == kUnpaired) {
        for (size_t k = 0; k < path.size(); ++k)
          Pair(path[k].Deleted, k + 1 < path.size() ? path[k + 1].ReachedVia : a);
        return true;
      }
      path.push_back({PartnerOfAdded[a], 0, a});
    }
    return false;
  }

  const std::vector<TCandidateRuns> Candidates;
  std::vector<size_t> PartnerOfDeleted;
  std::vector<size_t> PartnerOfAdded;
  TOpenIndices Unvisited;
};

// Indices of the stamps by size and then time, both descending; ties keep their order.
std::vector<size_t> OrderBySizeAndTime(const std::vector<TFileStamp>& stamps) {
  std::vector<size_t> order(stamps.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (stamps[a].Size != stamps[b].Size) return stamps[a].Size > stamps[b].Size;
    return stamps[a].Time > stamps[b].Time;
  });
  return order;
}

// One size's files on both sides, each latest first, as indices into the stamps.
struct TSizeGroup {
  std::vector<size_t> Deleted, Added;
};

// The runs of `added` (latest first) whose time, in seconds after `deletedTime`, lies in each
// window of the tolerance: [-1, 1], (3599, 3601) and (-3601, -3599).
TCandidateRuns CandidatesOf(TDateTime deletedTime, const std::vector<size_t>& added,
                            const std::vector<TFileStamp>& addedStamps) {
  const auto secondsAfter = [&](size_t a) { return SecondDiff(addedStamps[a].Time, deletedTime); };
  // Differences fall along `added`, so each bound splits it in two.
  const auto firstAtOrBelow = [&](float bound) {
    return static_cast<size_t>(
        std::partition_point(added.begin(), added.end(),
                             [&](size_t a) { return secondsAfter(a) > bound; }) -
        added.begin());
  };
  const auto firstBelow = [&](float bound) {
    return static_cast<size_t>(
        std::partition_point(added.begin(), added.end(),
                             [&](size_t a) { return secondsAfter(a) >= bound; }) -
        added.begin());
  };
  return {{{firstAtOrBelow(1.0f), firstBelow(-1.0f)},
           {firstBelow(3601.0f), firstAtOrBelow(3599.0f)},
           {firstBelow(-3599.0f), firstAtOrBelow(-3601.0f)}}};
}

std::vector<TSizeGroup> GroupsOfEqualSize(const std::vector<TFileStamp>& deleted,
                                          const std::vector<TFileStamp>& added) {
  const std::vector<size_t> gone = OrderBySizeAndTime(deleted);
  const std::vector<size_t> came = OrderBySizeAndTime(added);
  std::vector<TSizeGroup> groups;
  size_t g = 0, c = 0;
  while (g < gone.size() && c < came.size()) {
    const int64_t goneSize = deleted[gone[g]].Size, cameSize = added[came[c]].Size;
    if (goneSize != cameSize) {
      (goneSize > cameSize ? g : c)++;
      continue;
    }
    TSizeGroup& group = groups.emplace_back();
    for (; g < gone.size() && deleted[gone[g]].Size == goneSize; ++g)
      group.Deleted.push_back(gone[g]);
    for (; c < came.size() && added[came[c]].Size == goneSize; ++c) group.Added.push_back(came[c]);
  }
  return groups;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> PairMovedFiles(const std::vector<TFileStamp>& deleted,
                                                      const std::vector<TFileStamp>& added) {
  std::vector<std::pair<size_t, size_t>> pairs;
  for (const TSizeGroup& group : GroupsOfEqualSize(deleted, added)) {
    std::vector<TCandidateRuns> candidates;
    candidates.reserve(group.Deleted.size());
    for (size_t d : group.Deleted)
      candidates.push_back(CandidatesOf(deleted[d].Time, group.Added, added));
    const std::vector<size_t> partners =
        TRunMatching(std::move(candidates), group.Added.size()).Solve();
    for (size_t i = 0; i < partners.size(); ++i) {
      if (partners[i] != kUnpaired) pairs.emplace_back(group.Deleted[i], group.Added[partners[i]]);
    }
  }
  return pairs;
}

}  // namespace tarnfox
