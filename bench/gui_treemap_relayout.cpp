// Times the treemap against the scan it shows: scans FOLDER (as the unattended run does),
// loads the snapshot that scan wrote, then times one full relayout with drawing (sort, size
// pass, pixel pass and renderer at zoom 1 on a 1600 x 1000 picture) and one zoom step.
//
//   build/bench/gui_treemap_relayout FOLDER
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>

#include "core/model/Core.h"
#include "core/model/ScanJob.h"
#include "core/treemap/TreemapLayout.h"
#include "gui/treemap/TreemapCanvas.h"

namespace {
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
// Processor time of this thread: steadier than the wall clock on a machine shared with builds.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_treemap_relayout FOLDER\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tarnfox::TPlatform& platform = tarnfox::TPlatform::Default();
  tarnfox::TRecordingUserInterface ui;
  const std::string folder = "/tmp/tarnfox-relayout-bench/";
  platform.CreateDirectories(folder);

  tarnfox::TTarnfoxCore scan(platform, ui, folder, folder);
  auto start = std::chrono::steady_clock::now();
  tarnfox::RunScanJob(scan, argv[1], {}, 20);
  const double scanSeconds = Seconds(start);
  const std::string snapshot = scan.CurrentSnapshotFile;

  tarnfox::TTarnfoxCore core(platform, ui, folder, folder);
  tarnfox::RunScanJob(core, snapshot, {}, 20);
  (void)platform.DeleteFile(snapshot);

  tarnfox::TTreemapLayout layout(core.Tree, ui);
  tarnfox::TTreemapCanvas canvas(core, layout);
  canvas.resize(1600, 1000);
  canvas.Bitmap() = QImage(1600, 1000, QImage::Format_RGB32);
  layout.UpdateGraphFor = [&](tarnfox::TDiskTreeMapEntry* e, bool highlight, bool acquire) {
    canvas.DiskTreeMap_UpdateGraphFor(e, highlight, acquire);
  };
  layout.W = 1600;
  layout.H = 1000;
  start = std::chrono::steady_clock::now();
  double cpu = CpuSeconds();
  layout.DiskTreeMap_CalculateGraph(true);
  const double relayoutSeconds = Seconds(start);
  const double relayoutCpuSeconds = CpuSeconds() - cpu;
  const double sizePassSeconds = layout.LayoutSeconds;
  // The drawing alone, for orientation: the root and everything visible, once more.
  start = std::chrono::steady_clock::now();
  canvas.DiskTreeMap_UpdateGraphFor(core.Tree.Root(), false, true);
  const double drawSeconds = Seconds(start);
  // The size pass over the whole tree, sorted by now, best of five: steadier on a busy machine.
  double sizePassBest = 1e9;
  for (int i = 0; i < 5; ++i) {
    layout.DiskTreeMap_CalculateLayout();
    sizePassBest = std::min(sizePassBest, layout.LayoutSeconds);
  }
  // A relayout once the children are sorted, as after a batch of changes: best of five.
  double relayoutAgainBest = 1e9;
  for (int i = 0; i < 5; ++i) {
    cpu = CpuSeconds();
    layout.DiskTreeMap_CalculateGraph(false);
    relayoutAgainBest = std::min(relayoutAgainBest, CpuSeconds() - cpu);
  }
  start = std::chrono::steady_clock::now();
  layout.bTreeMap_ZoomInOutClick(true);
  const double zoomSeconds = Seconds(start);

  std::printf("entries %d; scan %.3f s; full relayout and draw %.3f s (%.1f %% of the scan, target 3 %%; "
              "of which size pass %.3f s, drawing %.3f s); zoom step %.4f s (%.2f %% of the scan, target 1 %%); whole-tree size pass, best of 5: %.3f s; "
              "processor time of the full relayout %.3f s, of a relayout of the sorted tree "
              "(best of 5) %.3f s (%.1f %% of the scan's wall time)\n",
              core.Tree.TreeMapEntries.Count(), scanSeconds, relayoutSeconds,
              100 * relayoutSeconds / scanSeconds, sizePassSeconds, drawSeconds, zoomSeconds,
              100 * zoomSeconds / scanSeconds, sizePassBest, relayoutCpuSeconds, relayoutAgainBest,
              100 * relayoutAgainBest / scanSeconds);
  return 0;
}
