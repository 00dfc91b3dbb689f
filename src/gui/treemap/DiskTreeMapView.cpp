#include "gui/treemap/DiskTreeMapView.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QDesktopServices>
#include <QGridLayout>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "app/MainWindow.h"
#include "core/model/ScanJob.h"
#include "core/support/Text.h"
#include "gui/treemap/TreemapCanvas.h"
#include "gui/treemap/TreemapDebugPanel.h"
#include "gui/widgets/PleaseWait.h"

namespace tarnfox {

namespace {
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setAutoRaise(true);
  return b;
}
}  // namespace

TFormDiskTreeMap::TFormDiskTreeMap(TFormMain& main, QWidget* parent)
    : QWidget(parent), Main(main) {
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
  auto* bar = new QHBoxLayout(panelTreemapTop);
  bar->setContentsMargins(8, 4, 8, 4);
  bGoBack2 = ToolButton(panelTreemapTop, "bGoBack2", QString::fromUtf8("\u25C0"));
  bGoForward2 = ToolButton(panelTreemapTop, "bGoForward2", QString::fromUtf8("\u25B6"));
  bSelectParent = ToolButton(panelTreemapTop, "bSelectParent", QString::fromUtf8("\u25B2"));
  bGoBack2->setToolTip("Back");
  bGoForward2->setToolTip("Forward");
  bSelectParent->setToolTip("Select parent");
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
          [this] { Main.bTreeMap_SelectVolumesClick(); });
  bStartTreemap = new QPushButton(" Scan", panelTreemapTop);
  bStartTreemap->setObjectName("bStartTreemap");
  bar->addWidget(bStartTreemap);
  bCancelTreemap = new QPushButton("Cancel", panelTreemapTop);
  bCancelTreemap->setObjectName("bCancelTreemap");
  bCancelTreemap->hide();
  bar->addWidget(bCancelTreemap);
  bar->addSpacing(12);
  cbIncludeFreeSpace = new QCheckBox("Include Free Space", panelTreemapTop);
  cbIncludeFreeSpace->setObjectName("cbIncludeFreeSpaceView");
  cbMonitorChanges = new QCheckBox("Monitor changes (experimental)", panelTreemapTop);
  cbMonitorChanges->setObjectName("cbMonitorChangesView");
  bar->addWidget(cbIncludeFreeSpace);
  bar->addWidget(cbMonitorChanges);
  // The free space is part of the picture only for the root of a file system.
  auto updateFreeSpaceBox = [this] {
    cbIncludeFreeSpace->setVisible(
        Main.Core().Platform.IsMountPoint(edTreemapDirectory->text().trimmed().toStdString()));
  };
  connect(edTreemapDirectory, &QLineEdit::textChanged, this, updateFreeSpaceBox);
  updateFreeSpaceBox();

  TTarnfoxCore& core = Main.Core();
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

  Layout->UpdateGraphFor = [this](TDiskTreeMapEntry* e, bool highlight, bool acquire) {
    imageDiskTreemap->DiskTreeMap_UpdateGraphFor(e, highlight, acquire);
  };
  Layout->UpdateScrollbars = [this] { DiskTreeMap_UpdateScrollbars(); };
  panelDebug = new TTreemapDebugPanel(*this, this);
  body->addWidget(panelDebug);
  imageDiskTreemap->OnViewChanged = [this] {
    DiskTreeMap_UpdateScrollbars();
    UpdateHistoryButtons();
    if (panelDebug->isVisible()) panelDebug->Refresh();
  };
  imageDiskTreemap->OpenWithDesktop = [](const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };
  OnRedraw = [this](bool final) { DiskTreeMap_CalculateGraph(final); };
  connect(scrollbarTreemapH, &QScrollBar::valueChanged, this, [this] { ScrollbarChanged(true); });
  connect(scrollbarTreemapV, &QScrollBar::valueChanged, this, [this] { ScrollbarChanged(false); });
  connect(bGoBack2, &QToolButton::clicked, this, [this] { bDiskTreeMapGo_Back_Forward_2_Click(true); });
  connect(bGoForward2, &QToolButton::clicked, this,
          [this] { bDiskTreeMapGo_Back_Forward_2_Click(false); });
  connect(bSelectParent, &QToolButton::clicked, this, [this] { bSelectParentClick(); });

  connect(bStartTreemap, &QPushButton::clicked, this, [this] { bStartTreemapClick(); });
  connect(edTreemapDirectory, &QLineEdit::returnPressed, this, [this] { bStartTreemapClick(); });
  connect(bCancelTreemap, &QPushButton::clicked, this,
          [this] { Main.Core().Control.CancelRequested = true; });
}

TTarnfoxCore& TFormDiskTreeMap::Core() { return Main.Core(); }

void TFormDiskTreeMap::DiskTreeMap_CalculateGraph(bool resetView) {
  Layout->W = imageDiskTreemap->width();
  Layout->H = imageDiskTreemap->height();
  Layout->DiskTreeMap_CalculateGraph(resetView);
  UpdateHistoryButtons();
  if (panelDebug && panelDebug->isVisible()) panelDebug->Refresh();
}

