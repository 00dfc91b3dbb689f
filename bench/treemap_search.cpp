// Times the treemap's name search against the scan that built the tree: scans FOLDER (as the
// unattended run does), then searches it for each WORD, best of three runs each, and prints the
// hits and the time as a share of the scan. The default words match about 1 % of the entries of
// the meta tree. For orientation it also times the same search done the slow way, building each
// entry's full path as a string.
//
//   build/bench/treemap_search FOLDER [WORD ...]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/model/Core.h"
#include "core/model/ScanJob.h"
#include "core/support/Text.h"
#include "core/treemap/TreemapSearch.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Work>
double BestOfThree(Work work) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, Seconds(start));
  }
  return best;
}

// Every entry's full path as a new string, matched with the plain IsMatch.
int32_t SlowSearch(tarnfox::TTreeModel& tree, const std::string& text) {
  const tarnfox::TMatchTerms terms =
      tarnfox::PrepareMatchTerms(tarnfox::SplitFilterWords(text));
  int32_t hits = 0;
  for (int32_t i = 0; i < tree.TreeMapEntries.Count(); ++i) {
    const tarnfox::TDiskTreeMapEntry* e = tree.TreeMapEntries[i];
    if (!e) continue;
    if (tarnfox::IsMatch(terms, e->GetNodeFullPath(tree.PathSeparator) + " " + e->Name())) ++hits;
  }
  return hits;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: treemap_search FOLDER [WORD ...]\n");
    return 2;
  }
  std::vector<std::string> words(argv + 2, argv + argc);
  if (words.empty()) words = {"sm\xC3\xB6rg\xC3\xA5sbord", "_42"};
  tarnfox::TPlatform& platform = tarnfox::TPlatform::Default();
  tarnfox::TRecordingUserInterface ui;
  const std::string folder = "/tmp/tarnfox-search-bench/";
  platform.CreateDirectories(folder);
  tarnfox::TTarnfoxCore core(platform, ui, folder, folder);
  const auto start = std::chrono::steady_clock::now();
  tarnfox::RunScanJob(core, argv[1], {}, 20);
  const double scanSeconds = Seconds(start);
  (void)platform.DeleteFile(core.CurrentSnapshotFile);
  const int32_t entries = core.Tree.TreeMapEntries.Count();
  std::printf("entries %d; scan %.3f s\n", entries, scanSeconds);

  tarnfox::TTreemapSearch search;
  std::lock_guard lock(core.Tree.TreeLock);
  for (const std::string& word : words) {
    int32_t hits = 0;
    const double seconds = BestOfThree([&] { hits = search.Run(core.Tree, word); });
    int32_t slowHits = 0;
    const double slowSeconds = BestOfThree([&] { slowHits = SlowSearch(core.Tree, word); });
    std::printf("\"%s\": %d hits (%.2f %% of the entries); search %.3f s = %.2f %% of the scan "
                "(target 5 %%); building every path: %.3f s (%d hits)\n",
                word.c_str(), hits, 100.0 * hits / entries, seconds, 100 * seconds / scanSeconds,
                slowSeconds, slowHits);
  }
  return 0;
}
