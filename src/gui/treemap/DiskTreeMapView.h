// The treemap page: its top bar with the folder box and the Scan button, the picture area,
// and the scan job that fills the shared tree behind the "Please wait" window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/treemap/TreemapLayout.h"
#include "gui/widgets/PleaseWait.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace tarnfox {

class IViewHost;
class TTreemapCanvas;
class TTreemapDebugPanel;
class TTreemapMonitor;
class TTarnfoxCore;
class TTreemapSearchPanel;
class TFrameNavTool;

class TFormDiskTreeMap : public QWidget {
  Q_OBJECT

 public:
  explicit TFormDiskTreeMap(IViewHost& host, QWidget* parent = nullptr);

  // Scans (or loads) what the folder box names and returns when the job has ended; the
  // window stays responsive meanwhile.
  void bStartTreemapClick();
  bool Scanning() const { return ScanRunning; }
  // The progress window of the running scan; null when none runs or the user closed it.
  TFormPleaseWait* ProgressWindow() const { return Progress; }

  QWidget* panelTreemapTop = nullptr;
  QToolButton* bGoBack2 = nullptr;
  QToolButton* bGoForward2 = nullptr;
  QToolButton* bSelectParent = nullptr;
  QLineEdit* edTreemapDirectory = nullptr;
  QPushButton* bTreeMap_SelectVolumes = nullptr;
  QPushButton* bStartTreemap = nullptr;
  QPushButton* bCancelTreemap = nullptr;
  QCheckBox* cbIncludeFreeSpace = nullptr;
  QCheckBox* cbMonitorChanges = nullptr;
  TTreemapCanvas* imageDiskTreemap = nullptr;  // the picture
  QScrollBar* scrollbarTreemapH = nullptr;
  QScrollBar* scrollbarTreemapV = nullptr;
  std::unique_ptr<TTreemapLayout> Layout;
  TTreemapSearchPanel* Search = nullptr;     // the search box and its results
  TFrameNavTool* panelNavigation = nullptr;  // the navigation pad and elevation control

  // Lays out the tree and draws it (keeping the view unless `resetView`); takes the lock.
  void DiskTreeMap_CalculateGraph(bool resetView);
  // The sizes of the whole tree changed in place (SizeMode.h): redraws and refreshes the
  // summary, the search results and, through OnScanCompleted, the statistics, as a finished
  // load does.
  void SizesChanged();
  void DiskTreeMap_UpdateScrollbars();
  void bSelectParentClick();
  void bDiskTreeMapGo_Back_Forward_2_Click(bool back);
  void UpdateHistoryButtons();
  TTarnfoxCore& Core();
  TTreemapDebugPanel* panelDebug = nullptr;
  // Change monitoring after a folder scan; its treeChangedByMonitor signal tells when the
  // tree was changed (and relaid out), its entryRemoving when entries are about to go.
  TTreemapMonitor* Monitor = nullptr;
  // Files of these folders were created, changed or removed by Tarnfox itself (a copy, move,
  // deletion or rename): the tree is brought in line with them unless the monitor sees them.
  void FilesChanged(const QStringList& folders);

  // Hooks for the views that follow the scan. Each runs on the GUI thread; the periodic ones
  // run under the tree lock. Unset hooks do nothing.
  std::function<void()> OnResetViews;         // before the job starts
  std::function<void()> OnStatisticsTick;     // about once a second during a folder scan
  std::function<void(bool final)> OnRedraw;   // every 3 s during a folder scan, and at the end
  std::function<void()> OnScanCompleted;      // after the final redraw
  // Called on every progress tick (tests use it to click buttons mid-scan).
  std::function<void(TFormPleaseWait*)> OnProgressTick;
  // Whether the progress window starts with its auto-update box checked; checked when unset.
  std::function<bool()> AutoUpdateTreemap;

  // Longest gap between two progress ticks and longest wait for the tree lock of the last
  // scan, in milliseconds (for the responsiveness benchmark).
  double LastScanLongestTickGapMs = 0;
  double LastScanLongestLockWaitMs = 0;

 signals:
  // The Select volumes button was clicked.
  void selectVolumesRequested();
  // Whether the current tree can be saved as a named snapshot: false when a job starts, true
  // when a folder scan has ended with its temporary snapshot written.
  void snapshotSavable(bool savable);
  // The context menu's "Rename...", and "Copy to...", "Move to...", "Delete" (mode 0, 1, 2).
  void renameRequested(const QString& path);
  void fileOperationRequested(int mode, const QString& path);

 private:
  // Refreshes the views that follow a folder scan: the statistics about once a second, the
  // picture every 3 s, both under the tree lock.
  class TScanRefresh {
   public:
    TScanRefresh(TFormDiskTreeMap& view, bool folderScan);
    void Tick(TFormPleaseWait* progress);
    double LongestLockWaitMs() const { return LongestWaitMs; }

   private:
    using Clock = std::chrono::steady_clock;
    bool Timed(TFormPleaseWait* progress, const std::function<void()>& refresh);
    TFormDiskTreeMap& View;
    bool FolderScan;
    Clock::time_point NextStatistics;
    Clock::time_point NextTreemap;
    double LongestWaitMs = 0;
  };

  void ResetForScan(const std::string& folderText, const std::string& source);
  // Shows the outcome: a load error, and the count of folders a scan could not read.
  void FinishScan(const std::string& loadError, int32_t unreadableFolders);
  void SetControlsEnabled(bool enabled);
  void ShowSummary();
  void ScrollbarChanged(bool horizontal);
  bool flagNoScrollbarOnChange = false;
  QString SummaryText;

  IViewHost& Host;
  class TTreemapContextMenu* ContextMenu = nullptr;
  QPointer<TFormPleaseWait> Progress;
  bool ScanRunning = false;
};

}  // namespace tarnfox
