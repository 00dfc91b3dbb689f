/*
 * Hosts the disk treemap together with its top bar, scrollbars, debug panel, change monitor,
 * search panel, navigation pad and context menu. These parts share one TTreemapLayout over
 * core.Tree, and the constructor wires them together through callbacks. A scan runs
 * TThreadDiskTreemap under TJobProgress. During it, TScanRefresh redraws the statistics about
 * every second and the treemap about every three seconds, each time under TreeLock. FinishScan
 * then redraws, reruns the search, builds the summary and starts the monitor. The scrollbars and
 * the layout's viewport are synced both ways, and flagNoScrollbarOnChange stops the programmatic
 * updates from echoing back.
 */
#include "gui/treemap/DiskTreeMapView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QGridLayout>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>
#include <chrono>

#include "core/model/Core.h"
#include "core/model/JobRunner.h"
#include "core/model/ScanJob.h"
#include "core/support/Text.h"
#include "gui/JobProgress.h"
#include "gui/OperationGuard.h"
#include "gui/ViewHost.h"
#include "gui/treemap/TreemapCanvas.h"
#include "gui/treemap/TreemapContextMenu.h"
#include "gui/treemap/TreemapNavTool.h"
#include "gui/treemap/TreemapSearchPanel.h"
#include "gui/widgets/DesktopShell.h"
#include "gui/treemap/TreemapDebugPanel.h"
#include "gui/treemap/TreemapMonitor.h"
#include "gui/widgets/PleaseWait.h"

namespace tarnfox {

namespace {
// Makes the flat auto-raise buttons used for back, forward and parent.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setAutoRaise(true);
  return b;
}
}  // namespace

