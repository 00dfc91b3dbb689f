// Times the statistics views against the scan they follow: scans FOLDER, then times one full
// (final) pass of the tree size view, one incremental pass with nothing changed, one folder
// statistics rebuild at the deepest level threshold and one file statistics filter with the
// default 5 MB bound.
//
//   build/bench/gui_statistics_passes FOLDER
#include <QApplication>
#include <chrono>
#include <cstdio>

#include "core/model/Core.h"
#include "core/model/ScanJob.h"
#include "core/stats/FileStatistics.h"
#include "core/stats/FolderStatistics.h"
#include "gui/stats/TreeSizeView.h"

namespace {
// Wall time in seconds since start, on the steady clock.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_statistics_passes FOLDER\n");
    return 2;
  }
  // Only falls back to offscreen when no platform was chosen, so the benchmark runs without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tarnfox::TPlatform& platform = tarnfox::TPlatform::Default();
  tarnfox::TRecordingUserInterface ui;
  const std::string folder = "/tmp/tarnfox-stats-bench/";
  platform.CreateDirectories(folder);
  tarnfox::TTarnfoxCore core(platform, ui, folder, folder);

  auto start = std::chrono::steady_clock::now();
  // The scan's wall time is the reference for every share printed at the end.
  tarnfox::RunScanJob(core, argv[1], {}, 20);
  const double scan = Seconds(start);
  (void)platform.DeleteFile(core.CurrentSnapshotFile);

  tarnfox::TFormDirectoryAnalysisTreeSize treeSize(core);
  // The tree lock is held from here to the end of main, so every timed pass reads the scanned tree
  // under it.
  std::lock_guard lock(core.Tree.TreeLock);
  start = std::chrono::steady_clock::now();
  // The final full pass runs first. The pass with false then follows with nothing changed in
  // between, so it measures the cost of an incremental pass that has no work to do.
  treeSize.DirectoryAnalysis_ProcessIncremental(true);
  const double finalPass = Seconds(start);
  start = std::chrono::steady_clock::now();
  treeSize.DirectoryAnalysis_ProcessIncremental(false);
  const double unchangedPass = Seconds(start);

  tarnfox::TFolderStatistics folders;
  start = std::chrono::steady_clock::now();
  // 1000 is the deepest level threshold, and the sort is included in the rebuild's time.
  folders.Rebuild(core.Tree, 1000);
  folders.SortOrDefault();
  const double rebuild = Seconds(start);

  tarnfox::TFileStatistics files;
  start = std::chrono::steady_clock::now();
  (void)files.FilterFiles(core.Tree, tarnfox::TFileFilter{});
  const double filter = Seconds(start);

  // Each time is given as a percentage of the scan: for example, 0.02 s against a 4 s scan gives
  // 0.5 %.
  auto share = [scan](double s) { return 100 * s / scan; };
  std::printf("scan %.3f s\n"
              "  unchanged incremental pass %.4f s = %.2f %% of the scan (target < 1 %%)\n"
              "  full final pass            %.4f s = %.2f %% (target < 5 %%)\n"
              "  folder statistics rebuild  %.4f s = %.2f %% (target < 5 %%), %zu rows\n"
              "  file statistics filter     %.4f s = %.2f %% (target < 5 %%)\n",
              scan, unchangedPass, share(unchangedPass), finalPass, share(finalPass), rebuild,
              share(rebuild), folders.Rows.size(), filter, share(filter));
  // The targets are only printed, not checked, so the exit code is always 0.
  return 0;
}
