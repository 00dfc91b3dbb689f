// Scans a folder from the main window (offscreen) and reports how responsive the window
// stayed: the longest gap between two progress ticks (they are due every 100 ms) and the
// longest wait of the GUI thread for the tree lock.
//
//   build/bench/gui_scan_ticks FOLDER
#include <QApplication>
#include <QLineEdit>
#include <chrono>
#include <cstdio>

#include "app/MainWindow.h"
#include "core/model/Folders.h"
#include "gui/treemap/DiskTreeMapView.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_scan_ticks FOLDER\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tarnfox::TPlatform& platform = tarnfox::TPlatform::Default();
  const std::string settings = "/tmp/tarnfox-gui-bench/";
  platform.CreateDirectories(settings);
  tarnfox::TMainWindowOptions options;
  options.AppSettingsPath = settings;
  options.PerUserTempFolder = settings;
  options.Arguments = {"keepdesigntab"};
  tarnfox::TFormMain window(platform, options);
  window.resize(1600, 1000);
  window.show();
  QApplication::processEvents();
  window.DiskTreeMap()->edTreemapDirectory->setText(argv[1]);
  const auto start = std::chrono::steady_clock::now();
  window.DiskTreeMap()->bStartTreemapClick();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("scan from the window: %.2f s; longest gap between ticks %.0f ms (due every 100 ms); "
              "longest wait for the tree lock %.1f ms\n",
              seconds, window.DiskTreeMap()->LastScanLongestTickGapMs,
              window.DiskTreeMap()->LastScanLongestLockWaitMs);
  return 0;
}