TFormDiskTreeMap::TFormDiskTreeMap(IViewHost& host, QWidget* parent)
    : QWidget(parent), Host(host) {
  setObjectName("FormDiskTreeMap");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The top bar lives in the main window's header host; it is built here because its
  // controls belong to this view.
  panelTreemapTop = new QWidget();
  panelTreemapTop->setObjectName("panelTreemapTop");
  panelTreemapTop->setFixedHeight(60);
  panelTreemapTop->setAutoFillBackground(true);
  QPalette palette = panelTreemapTop->palette();
  palette.setColor(QPalette::Window, QColor(0xFC, 0xFC, 0xFE));
  panelTreemapTop->setPalette(palette);
  // Two rows: the folder and the scan, then the search and the options. The right end stays
  // free for the navigation pad, which floats over it.
  auto* rows = new QVBoxLayout(panelTreemapTop);
  rows->setContentsMargins(8, 2, 150, 2);
  rows->setSpacing(2);
  auto* bar = new QHBoxLayout();
  rows->addLayout(bar);
  auto* searchBar = new QHBoxLayout();
  rows->addLayout(searchBar);
  bGoBack2 = ToolButton(panelTreemapTop, "bGoBack2", QString::fromUtf8("\u25C0"));
  bGoForward2 = ToolButton(panelTreemapTop, "bGoForward2", QString::fromUtf8("\u25B6"));
  bSelectParent = ToolButton(panelTreemapTop, "bSelectParent", QString::fromUtf8("\u25B2"));
  bGoBack2->setToolTip("Back");
  bGoForward2->setToolTip("Forward");
  bSelectParent->setToolTip("Select parent");
  // These buttons start disabled, and UpdateHistoryButtons enables them once there is history or a
  // selection.
  for (QToolButton* b : {bGoBack2, bGoForward2, bSelectParent}) {
    b->setEnabled(false);
    bar->addWidget(b);
  }
  bar->addSpacing(8);
  bar->addWidget(new QLabel("Directory:", panelTreemapTop));
  edTreemapDirectory = new QLineEdit(panelTreemapTop);
  edTreemapDirectory->setObjectName("edTreemapDirectory");
  edTreemapDirectory->setMinimumWidth(260);
  bar->addWidget(edTreemapDirectory, 1);
  bTreeMap_SelectVolumes = new QPushButton("Select volumes", panelTreemapTop);
  bTreeMap_SelectVolumes->setObjectName("bTreeMap_SelectVolumes");
  bar->addWidget(bTreeMap_SelectVolumes);
  connect(bTreeMap_SelectVolumes, &QPushButton::clicked, this,
          &TFormDiskTreeMap::selectVolumesRequested);
  bStartTreemap = new QPushButton(" Scan", panelTreemapTop);
  bStartTreemap->setObjectName("bStartTreemap");
  bar->addWidget(bStartTreemap);
  bCancelTreemap = new QPushButton("Cancel", panelTreemapTop);
  bCancelTreemap->setObjectName("bCancelTreemap");
  // Cancel is shown only while SetControlsEnabled(false) is in force during a scan.
  bCancelTreemap->hide();
  bar->addWidget(bCancelTreemap);
  bar->addSpacing(12);
  cbIncludeFreeSpace = new QCheckBox("Include Free Space", panelTreemapTop);
  cbIncludeFreeSpace->setObjectName("cbIncludeFreeSpaceView");
  cbMonitorChanges = new QCheckBox("Monitor changes (experimental)", panelTreemapTop);
  cbMonitorChanges->setObjectName("cbMonitorChangesView");
  searchBar->addWidget(cbIncludeFreeSpace);
  searchBar->addWidget(cbMonitorChanges);
  // The free space is part of the picture only for the root of a file system.
  auto updateFreeSpaceBox = [this] {
    // Only the box's visibility changes. Its checked state is kept, and ResetForScan reads that
    // state whether or not the box is visible.
    cbIncludeFreeSpace->setVisible(
        Host.Core().Platform.IsMountPoint(edTreemapDirectory->text().trimmed().toStdString()));
  };
  connect(edTreemapDirectory, &QLineEdit::textChanged, this, updateFreeSpaceBox);
  updateFreeSpaceBox();

  TTarnfoxCore& core = Host.Core();
  // Layout must exist before the canvas, the search panel, the navigation pad and the context
  // menu, since each of them takes a reference to it.
  Layout = std::make_unique<TTreemapLayout>(core.Tree, core.UI);
  auto* area = new QWidget(this);
  area->setObjectName("panelDiskTreemap");
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(3, 3, 3, 3);
  grid->setSpacing(0);
  imageDiskTreemap = new TTreemapCanvas(core, *Layout, area);
  imageDiskTreemap->FolderPicture = style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16);
  scrollbarTreemapH = new QScrollBar(Qt::Horizontal, area);
  scrollbarTreemapH->setObjectName("scrollbarTreemapH");
  scrollbarTreemapV = new QScrollBar(Qt::Vertical, area);
  scrollbarTreemapV->setObjectName("scrollbarTreemapV");
  grid->addWidget(imageDiskTreemap, 0, 0);
  grid->addWidget(scrollbarTreemapV, 0, 1);
  grid->addWidget(scrollbarTreemapH, 1, 0);
  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(area, 1);
  layout->addLayout(body, 1);

  // The layout calls back into the canvas to repaint an entry and into this view to resync the
  // scrollbars.
  Layout->UpdateGraphFor = [this](TDiskTreeMapEntry* e, bool highlight, bool acquire) {
    imageDiskTreemap->DiskTreeMap_UpdateGraphFor(e, highlight, acquire);
  };
  Layout->UpdateScrollbars = [this] { DiskTreeMap_UpdateScrollbars(); };
  panelDebug = new TTreemapDebugPanel(*this, this);
  Monitor = new TTreemapMonitor(Host, this);
  Monitor->Relayout = [this] { Layout->UpdateNow(); };
  // The direct connection runs the selection cleanup in the emitting thread before the signal
  // returns, so the selection drops the entry before the monitor goes on to remove it.
  connect(Monitor, &TTreemapMonitor::entryRemoving, this,
          [this](TDiskTreeMapEntry* e) { ForgetRemovedEntry(Layout->Selection, e); },
          Qt::DirectConnection);
  // Monitoring is switched on and off directly by the checkbox.
  connect(cbMonitorChanges, &QCheckBox::toggled, Monitor, &TTreemapMonitor::SetActive);
  body->addWidget(panelDebug);
  // The search panel puts its own controls into the second row of the top bar.
  Search = new TTreemapSearchPanel(Host, *Layout, *imageDiskTreemap, this, area, searchBar);
  // Changes applied by the monitor may add or remove hits.
  connect(Monitor, &TTreemapMonitor::treeChangedByMonitor, this, [this] { Search->Rerun(); });
  panelNavigation = new TFrameNavTool(core, *Layout, *imageDiskTreemap);
  panelNavigation->UpdateScrollbars = [this] { DiskTreeMap_UpdateScrollbars(); };
  // The navigation pad can bring the treemap page forward when it is not visible.
  panelNavigation->ShowTreemapSheet = [this] {
    if (!isVisible()) Host.ShowPage("miTreeMap");
  };
  panelNavigation->FocusSearchBox = [this] { Search->edSearchTerm->setFocus(); };
  panelNavigation->Dock(this);
  panelDebug->layout()->addWidget(panelNavigation->DebugControls());
  // Any zoom or pan on the canvas resyncs the scrollbars and the history buttons.
  imageDiskTreemap->OnViewChanged = [this] {
    DiskTreeMap_UpdateScrollbars();
    UpdateHistoryButtons();
    if (panelDebug->isVisible()) panelDebug->Refresh();
  };
  imageDiskTreemap->OpenWithDesktop = [](const QString& path) { OpenWithDesktop(path); };
  ContextMenu = new TTreemapContextMenu(core, *Layout, *imageDiskTreemap, this);
  ContextMenu->Rename = [this](const QString& path) { emit renameRequested(path); };
  ContextMenu->FileOperation = [this](int mode, const QString& path) {
    emit fileOperationRequested(mode, path);
  };
  // A new menu is built for each right-click, and the unique_ptr deletes it once exec returns.
  imageDiskTreemap->OnContextMenu = [this](const QPoint& at) {
    std::unique_ptr<QMenu> menu(ContextMenu->Build());
    menu->exec(at);
  };
  // This is the default redraw. `final` is passed on as resetView.
  OnRedraw = [this](bool final) { DiskTreeMap_CalculateGraph(final); };
  connect(scrollbarTreemapH, &QScrollBar::valueChanged, this, [this] { ScrollbarChanged(true); });
  connect(scrollbarTreemapV, &QScrollBar::valueChanged, this, [this] { ScrollbarChanged(false); });
  connect(bGoBack2, &QToolButton::clicked, this, [this] { bDiskTreeMapGo_Back_Forward_2_Click(true); });
  connect(bGoForward2, &QToolButton::clicked, this,
          [this] { bDiskTreeMapGo_Back_Forward_2_Click(false); });
  connect(bSelectParent, &QToolButton::clicked, this, [this] { bSelectParentClick(); });

  connect(bStartTreemap, &QPushButton::clicked, this, [this] { bStartTreemapClick(); });
  connect(edTreemapDirectory, &QLineEdit::returnPressed, this, [this] { bStartTreemapClick(); });
  // Cancel only raises the flag, which the running scan job checks.
  connect(bCancelTreemap, &QPushButton::clicked, this,
          [this] { Host.Core().Control.CancelRequested = true; });
}