void TFormDiskTreeMap::DiskTreeMap_UpdateScrollbars() {
  TTreemapViewport v = Layout->Viewport();
  ClipViewToCanvas(v);
  Layout->SetViewport(v);
  flagNoScrollbarOnChange = true;
  const TScrollbarState h = ScrollbarFor(v.CanvasW, v.ViewLeft, v.WindowW());
  const TScrollbarState vert = ScrollbarFor(v.CanvasH, v.ViewTop, v.WindowH());
  for (auto [bar, state] : {std::pair{scrollbarTreemapH, h}, std::pair{scrollbarTreemapV, vert}}) {
    bar->setRange(0, std::max(0, state.Max - state.PageSize));
    bar->setPageStep(state.PageSize);
    bar->setSingleStep(state.SmallChange);
    bar->setValue(state.Position);
  }
  flagNoScrollbarOnChange = false;
}

void TFormDiskTreeMap::ScrollbarChanged(bool horizontal) {
  if (flagNoScrollbarOnChange || !imageDiskTreemap->IsTreemapAllowed()) return;
  std::lock_guard lock(Main.Core().Tree.TreeLock);
  TTreemapViewport v = Layout->Viewport();
  QScrollBar* bar = horizontal ? scrollbarTreemapH : scrollbarTreemapV;
  const int32_t maximum = bar->maximum() + bar->pageStep();
  if (ScrollbarMoved(v, horizontal, bar->value(), maximum, bar->pageStep())) {
    Layout->SetViewport(v);
    imageDiskTreemap->DiskTreeMap_UpdateGraphFor(Main.Core().Tree.Root(), false, false);
  } else {
    Layout->SetViewport(v);
  }
}

void TFormDiskTreeMap::UpdateHistoryButtons() {
  bGoBack2->setEnabled(Layout->ZoomHistory.CanGoBack());
  bGoForward2->setEnabled(Layout->ZoomHistory.CanGoForward());
  bSelectParent->setEnabled(Layout->Selection.SelectedFolder != nullptr ||
                            Layout->Selection.SelectedFile != nullptr);
}

void TFormDiskTreeMap::bDiskTreeMapGo_Back_Forward_2_Click(bool back) {
  imageDiskTreemap->StopZoomAnimation();
  Layout->bDiskTreeMapGo_Back_Forward_2_Click(back);
  DiskTreeMap_UpdateScrollbars();
  UpdateHistoryButtons();
}

void TFormDiskTreeMap::bSelectParentClick() {
  if (!imageDiskTreemap->IsTreemapAllowed()) return;
  TTarnfoxCore& core = Main.Core();
  std::lock_guard lock(core.Tree.TreeLock);
  TDiskTreeMapEntry* folder = Layout->Selection.SelectedFolder;
  if (!folder || folder == core.Tree.Root() || !folder->ParentNodeIdx) return;
  TDiskTreeMapEntry* parent = folder->ParentNodeIdx;
  if (!parent->BoxInfo) return;
  if (parent != core.Tree.Root()) Layout->Selection.SelectedFolder = parent;
  if (parent->BoxInfo->AbsRect.Left >= Layout->ViewLeft)
    imageDiskTreemap->DiskTreeMap_UpdateGraphFor(core.Tree.Root(), false, false);
  else
    imageDiskTreemap->ZoomToNodeAnimated(parent);
}

void TFormDiskTreeMap::SetControlsEnabled(bool enabled) {
  bStartTreemap->setEnabled(enabled);
  imageDiskTreemap->setEnabled(enabled);
  edTreemapDirectory->setEnabled(enabled);
  if (!enabled) bSelectParent->setEnabled(false);
  bCancelTreemap->setVisible(!enabled);
}

void TFormDiskTreeMap::ShowSummary() {
  TTarnfoxCore& core = Main.Core();
  QString text;
  {
    std::lock_guard lock(core.Tree.TreeLock);
    const TDiskTreeMapEntry* root = core.Tree.Root();
    if (root && core.Tree.DirectoryEntries.Count() > 0) {
      const TDirectoryEntry* record = core.Tree.DirectoryEntries[0];
      text = QString::fromStdString(std::string(root->Name) + ": " + SizeToGBMB(root->SizeTotal) +
                                    " in " + IntToStrN(record->TotalFiles) + " files and " +
                                    IntToStrN(core.Tree.FolderCount - 1) + " folders");
    }
  }
  SummaryText = text;
}

