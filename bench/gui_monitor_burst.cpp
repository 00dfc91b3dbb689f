// Times live change monitoring against a burst: scans FOLDER from the main window (offscreen)
// with "Monitor changes (experimental)" checked, then another thread writes 10,000 files of
// 1 KB in 100 new folders inside it while the window's event loop runs. Prints how long after
// the last file the tree held all of them, the longest gap between two ticks of a 10 ms timer
// on the window's thread during the burst, and the monitor's folder index per folder. The
// burst's folder is removed again at the end (and before, when an earlier run left it).
//
//   build/bench/gui_monitor_burst FOLDER
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/MainWindow.h"
#include "core/model/Core.h"
#include "gui/treemap/DiskTreeMapView.h"
#include "gui/treemap/TreemapMonitor.h"

namespace {

// The burst adds 100 × 100 files of 1024 bytes, which is 10,240,000 bytes; the loop below waits
// for the root's total to grow by exactly that much.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int64_t kFileBytes = 1024;

using Clock = std::chrono::steady_clock;

// Wall time in fractional milliseconds on the steady clock, so clock adjustments do not distort
// the gaps and delays measured below.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs on the writer thread while the window's event loop keeps running. It creates the burst
// folder, then folders d0 to d99, each holding files f0 to f99 filled with 1024 'b' bytes.
void WriteBurst(const std::string& burst) {
  const std::string bytes(kFileBytes, 'b');
  std::filesystem::create_directory(burst);
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = burst + "/d" + std::to_string(f);
    std::filesystem::create_directory(folder);
    for (int i = 0; i < kFilesPerFolder; ++i)
      std::ofstream(folder + "/f" + std::to_string(i), std::ios::binary) << bytes;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_monitor_burst FOLDER\n");
    return 2;
  }
  // The offscreen platform is set only when the caller has not chosen one. It has to be set before
  // the QApplication is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tarnfox::TPlatform& platform = tarnfox::TPlatform::Default();
  const std::string settings = "/tmp/tarnfox-gui-bench/";
  platform.CreateDirectories(settings);
  const std::string root = std::filesystem::path(argv[1]).lexically_normal().string();
  const std::string burst = root + "/tarnfox-monitor-burst";
  // A burst folder left by an earlier run is removed before the scan. Otherwise the scanned total
  // would already include it, and the expected total would never be reached.
  std::filesystem::remove_all(burst);

  tarnfox::TMainWindowOptions options;
  options.AppSettingsPath = settings;
  options.PerUserTempFolder = settings;
  options.Arguments = {"keepdesigntab"};
  tarnfox::TFormMain window(platform, options);
  window.resize(1600, 1000);
  window.show();
  QApplication::processEvents();
  tarnfox::TFormDiskTreeMap* view = window.DiskTreeMap();
  // Monitoring is switched on before the scan is started from the view, and the scan time covers
  // the whole bStartTreemapClick call.
  view->cbMonitorChanges->setChecked(true);
  view->edTreemapDirectory->setText(QString::fromStdString(root));
  auto start = Clock::now();
  view->bStartTreemapClick();
  const double scanMs = MillisecondsSince(start);
  start = Clock::now();
  // The writer thread starts only after WaitUntilWatching returns, so watchMs is the time spent
  // setting up the watches, kept apart from the scan time.
  view->Monitor->WaitUntilWatching();
  const double watchMs = MillisecondsSince(start);

  tarnfox::TTreeModel& tree = window.Core().Tree;
  int64_t before;
  {
    // The root total is read under TreeLock, the same lock the wait loop takes before each of its
    // checks.
    std::lock_guard lock(tree.TreeLock);
    before = tree.Root()->SizeTotal;
  }
  // The expected total is the total before the burst plus 10,240,000 bytes.
  const int64_t expected = before + int64_t{kFolders} * kFilesPerFolder * kFileBytes;

  double longestGapMs = 0;
  Clock::time_point lastTick = Clock::now();
  QTimer ticks;
  // The timer fires on the window's thread. Each tick records the time since the previous tick, so
  // a blocked event loop shows up as one long gap, not as missed ticks.
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, MillisecondsSince(lastTick));
    lastTick = Clock::now();
  });
  ticks.start(10);

  // The relayouts the monitor asks for, timed.
  int relayouts = 0;
  double longestRelayoutMs = 0;
  // The monitor's own Relayout is kept and wrapped, so every relayout it asks for still runs but
  // is counted and timed. LongestApplyMs is reset so that it covers only the burst.
  std::function<void()> relayout = view->Monitor->Relayout;
  view->Monitor->LongestApplyMs = 0;
  view->Monitor->Relayout = [&] {
    const auto t = Clock::now();
    relayout();
    ++relayouts;
    longestRelayoutMs = std::max(longestRelayoutMs, MillisecondsSince(t));
  };

  // lastFile is written before the atomic store to written, and it is read only after written is
  // seen as true. This ordering makes the plain time point safe to read on this thread.
  std::atomic<bool> written{false};
  Clock::time_point lastFile;
  std::thread writer([&] {
    WriteBurst(burst);
    lastFile = Clock::now();
    written = true;
  });
  const auto burstStart = Clock::now();
  double caughtUpMs = -1;
  // The loop runs for at most 60 s, handling events for up to 5 ms per pass. The tree is checked
  // only after the writer has finished, and it counts as caught up only when the total equals the
  // expected total exactly.
  while (MillisecondsSince(burstStart) < 60000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!written) continue;
    std::lock_guard lock(tree.TreeLock);
    if (tree.Root()->SizeTotal == expected) {
      caughtUpMs = MillisecondsSince(lastFile);
      break;
    }
  }
  writer.join();
  // Measured from just after the writer thread was started to the moment its last file was
  // written.
  const double burstMs = std::chrono::duration<double, std::milli>(lastFile - burstStart).count();
  ticks.stop();

  std::printf("scan %.0f ms; watching %d folders took %.0f ms more\n", scanMs,
              view->Monitor->WatchCount(), watchMs);
  std::printf(
      "burst of %d files in %d folders written in %.0f ms; the tree held them all %.0f ms "
      "after the last (target <= 2000)\n",
      kFolders * kFilesPerFolder, kFolders, burstMs, caughtUpMs);
  std::printf(
      "longest gap between 10 ms ticks of the window during the burst: %.0f ms (target "
      "<= 150)\n",
      longestGapMs);
  std::printf("%d relayouts meanwhile, the longest %.0f ms\n", relayouts, longestRelayoutMs);
  std::printf("longest application of one batch: %.0f ms\n", view->Monitor->LongestApplyMs);
  // The count is raised to at least 1, so that no folders being indexed does not divide by zero.
  const double folders = static_cast<double>(std::max<size_t>(1, view->Monitor->IndexedFolders()));
  std::printf(
      "per folder: %.1f bytes of folder index and %.1f bytes of watch records (%zu "
      "folders; target <= 64 together)\n",
      static_cast<double>(view->Monitor->IndexBytes()) / folders,
      static_cast<double>(view->Monitor->WatchBytes()) / folders, view->Monitor->IndexedFolders());
  // LayoutSeconds holds seconds and is printed here in milliseconds.
  std::printf("size pass of the last relayout: %.0f ms\n", view->Layout->LayoutSeconds * 1000);
  // Monitoring is switched off before the burst folder is removed.
  view->cbMonitorChanges->setChecked(false);
  std::filesystem::remove_all(burst);
  // The exit code is 1 only when the tree did not reach the expected total within 60 s.
  return caughtUpMs < 0 ? 1 : 0;
}