TTarnfoxCore& TFormDiskTreeMap::Core() { return Host.Core(); }

// Copies the canvas's current size into the layout before calculating, so the picture fits the
// widget as it is now.
void TFormDiskTreeMap::DiskTreeMap_CalculateGraph(bool resetView) {
  Layout->W = imageDiskTreemap->width();
  Layout->H = imageDiskTreemap->height();
  Layout->DiskTreeMap_CalculateGraph(resetView);
  UpdateHistoryButtons();
  if (panelDebug && panelDebug->isVisible()) panelDebug->Refresh();
}

// The lock block closes before ShowSummary, because ShowSummary takes TreeLock itself.
void TFormDiskTreeMap::SizesChanged() {
  {
    std::lock_guard lock(Host.Core().Tree.TreeLock);
    if (OnRedraw) OnRedraw(true);
  }
  Search->edSearchTermChange();
  ShowSummary();
  if (OnScanCompleted) OnScanCompleted();
  // After the statistics, whose passes clear the status line.
  Host.SetStatus(nullptr, SummaryText);
}

// Clips the viewport to the canvas and stores it back, then derives each bar's state from the
// canvas extent, the view offset and the window extent.
void TFormDiskTreeMap::DiskTreeMap_UpdateScrollbars() {
  TTreemapViewport v = Layout->Viewport();
  ClipViewToCanvas(v);
  Layout->SetViewport(v);
  // While this flag is set, the value changes made below are ignored by ScrollbarChanged instead
  // of moving the view again.
  flagNoScrollbarOnChange = true;
  const TScrollbarState h = ScrollbarFor(v.CanvasW, v.ViewLeft, v.WindowW());
  const TScrollbarState vert = ScrollbarFor(v.CanvasH, v.ViewTop, v.WindowH());
  for (auto [bar, state] : {std::pair{scrollbarTreemapH, h}, std::pair{scrollbarTreemapV, vert}}) {
    // Qt's maximum excludes the page. For example, a Max of 3000 with a PageSize of 1000 gives a
    // range of 0 to 2000, and std::max keeps the range from going negative when the page is larger
    // than the content.
    bar->setRange(0, std::max(0, state.Max - state.PageSize));
    bar->setPageStep(state.PageSize);
    bar->setSingleStep(state.SmallChange);
    bar->setValue(state.Position);
  }
  flagNoScrollbarOnChange = false;
  if (panelNavigation) panelNavigation->SyncElevationTrackbar(v);
}