void TFormDiskTreeMap::bStartTreemapClick() {
  TTarnfoxCore& core = Main.Core();
  if (Main.OperationInProgress()) {
    Main.PopupMsg("Another operation is in progress");
    return;
  }
  core.Control.CancelRequested = false;
  core.Control.PauseRequested = false;
  const std::string text = edTreemapDirectory->text().toStdString();
  if (text.empty()) return;

  TPlatform& platform = core.Platform;
  const std::string source = PrepareScanSource(core, text);
  if (source.empty()) return;
  core.ScanSource = source;
  const bool folderScan = platform.DirectoryExists(source);

  SetControlsEnabled(false);
  Main.bTreeMap_SaveAsSnapshot3->setEnabled(false);
  // Views drop their pointers into the tree before its entries are freed.
  if (OnResetViews) OnResetViews();
  ResetRecordsForScan(core);
  {
    // The treemap resets the entries: root, free space, selection and history together.
    std::lock_guard lock(core.Tree.TreeLock);
    Layout->edTreemapDirectoryChange(platform.IsMountPoint(source));
    Layout->IncludeFreeSpace = cbIncludeFreeSpace->isChecked();
    Layout->DiskTreeMap_Reset(text, platform.FreeBytes(source));
  }
  DiskTreeMap_CalculateGraph(true);

  QPointer<TFormPleaseWait> progress = new TFormPleaseWait(&Main, core.Control, &core.Tree.TreeLock);
  Progress = progress;
  Main.RegisterProgressWindow(progress);
  progress->cbAutoUpdate->setChecked(Main.cbAutoUpdateTreemap->isChecked());
  progress->SetTreemapControls(folderScan);
  progress->show();
  progress->raise();
  connect(progress, &TFormPleaseWait::updateNowRequested, this, [this, &core] {
    std::lock_guard lock(core.Tree.TreeLock);
    if (OnRedraw) OnRedraw(false);
    ShowSummary();
  });

  TThreadDiskTreemap worker(core);
  TJobRunner runner(core.Control);
  runner.Start([&worker] { worker.Execute(); });
  core.Control.SetThreadStatusA("Working...");

  using Clock = std::chrono::steady_clock;
  auto nextStatistics = Clock::now();
  auto nextTreemap = Clock::now();
  auto lastTick = Clock::now();
  Main.LastScanLongestTickGapMs = 0;
  Main.LastScanLongestLockWaitMs = 0;
  // Waits for the tree lock, noting the longest wait (the scanner holds it for one file).
  auto lockTree = [&] {
    const auto start = Clock::now();
    std::unique_lock lock(core.Tree.TreeLock);
    Main.LastScanLongestLockWaitMs =
        std::max(Main.LastScanLongestLockWaitMs,
                 std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return lock;
  };
  auto overThreeSeconds = [](Clock::time_point start) {
    return Clock::now() - start > std::chrono::seconds(3);
  };

  QEventLoop loop;
  QTimer ticker;
  ticker.setInterval(100);
  bool aborted = false;
  connect(&ticker, &QTimer::timeout, &loop, [&] {
    const auto now = Clock::now();
    Main.LastScanLongestTickGapMs = std::max(
        Main.LastScanLongestTickGapMs,
        std::chrono::duration<double, std::milli>(now - lastTick).count());
    lastTick = now;
    if (progress) {
      progress->StepIt();
      Main.SetStatus(progress, QString::fromStdString(core.Control.GetThreadStatusA()));
    }
    if (OnProgressTick) OnProgressTick(progress);
    if (core.Control.ApplicationClosing) {
      aborted = true;
      loop.quit();
      return;
    }
    if (progress && progress->cbAutoUpdate->isChecked() && folderScan) {
      if (Clock::now() > nextStatistics) {
        const auto start = Clock::now();
        {
          auto lock = lockTree();
          if (OnStatisticsTick) OnStatisticsTick();
        }
        if (overThreeSeconds(start)) progress->cbAutoUpdate->setChecked(false);
        nextStatistics = Clock::now() + std::chrono::seconds(1);
      }
      if (Clock::now() > nextTreemap) {
        const auto start = Clock::now();
        {
          auto lock = lockTree();
          if (OnRedraw) OnRedraw(false);
          ShowSummary();
        }
        if (overThreeSeconds(start)) progress->cbAutoUpdate->setChecked(false);
        nextTreemap = Clock::now() + std::chrono::seconds(3);
      }
    }
    if (!runner.Running()) loop.quit();
  });
  ticker.start();
  loop.exec();
  ticker.stop();

  runner.Join();
  if (!aborted) {
    if (platform.DirectoryExists(core.ScanSource) && !core.CurrentSnapshotFile.empty())
      Main.bTreeMap_SaveAsSnapshot3->setEnabled(true);
    {
      std::lock_guard lock(core.Tree.TreeLock);
      if (OnRedraw) OnRedraw(true);
    }
    ShowSummary();
    if (OnScanCompleted) OnScanCompleted();
    if (!worker.LoadError.empty()) {
      Main.AddErrorLine(QString::fromStdString(worker.LoadError));
      Main.SetStatusError(QString::fromStdString(worker.LoadError));
    }
  }
  Main.SetStatus(nullptr, SummaryText);
  Progress = nullptr;
  if (progress) progress->close();
  SetControlsEnabled(true);
}

}  // namespace tarnfox
