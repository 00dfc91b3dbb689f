// switch_size_mode SOURCE [ROUNDS]: scans a folder (or loads a snapshot) the way the program
// does, then switches the tree between apparent size and disk usage, and turns "count hard
// links once" off and on, ROUNDS times each (default 5). Prints the median wall time of each
// kind of switch next to the scan's own, and the entries and folder records switched.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/Core.h"
#include "core/model/ScanJob.h"
#include "core/model/SizeMode.h"
#include "core/support/UserInterface.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double TimeSwitch(tarnfox::TTreeModel& tree, const tarnfox::TSizeMode& mode) {
  std::lock_guard lock(tree.TreeLock);
  const auto start = Clock::now();
  tarnfox::ApplySizeMode(tree, mode);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s SOURCE [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::error_code error;
  const std::string source = std::filesystem::absolute(argv[1], error).string();
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;

  tarnfox::TRecordingUserInterface ui;
  tarnfox::TTarnfoxCore core(tarnfox::TPlatform::Default(), ui, "/tmp/", "/tmp/");
  const auto start = Clock::now();
  const tarnfox::TScanJobResult result = tarnfox::RunScanJob(core, source, {}, 1);
  const double scan = std::chrono::duration<double>(Clock::now() - start).count();
  if (!result.Started || !result.LoadError.empty()) {
    std::fprintf(stderr, "switch_size_mode: %s could not be read\n", source.c_str());
    return 1;
  }
  if (result.FolderScan && !core.CurrentSnapshotFile.empty())
    std::filesystem::remove(core.CurrentSnapshotFile, error);

  tarnfox::TTreeModel& tree = core.Tree;
  std::vector<double> toDisk, toApparent, linksOff, linksOn;
  for (int i = 0; i < rounds; ++i) {
    toDisk.push_back(TimeSwitch(tree, {true, true}));
    toApparent.push_back(TimeSwitch(tree, {false, true}));
    linksOff.push_back(TimeSwitch(tree, {false, false}));
    linksOn.push_back(TimeSwitch(tree, {false, true}));
  }
  std::printf("%s %d entries, %d folder records in %.3f s\n", result.FolderScan ? "scanned" : "loaded",
              static_cast<int>(tree.TreeMapEntries.Count()),
              static_cast<int>(tree.DirectoryEntries.Count()), scan);
  std::printf("median of %d: to disk usage %.3f s, to apparent %.3f s, hard links counted "
              "every time %.3f s, once %.3f s\n",
              rounds, Median(toDisk), Median(toApparent), Median(linksOff), Median(linksOn));
  std::printf("sizeof(TDiskTreeMapEntry) = %zu bytes, wide differences kept aside: %zu\n",
              sizeof(tarnfox::TDiskTreeMapEntry), tree.TreeMapEntries.WideSizeDeltas.size());
  return 0;
}