void TFormDiskTreeMap::ScrollbarChanged(bool horizontal) {
  // Programmatic updates are skipped, and so is any change while the canvas refuses treemap work.
  if (flagNoScrollbarOnChange || !imageDiskTreemap->IsTreemapAllowed()) return;
  std::lock_guard lock(Host.Core().Tree.TreeLock);
  TTreemapViewport v = Layout->Viewport();
  QScrollBar* bar = horizontal ? scrollbarTreemapH : scrollbarTreemapV;
  // Adds the page step back to recover the full extent. For example, 2000 plus 1000 gives 3000,
  // which reverses the subtraction in DiskTreeMap_UpdateScrollbars.
  const int32_t maximum = bar->maximum() + bar->pageStep();
  // The viewport is stored in both branches, but the tree is repainted only when ScrollbarMoved
  // asks for it.
  if (ScrollbarMoved(v, horizontal, bar->value(), maximum, bar->pageStep())) {
    Layout->SetViewport(v);
    imageDiskTreemap->DiskTreeMap_UpdateGraphFor(Host.Core().Tree.Root(), false, false);
  } else {
    Layout->SetViewport(v);
  }
}

void TFormDiskTreeMap::UpdateHistoryButtons() {
  bGoBack2->setEnabled(Layout->ZoomHistory.CanGoBack());
  bGoForward2->setEnabled(Layout->ZoomHistory.CanGoForward());
  // "Select parent" is enabled whenever either a folder or a file is selected.
  bSelectParent->setEnabled(Layout->Selection.SelectedFolder != nullptr ||
                            Layout->Selection.SelectedFile != nullptr);
}

void TFormDiskTreeMap::bDiskTreeMapGo_Back_Forward_2_Click(bool back) {
  // Any running zoom animation is stopped first so it cannot move the view after the history jump.
  imageDiskTreemap->StopZoomAnimation();
  Layout->bDiskTreeMapGo_Back_Forward_2_Click(back);
  DiskTreeMap_UpdateScrollbars();
  UpdateHistoryButtons();
}

void TFormDiskTreeMap::bSelectParentClick() {
  if (!imageDiskTreemap->IsTreemapAllowed()) return;
  TTarnfoxCore& core = Host.Core();
  std::lock_guard lock(core.Tree.TreeLock);
  TDiskTreeMapEntry* folder = Layout->Selection.SelectedFolder;
  // Does nothing without a selected folder, at the root, or when the folder has no parent.
  if (!folder || folder == core.Tree.Root() || !folder->ParentNodeIdx) return;
  TDiskTreeMapEntry* parent = folder->ParentNodeIdx;
  if (!parent->BoxInfo()) return;
  // The root never becomes the selection. With the root as parent, the view is updated but the
  // selection stays.
  if (parent != core.Tree.Root()) Layout->Selection.SelectedFolder = parent;
  // If the parent's box starts at or right of the view's left edge, the tree is repainted in
  // place. Otherwise the view zooms to the parent with an animation.
  if (parent->BoxInfo()->AbsRect.Left >= Layout->ViewLeft)
    imageDiskTreemap->DiskTreeMap_UpdateGraphFor(core.Tree.Root(), false, false);
  else
    imageDiskTreemap->ZoomToNodeAnimated(parent);
}

void TFormDiskTreeMap::SetControlsEnabled(bool enabled) {
  bStartTreemap->setEnabled(enabled);
  imageDiskTreemap->setEnabled(enabled);
  edTreemapDirectory->setEnabled(enabled);
  // Re-enabling leaves "Select parent" to UpdateHistoryButtons.
  if (!enabled) bSelectParent->setEnabled(false);
  bCancelTreemap->setVisible(!enabled);
}

