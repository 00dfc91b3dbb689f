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
#include <QVBoxLayout>
#include <chrono>

#include "app/MainWindow.h"
#include "core/model/ScanJob.h"
#include "core/support/Text.h"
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
    cbIncludeFreeSpace->setVisible(edTreemapDirectory->text().trimmed() == "/");
  };
  connect(edTreemapDirectory, &QLineEdit::textChanged, this, updateFreeSpaceBox);
  updateFreeSpaceBox();

  imgTreemap = new QLabel(this);
  imgTreemap->setObjectName("imgTreemap");
  imgTreemap->setAlignment(Qt::AlignCenter);
  imgTreemap->setMinimumSize(200, 150);
  imgTreemap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  imgTreemap->setAutoFillBackground(true);
  QPalette imagePalette = imgTreemap->palette();
  imagePalette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  imgTreemap->setPalette(imagePalette);
  layout->addWidget(imgTreemap, 1);

  connect(bStartTreemap, &QPushButton::clicked, this, [this] { bStartTreemapClick(); });
  connect(edTreemapDirectory, &QLineEdit::returnPressed, this, [this] { bStartTreemapClick(); });
  connect(bCancelTreemap, &QPushButton::clicked, this,
          [this] { Main.Core().Control.CancelRequested = true; });
}

void TFormDiskTreeMap::SetControlsEnabled(bool enabled) {
  bStartTreemap->setEnabled(enabled);
  imgTreemap->setEnabled(enabled);
  edTreemapDirectory->setEnabled(enabled);
  bSelectParent->setEnabled(false);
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
      text = QString::fromStdString(std::string(root->Name) + "\n" + SizeToGBMB(root->SizeTotal) +
                                    " in " + IntToStrN(record->TotalFiles) + " files and " +
                                    IntToStrN(core.Tree.FolderCount - 1) + " folders");
    }
  }
  imgTreemap->setText(text);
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
  if (!core.CurrentSnapshotFile.empty() && platform.FileExists(core.CurrentSnapshotFile) &&
      QString::fromStdString(core.CurrentSnapshotFile).toLower().contains(".temp_snapshot"))
    (void)platform.DeleteFile(core.CurrentSnapshotFile);
  core.CurrentSnapshotFile.clear();
  core.CurrentSnapshotRoot.clear();
  const std::string source = ResolveScanSource(core, text);
  if (source.empty()) return;
  core.ScanSource = source;
  const bool folderScan = platform.DirectoryExists(source);

  SetControlsEnabled(false);
  Main.bTreeMap_SaveAsSnapshot3->setEnabled(false);
  ResetTreeForScan(core);
  if (OnResetViews) OnResetViews();
  imgTreemap->setText(QString());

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
  worker.threadRunning = true;
  worker.Start();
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
    if (!worker.threadRunning.load()) loop.quit();
  });
  ticker.start();
  loop.exec();
  ticker.stop();

  worker.Join();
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
  Main.SetStatus(nullptr, QString());
  Progress = nullptr;
  if (progress) progress->close();
  SetControlsEnabled(true);
}

}  // namespace tarnfox
