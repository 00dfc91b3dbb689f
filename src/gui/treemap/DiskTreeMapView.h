// The treemap page: its top bar with the folder box and the Scan button, the picture area,
// and the scan job that fills the shared tree behind the "Please wait" window.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/treemap/TreemapLayout.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace tarnfox {

class TFormMain;
class TFormPleaseWait;
class TTreemapCanvas;
class TTreemapDebugPanel;
class TTarnfoxCore;

class TFormDiskTreeMap : public QWidget {
  Q_OBJECT

 public:
  explicit TFormDiskTreeMap(TFormMain& main, QWidget* parent = nullptr);

  // Scans (or loads) what the folder box names and returns when the job has ended; the
  // window stays responsive meanwhile.
  void bStartTreemapClick();
  bool Scanning() const { return Progress != nullptr; }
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

  // Lays out the tree and draws it (keeping the view unless `resetView`); takes the lock.
  void DiskTreeMap_CalculateGraph(bool resetView);
  void DiskTreeMap_UpdateScrollbars();
  void bSelectParentClick();
  void bDiskTreeMapGo_Back_Forward_2_Click(bool back);
  void UpdateHistoryButtons();
  TTarnfoxCore& Core();
  TTreemapDebugPanel* panelDebug = nullptr;

  // Hooks for the views that follow the scan. Each runs on the GUI thread; the periodic ones
  // run under the tree lock. Unset hooks do nothing.
  std::function<void()> OnResetViews;         // before the job starts
  std::function<void()> OnStatisticsTick;     // about once a second during a folder scan
  std::function<void(bool final)> OnRedraw;   // every 3 s during a folder scan, and at the end
  std::function<void()> OnScanCompleted;      // after the final redraw
  // Called on every progress tick (tests use it to click buttons mid-scan).
  std::function<void(TFormPleaseWait*)> OnProgressTick;

 private:
  void SetControlsEnabled(bool enabled);
  void ShowSummary();
  void ScrollbarChanged(bool horizontal);
  bool flagNoScrollbarOnChange = false;
  QString SummaryText;

  TFormMain& Main;
  TFormPleaseWait* Progress = nullptr;
};

}  // namespace tarnfox