// Builds "name: size in N files and M folders" into SummaryText without showing it. Callers pass
// SummaryText to SetStatus.
void TFormDiskTreeMap::ShowSummary() {
  TTarnfoxCore& core = Host.Core();
  QString text;
  {
    std::lock_guard lock(core.Tree.TreeLock);
    const TDiskTreeMapEntry* root = core.Tree.Root();
    // With no root or no directory records, the summary becomes empty.
    if (root && core.Tree.DirectoryEntries.Count() > 0) {
      const TDirectoryEntry* record = core.Tree.DirectoryEntries[0];
      // The file count comes from the first directory record's TotalFiles, and FolderCount - 1
      // leaves out the root, so a FolderCount of 11 reads "10 folders".
      text = QString::fromStdString(std::string(root->Name()) + ": " + SizeToGBMB(root->SizeTotal) +
                                    " in " + IntToStrN(record->TotalFiles) + " files and " +
                                    IntToStrN(core.Tree.FolderCount - 1) + " folders");
    }
  }
  SummaryText = text;
}

void TFormDiskTreeMap::bStartTreemapClick() {
  TTarnfoxCore& core = Host.Core();
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  // Flags left over from an earlier cancel or pause are cleared before the new run.
  core.Control.CancelRequested = false;
  core.Control.PauseRequested = false;
  const std::string text = edTreemapDirectory->text().toStdString();
  if (text.empty()) return;
  // An empty prepared source aborts the scan before any reset has happened.
  const std::string source = PrepareScanSource(core, text);
  if (source.empty()) return;
  core.ScanSource = source;
  // Anything DirectoryExists rejects turns off the live refreshes and the treemap controls of the
  // progress window.
  const bool folderScan = core.Platform.DirectoryExists(source);

  SetControlsEnabled(false);
  // Saving a snapshot is disabled during the scan and re-enabled only by FinishScan.
  emit snapshotSavable(false);
  ResetForScan(text, source);

  TThreadDiskTreemap worker(core);
  TJobRunner runner(core.Control);
  TJobProgress job(Host, runner);
  TFormPleaseWait* progress = job.Window();
  Progress = progress;
  ScanRunning = true;
  // With no AutoUpdateTreemap callback set, auto-update starts checked.
  progress->cbAutoUpdate->setChecked(!AutoUpdateTreemap || AutoUpdateTreemap());
  progress->SetTreemapControls(folderScan);
  // "Update now" redraws without resetting the view and refreshes the summary, both under the
  // lock.
  connect(progress, &TFormPleaseWait::updateNowRequested, this, [this, &core] {
    std::lock_guard lock(core.Tree.TreeLock);
    if (OnRedraw) OnRedraw(false);
    ShowSummary();
  });

  TScanRefresh refresh(*this, folderScan);
  core.Control.SetThreadStatusA("Working...");
  // The worker runs in the job, and the second lambda runs on each progress tick. FinishScan runs
  // only when Run reports that the job ended.
  const bool ended = job.Run([&worker] { worker.Execute(); }, [&] { refresh.Tick(job.Window()); });
  // These timing figures are kept after the scan.
  LastScanLongestTickGapMs = job.LongestTickGapMs();
  LastScanLongestLockWaitMs = refresh.LongestLockWaitMs();
  if (ended) FinishScan(worker.LoadError, worker.UnreadableFolders);
  Host.SetStatus(nullptr, SummaryText);
  // The progress window belongs to `job`, which ends with this method, so the pointer is cleared
  // here.
  Progress = nullptr;
  ScanRunning = false;
  SetControlsEnabled(true);
}

// The order matters: the monitor stops, views drop their pointers, the search forgets its hits and
// the records reset, all before the layout replaces the tree.
void TFormDiskTreeMap::ResetForScan(const std::string& folderText, const std::string& source) {
  TTarnfoxCore& core = Host.Core();
  Monitor->ScanStarting();
  // Views drop their pointers into the tree before its entries are freed.
  if (OnResetViews) OnResetViews();
  Search->TreeReplaced();
  ResetRecordsForScan(core);
  {
    // The treemap resets the entries: root, free space, selection and history together.
    std::lock_guard lock(core.Tree.TreeLock);
    Layout->edTreemapDirectoryChange(core.Platform.IsMountPoint(source));
    Layout->IncludeFreeSpace = cbIncludeFreeSpace->isChecked();
    // Resets with the free bytes of the source, which the layout draws only when IncludeFreeSpace
    // is set.
    Layout->DiskTreeMap_Reset(folderText, core.Platform.FreeBytes(source));
  }
  // resetView is true, so the first picture of the new tree starts unzoomed.
  DiskTreeMap_CalculateGraph(true);
}

void TFormDiskTreeMap::FinishScan(const std::string& loadError, int32_t unreadableFolders) {
  TTarnfoxCore& core = Host.Core();
  // Snapshot saving becomes available only for a folder scan with a snapshot file name set.
  if (core.Platform.DirectoryExists(core.ScanSource) && !core.CurrentSnapshotFile.empty())
    emit snapshotSavable(true);
  {
    std::lock_guard lock(core.Tree.TreeLock);
    if (OnRedraw) OnRedraw(true);
  }
  Search->edSearchTermChange();  // the search text, if any, applies to the new tree
  ShowSummary();
  if (OnScanCompleted) OnScanCompleted();
  // Monitoring starts only when the source is a folder.
  if (core.Platform.DirectoryExists(core.ScanSource)) Monitor->ScanEnded(core.ScanSource);
  if (!loadError.empty()) {
    Host.AddErrorLine(QString::fromStdString(loadError));
    Host.SetStatusError(QString::fromStdString(loadError));
  }
  // Unreadable folders are reported only when the scan was not cancelled.
  if (unreadableFolders > 0 && !core.Control.CancelRequested)
    Host.AddErrorLine(QString::fromStdString(UnreadableFoldersText(unreadableFolders)));
}

// ---- refreshing the views while a folder is scanned ----

TFormDiskTreeMap::TScanRefresh::TScanRefresh(TFormDiskTreeMap& view, bool folderScan)
    : View(view), FolderScan(folderScan), NextStatistics(Clock::now()), NextTreemap(Clock::now()) {}

// OnProgressTick runs on every tick. The timed refreshes run only for a folder scan, with a
// progress window and auto-update on, and not while the application is closing.
void TFormDiskTreeMap::TScanRefresh::Tick(TFormPleaseWait* progress) {
  if (View.OnProgressTick) View.OnProgressTick(progress);
  if (View.Host.Core().Control.ApplicationClosing) return;
  if (!progress || !progress->cbAutoUpdate->isChecked() || !FolderScan) return;
  if (Clock::now() > NextStatistics) {
    // The next time is set after the refresh ends, so a slow refresh is not followed by another
    // one at once. A false return leaves auto-update off and skips the treemap refresh.
    if (!Timed(progress, View.OnStatisticsTick)) return;
    NextStatistics = Clock::now() + std::chrono::seconds(1);
  }
  if (Clock::now() > NextTreemap) {
    if (!Timed(progress, [this] {
          if (View.OnRedraw) View.OnRedraw(false);
          View.ShowSummary();
        }))
      return;
    // The treemap is redrawn at most every 3 s, while the statistics refresh every 1 s.
    NextTreemap = Clock::now() + std::chrono::seconds(3);
  }
}

// Runs one refresh under the tree lock, noting the wait for it (the scanner holds it for one
// file at a time). A refresh that takes over 3 s turns the auto-update off: it would make the
// window feel frozen.
bool TFormDiskTreeMap::TScanRefresh::Timed(TFormPleaseWait* progress,
                                          const std::function<void()>& refresh) {
  // Timing starts before taking the lock, so the lock wait counts both in LongestWaitMs and in the
  // 3 s limit.
  const auto start = Clock::now();
  {
    std::unique_lock lock(View.Host.Core().Tree.TreeLock);
    // Keeps the longest lock wait of the scan in milliseconds, for example 12.5 after a 12.5 ms
    // wait.
    LongestWaitMs = std::max(
        LongestWaitMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (refresh) refresh();
  }
  if (Clock::now() - start > std::chrono::seconds(3)) {
    progress->cbAutoUpdate->setChecked(false);
    return false;
  }
  return true;
}

// Each folder whose files changed is passed to the monitor to be synchronised with the disk.
void TFormDiskTreeMap::FilesChanged(const QStringList& folders) {
  for (const QString& folder : folders) Monitor->SyncExistingFolder(folder.toStdString());
}

}  // namespace tarnfox
