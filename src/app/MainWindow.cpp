/*
 * Builds and runs the main window. FormCreate makes the core objects, every page, the floating
 * panels and the menus, connects the settings file to them and takes the command-line decision.
 * The first showEvent runs FormShow, which sets up icons and settings and starts the 200 ms init
 * timer; its tick runs the armed half of ProcessCommandLine and any first scan. Page switching
 * goes through miToolsMenuGenericClick by object name, shared by menus, buttons and hover menu.
 * Changes that rewrite the tree wait through OperationInProgress, and destruction saves the
 * comparison cache and deletes temporary snapshots.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QKeySequence>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <chrono>
#include <cstdio>

#include "app/HoverMenu.h"
#include "app/ProjectSettings.h"
#include "core/model/SizeMode.h"
#include "core/snapshot/SnapshotFiles.h"
#include "core/snapshot/SnapshotNames.h"
#include "core/support/FileNames.h"
#include "core/snapshot/SnapshotCatalogue.h"
#include "gui/OperationGuard.h"
#include "gui/QtBridge.h"
#include "gui/fileops/FileOperationPanel.h"
#include "gui/settings/ShellOptionsPage.h"
#include "gui/compare/CompareDirectoriesPage.h"
#include "gui/tools/CompareFilesPage.h"
#include "gui/duplicates/DuplicatesPage.h"
#include "gui/tools/MultiRenamePage.h"
#include "gui/compare/CompareSnapshotsView.h"
#include "gui/stats/FileStatisticsView.h"
#include "gui/stats/FolderStatisticsView.h"
#include "gui/stats/OverviewView.h"
#include "gui/stats/TreeSizeView.h"
#include "gui/treemap/DiskTreeMapView.h"
#include "gui/treemap/TreemapCanvas.h"
#include "gui/treemap/TreemapDebugPanel.h"
#include "gui/treemap/TreemapNavTool.h"
#include "gui/widgets/FadingPopup.h"
#include "gui/widgets/IconCache.h"
#include "gui/widgets/PleaseWait.h"
#include "gui/widgets/SelectVolumes.h"

namespace tarnfox {

namespace {

// A floating panel with a caption and a close button, shown over the window on demand.
QFrame* CaptionPanel(QWidget* parent, const char* name, const QString& caption,
                     QVBoxLayout** body, QToolButton** closeButton) {
  // The panel starts hidden; its body layout and close button are handed back through the two
  // out-parameters.
  auto* panel = Named(new QFrame(parent), name);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(8, 4, 8, 8);
  auto* header = new QHBoxLayout();
  auto* title = new QLabel("<b>" + caption.toHtmlEscaped() + "</b>", panel);
  header->addWidget(title, 1);
  auto* close = new QToolButton(panel);
  close->setText(QString::fromUtf8("\u2715"));
  close->setAutoRaise(true);
  // The close button's object name is the panel's name plus "Close".
  close->setObjectName(QString(name) + "Close");
  header->addWidget(close);
  layout->addLayout(header);
  *body = layout;
  *closeButton = close;
  panel->hide();
  return panel;
}

// The properties the settings file keeps, in the order of the file.
const char* const kPropertiesList[] = {
    "edLeftCompareDirectory.Text",  "edRightCompareDirectory.Text",
    "edDuplicatesPathList.Text",    "edDuplicatesMinSize.Value",
    "edCompareFilter.Text",         "edEditorFilename.Text",
    "edRenameFilter.Text",          "edRenameDirectory.Text",
    "edTreemapDirectory.Text",      "edDirectoryToAnalyze.Text",
    "edSnapshotsDirectory.Text",    "edCompareVolumes1.Text",
    "edCompareVolumes2.Text",       "edLastTreeMapTab.Text",
    "panelSearchResults.Left",      "panelSearchResults.Top",
    "panelSearchResults.Width",     "panelSearchResults.Height",
    "lbHistory.Items",              "rgFolderColors.ItemIndex",
    "cbCloseOnSelect.Checked",      "cbShowDynamicMenu.Checked",
    "cbShowExtraDirectoryStatisticsColumns.Checked",
    "lbDuplicateSessions.Items",    "cbAutoUpdateTreemap.Checked",
    "cbIncludeFreeSpace.Checked",   "edWinMergePath.Text",
    "cbMonitorChanges.Checked",     "rgSizeShown.ItemIndex",
    "cbCountHardLinksOnce.Checked",
};

}  // namespace

// FormCreate runs inside the constructor, so every page and panel exists before the window is
// first shown.
TFormMain::TFormMain(TPlatform& platform, TMainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), Platform(platform), Options(std::move(options)) {
  setObjectName("FormMain");
  setWindowTitle("Tarnfox");
  FormCreate();
}

// Destruction saves the comparison cache and removes temporary snapshots through FormDestroy.
TFormMain::~TFormMain() { FormDestroy(); }

// ---- creation ----

void TFormMain::FormCreate() {
  // The window is 80% of the primary screen's free area, capped at 1200 by 800; without a screen
  // it keeps Qt's default size.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    resize(std::min(1200, static_cast<int>(work.width() * 0.8)),
           std::min(800, static_cast<int>(work.height() * 0.8)));
  }
  // Made before any page, because the statistics views are constructed from *CoreObjects.
  CoreObjects = std::make_unique<TTarnfoxCore>(Platform, Ui, Options.AppSettingsPath,
                                               Options.PerUserTempFolder);
  Popups = new TPopupNotifier(Platform, Options.AppSettingsPath, this);
  Guard = new TOperationGuard(this);
  // A snapshots-folder edit made during an operation is applied here, once the guard reports that
  // all operations have ended.
  connect(Guard, &TOperationGuard::operationsEnded, this, [this] {
    if (!SnapshotsFolderEditPending) return;
    SnapshotsFolderEditPending = false;
    Core().SnapshotsFolder = edSnapshotsDirectory->text().toStdString();
  });
  // Pop-ups and error lines raised through the core's interface object are shown in this window.
  Ui.PopupSink = [this](const QString& text) { PopupMsg(text); };
  Ui.ErrorLineSink = [this](const QString& line) { AddErrorLine(line); };

  // pcMain holds every top-level page; the analysis page is added first, so it is the one shown
  // until something switches.
  pcMain = Named(new QStackedWidget(this), "pcMain");
  setCentralWidget(pcMain);
  Catalogue = std::make_unique<TSnapshotCatalogue>(Platform, Ui);
  tsDiskX = BuildAnalysisPage();
  pcMain->addWidget(tsDiskX);
  BuildCompareSnapshotsPage();
  tsMultiRename = new TFormMultiRename(*this, pcMain);
  pcMain->addWidget(tsMultiRename);
  tsCompareFiles = new TFormCompareFiles(*this, pcMain);
  pcMain->addWidget(tsCompareFiles);
  tsCompareDirectories = new TFormCompareDirectories(*this, pcMain);
  pcMain->addWidget(tsCompareDirectories);
  BuildDuplicatesPage();
  tsDebug = BuildDebugPage();
  pcMain->addWidget(tsDebug);
  // A hidden page whose widgets only keep values for the settings file.
  tsSettingsCache = BuildSettingsCachePage();
  pcMain->addWidget(tsSettingsCache);
  BuildStatusBar();
  BuildMessagesPanel();
  BuildSaveSnapshotPanel();
  BuildSettingsPanel();
  BuildHoverMenu();
  BuildFileOperationPanel();
  BuildMenus();

  // Made after every widget named in kPropertiesList exists.
  ApplicationSettings = new TTavlinProject(this, Platform, Ui, Options.AppSettingsPath,
                                           Options.ExecutableBaseName);
  ApplicationSettings->PropertiesList.assign(std::begin(kPropertiesList), std::end(kPropertiesList));
  // After loading, values kept in the hidden widgets are pushed into the duplicates page's own
  // controls. The saved minimum size is taken as a whole number and read as megabytes.
  ApplicationSettings->OnProjectLoad = [this] {
    cbShowDynamicMenu->isChecked() ? panelHoverMenu->show() : panelHoverMenu->hide();
    // The duplicates page starts from the folder list, minimum size and sessions kept last time.
    if (auto* saved = findChild<QLineEdit*>("edDuplicatesPathList"))
      tsDuplicates->edPathList->setText(saved->text());
    if (auto* minSize = findChild<QDoubleSpinBox*>("edDuplicatesMinSize")) {
      tsDuplicates->edMinSize->setValue(static_cast<int>(minSize->value()));
      tsDuplicates->cbMin->setCurrentText("MB");
    }
    if (auto* sessions = findChild<QListWidget*>("lbDuplicateSessions")) {
      std::vector<std::string> list;
      for (int i = 0; i < sessions->count(); ++i) list.push_back(sessions->item(i)->text().toStdString());
      tsDuplicates->SetSessions(list);
    }
  };
  // Before saving, the duplicates page's folder list is copied back into the hidden edit that the
  // settings file keeps.
  ApplicationSettings->OnProjectBeforeSave = [this] {
    if (auto* saved = findChild<QLineEdit*>("edDuplicatesPathList"))
      saved->setText(tsDuplicates->edPathList->text());
  };

  const TCommandLine commandLine(Options.Arguments);
  // Decided once, with the time of creation. ProcessCommandLine(false) applies the unarmed half
  // now, and TimerInitTimer applies the armed half later.
  CommandLineDecision = DecideRunMode(commandLine, Platform, NowDateTime(Platform));
  ProcessCommandLine(false);

  // Single-shot, started in FormShow, so the command-line work and the first scan run after the
  // window has been shown.
  TimerInit = new QTimer(this);
  TimerInit->setSingleShot(true);
  TimerInit->setInterval(200);
  connect(TimerInit, &QTimer::timeout, this, [this] { TimerInitTimer(); });
}

QWidget* TFormMain::BuildAnalysisPage() {
  auto* page = Named(new QWidget(), "tsDiskX");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The view's top panel is moved into the header host, and the view itself into tsTreeMap further
  // down.
  TreeMapView = new TFormDiskTreeMap(*this);
  connect(TreeMapView, &TFormDiskTreeMap::selectVolumesRequested, this,
          [this] { bTreeMap_SelectVolumesClick(); });
  // The view asks the settings checkbox at each use instead of keeping a copy of its state.
  TreeMapView->AutoUpdateTreemap = [this] { return cbAutoUpdateTreemap->isChecked(); };
  auto* header = Named(new QWidget(page), "panelTreemapHeaderHost");
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->addWidget(TreeMapView->panelTreemapTop);
  header->setFixedHeight(60);
  layout->addWidget(header);

  panelMainSwitch = Named(new QWidget(page), "panelMainSwitch");
  auto* switchLayout = new QHBoxLayout(panelMainSwitch);
  switchLayout->setContentsMargins(6, 2, 150, 2);  // the navigation pad floats at the right
  // Each view button is checkable and auto-exclusive, so checking one unchecks the others in the
  // row. A click goes to miToolsMenuGenericClick with the button as sender.
  auto viewButton = [&](const char* name, const char* text) {
    auto* button = Named(new QToolButton(panelMainSwitch), name);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    switchLayout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, button] { miToolsMenuGenericClick(button); });
    return button;
  };
  btnTreeMap = viewButton("btnTreeMap", " TreeMap");
  btnTreeMap->setChecked(true);
  btnTreeSize = viewButton("btnTreeSize", " TreeSize");
  btnDirectoryStatistics = viewButton("btnDirectoryStatistics", " Folder Statistics");
  btnFileStatistics = viewButton("btnFileStatistics", " File Statistics");
  btnOverview = viewButton("btnOverview", " Overview");
  switchLayout->addStretch(1);
  bTreeMap_SaveAsSnapshot3 = Named(new QToolButton(panelMainSwitch), "bTreeMap_SaveAsSnapshot3");
  bTreeMap_SaveAsSnapshot3->setText("Save snapshot");
  bTreeMap_SaveAsSnapshot3->setToolTip("Save snapshot");
  // Disabled until the view's snapshotSavable signal enables it.
  bTreeMap_SaveAsSnapshot3->setEnabled(false);
  switchLayout->addWidget(bTreeMap_SaveAsSnapshot3);
  connect(bTreeMap_SaveAsSnapshot3, &QToolButton::clicked, this,
          [this] { bTreeMap_SaveAsSnapshotClick(); });
  connect(TreeMapView, &TFormDiskTreeMap::snapshotSavable, bTreeMap_SaveAsSnapshot3,
          &QToolButton::setEnabled);
  bTreeMap_CompareSnapshotWith =
      Named(new QToolButton(panelMainSwitch), "bTreeMap_CompareSnapshotWith");
  bTreeMap_CompareSnapshotWith->setToolTip("Compare snapshot with...");
  // Enabled by OnScanCompleted once a scan has finished.
  bTreeMap_CompareSnapshotWith->setEnabled(false);
  bTreeMap_CompareSnapshotWith->setText("Compare snapshot with...");
  connect(bTreeMap_CompareSnapshotWith, &QToolButton::clicked, this,
          [this] { bSnapshot_CompareWithClick(); });
  switchLayout->addWidget(bTreeMap_CompareSnapshotWith);
  // Hidden until the init timer or a page switch shows it.
  panelMainSwitch->hide();
  layout->addWidget(panelMainSwitch);

  pcDisk = Named(new QStackedWidget(page), "pcDisk");
  tsTreeMap = Named(new QWidget(), "tsTreeMap");
  auto* treemapLayout = new QVBoxLayout(tsTreeMap);
  treemapLayout->setContentsMargins(0, 0, 0, 0);
  treemapLayout->addWidget(TreeMapView);
  pcDisk->addWidget(tsTreeMap);
  // The tree-size and statistics views work on the shared core objects and are stacked after the
  // treemap page.
  tsTreeSize = new TFormDirectoryAnalysisTreeSize(*CoreObjects);
  tsTreeSize->setObjectName("tsTreeSize");
  pcDisk->addWidget(tsTreeSize);
  connect(tsTreeSize, &TFormDirectoryAnalysisTreeSize::StatusText, this,
          [this](const QString& text) { SetStatus(nullptr, text); });
  tsDirectoryStatistics = new TFolderStatisticsView(*CoreObjects);
  tsFileStatistics = new TFileStatisticsView(*CoreObjects);
  tsVolumeStatistics = new TOverviewView(*CoreObjects);
  pcDisk->addWidget(tsDirectoryStatistics);
  pcDisk->addWidget(tsFileStatistics);
  pcDisk->addWidget(tsVolumeStatistics);
  layout->addWidget(pcDisk, 1);
  // Must follow the creation of the statistics views, whose members the hooks call.
  ConnectStatisticsToScans();
  // The navigation pad floats over the top-right corner of the pages while the treemap shows.
  TreeMapView->panelNavigation->Dock(pcMain);
  // The pad shows only while both stacks show the treemap, and this is checked again whenever
  // either stack changes page.
  const auto showNavigation = [this] {
    TreeMapView->panelNavigation->setVisible(pcMain->currentWidget() == tsDiskX &&
                                             pcDisk->currentWidget() == tsTreeMap);
  };
  connect(pcMain, &QStackedWidget::currentChanged, this, showNavigation);
  connect(pcDisk, &QStackedWidget::currentChanged, this, showNavigation);
  return page;
}

void TFormMain::BuildCompareSnapshotsPage() {
  tsCompareSnapshots = Named(new QWidget(), "tsCompareSnapshots");
  auto* layout = new QVBoxLayout(tsCompareSnapshots);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout();
  auto* back = Named(new QToolButton(tsCompareSnapshots), "bCompareSnapshotsBack");
  back->setText(" << Back");
  bar->addWidget(back);
  bar->addStretch(1);
  layout->addLayout(bar);
  CompareSnapshotsView = new TFormCompareSnapshots(*this, tsCompareSnapshots);
  // The left side must be a snapshot; the right side may also be a folder.
  CompareSnapshotsView->SelectSource = [this](bool right) {
    return SelectSource(/*snapshotsOnly=*/!right, QString());
  };
  layout->addWidget(CompareSnapshotsView, 1);
  pcMain->addWidget(tsCompareSnapshots);
  // Back is handled by its object name in miToolsMenuGenericClick, which returns to the treemap.
  connect(back, &QToolButton::clicked, this, [this, back] { miToolsMenuGenericClick(back); });
}

// Opens the volume chooser modally; an empty result means it was cancelled.
QString TFormMain::SelectSource(bool snapshotsOnly, const QString& filter) {
  TFormSelectVolumes dialog(Platform, Ui, *Catalogue, Core().SnapshotsFolder, this);
  dialog.FlagForceSelectSnapshot = snapshotsOnly;
  if (snapshotsOnly) dialog.SetDirectoryPageVisible(false);
  // A filter that is not a snapshot file name goes into the chooser's filter box as a custom
  // entry.
  if (!filter.isEmpty() && !IsSnapshotFileName(filter.toStdString())) {
    if (auto* edit = dialog.findChild<QLineEdit*>("edFilter")) edit->setText(filter);
    dialog.FlagCustomVolumeX = true;
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  return QString::fromStdString(dialog.ChosenText());
}

void TFormMain::bTreeMap_SelectVolumesClick() {
  // Refused with a pop-up while an operation runs; on a choice the folder box is set and a scan
  // starts right away.
  if (OperationInProgress()) {
    PopupMsg("Another operation is in progress");
    return;
  }
  const QString chosen = SelectSource(false, TreeMapView->edTreemapDirectory->text());
  if (chosen.isEmpty()) return;
  TreeMapView->edTreemapDirectory->setText(chosen);
  TreeMapView->bStartTreemapClick();
}

void TFormMain::bSnapshot_CompareWithClick() {
  TTarnfoxCore& core = Core();
  {
    // The entry count is read under TreeLock, and an empty tree has nothing to compare.
    std::lock_guard lock(core.Tree.TreeLock);
    if (core.Tree.TreeMapEntries.Count() == 0) return;
  }
  const QString folderBox = TreeMapView->edTreemapDirectory->text();
  // The chooser is limited to snapshots and starts from the treemap box's text.
  const QString chosen = SelectSource(true, folderBox);
  if (chosen.isEmpty()) return;
  QString right = folderBox;
  // When a snapshot file is current and its root equals the box's text, the right side becomes
  // that snapshot's file name instead of the folder.
  if (!core.CurrentSnapshotFile.empty() && core.CurrentSnapshotRoot == folderBox.toStdString()) {
    right = QString::fromStdString(ExtractFileName(core.CurrentSnapshotFile));
  }
  pcMain->setCurrentWidget(tsCompareSnapshots);
  CompareSnapshotsView->CompareWith(chosen, right);
}

// The statistics follow the scan: emptied before it (their rows point into the tree), the
// filters and the overview refreshed with every picture update and at the end.
void TFormMain::ConnectStatisticsToScans() {
  TreeMapView->OnResetViews = [this] {
    tsTreeSize->DirectoryAnalysis_Init();
    tsDirectoryStatistics->Clear();
    tsFileStatistics->Clear();
  };
  TreeMapView->OnStatisticsTick = [this] { tsTreeSize->DirectoryAnalysis_ProcessIncremental(false); };
  // Any redraw hook the view had already set is kept and called first.
  const auto baseRedraw = TreeMapView->OnRedraw;
  TreeMapView->OnRedraw = [this, baseRedraw](bool final) {
    if (baseRedraw) baseRedraw(final);
    // Only interim redraws refresh the filters and the overview; after the final one,
    // OnScanCompleted does that.
    if (!final) {
      tsDirectoryStatistics->bDirectoryAnalysis_ApplyFilterClick();
      tsFileStatistics->FilterFiles();
      tsVolumeStatistics->bShowOverviewClick();
    }
  };
  TreeMapView->OnScanCompleted = [this] {
    bTreeMap_CompareSnapshotWith->setEnabled(true);
    if (SizeSettingsPending) {
      // Changed while the job ran, whose sink counted with the mode it started with.
      SizeSettingsPending = false;
      {
        std::lock_guard lock(Core().Tree.TreeLock);
        // ApplySizeMode rewrites the tree, so it runs under TreeLock.
        ApplySizeMode(Core().Tree, SizeSettings());
      }
      // SizesChanged is queued to the event loop instead of being called inside this hook.
      QTimer::singleShot(0, TreeMapView, [view = TreeMapView] { view->SizesChanged(); });
    }
    {
      // The final tree-size pass reads the tree, so it also runs under the lock.
      std::lock_guard lock(Core().Tree.TreeLock);
      tsTreeSize->DirectoryAnalysis_ProcessIncremental(true);
    }
    tsDirectoryStatistics->Refresh();
    tsFileStatistics->FilterFiles();
    tsVolumeStatistics->bShowOverviewClick();
  };
}

QWidget* TFormMain::BuildDebugPage() {
  auto* page = Named(new QWidget(), "tsDebug");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel("Snapshots folder:", page));
  edSnapshotsDirectory = Named(new QLineEdit(page), "edSnapshotsDirectory");
  layout->addWidget(edSnapshotsDirectory);
  layout->addStretch(1);
  // A running scan may read (and switch) the snapshots folder: a change waits for its end.
  connect(edSnapshotsDirectory, &QLineEdit::textChanged, this, [this] {
    // During an operation the edit is only marked pending; the guard's operationsEnded handler
    // applies it.
    SnapshotsFolderEditPending = OperationInProgress();
    if (!SnapshotsFolderEditPending)
      Core().SnapshotsFolder = edSnapshotsDirectory->text().toStdString();
  });
  return page;
}

QWidget* TFormMain::BuildSettingsCachePage() {
  // Values kept between runs for pages that are not built yet.
  auto* page = Named(new QWidget(), "tsSettingsCache");
  auto* layout = new QVBoxLayout(page);
  // These object names are the ones kPropertiesList lists, so the settings file can reach them.
  for (const char* name :
       {"edLeftCompareDirectory", "edRightCompareDirectory", "edDuplicatesPathList",
        "edRenameDirectory", "edDirectoryToAnalyze", "edCompareVolumes1", "edCompareVolumes2"})
    layout->addWidget(Named(new QLineEdit(page), name));
  layout->addWidget(Named(new QLineEdit("*.*", page), "edCompareFilter"));
  layout->addWidget(Named(new QLineEdit("*.*", page), "edRenameFilter"));
  edLastTreeMapTab = Named(new QLineEdit(page), "edLastTreeMapTab");
  layout->addWidget(edLastTreeMapTab);
  auto* minSize = Named(new QDoubleSpinBox(page), "edDuplicatesMinSize");
  minSize->setRange(0, 1e15);
  layout->addWidget(minSize);
  layout->addWidget(Named(new QListWidget(page), "lbHistory"));
  layout->addWidget(Named(new QListWidget(page), "lbDuplicateSessions"));
  layout->addWidget(Named(new QCheckBox(page), "cbShowExtraDirectoryStatisticsColumns"));
  return page;
}

void TFormMain::BuildStatusBar() {
  panelBottomStatus = Named(new QWidget(this), "panelBottomStatus");
  auto* layout = new QHBoxLayout(panelBottomStatus);
  layout->setContentsMargins(6, 2, 6, 2);
  LabelStatus = Named(new QLabel(panelBottomStatus), "LabelStatus");
  LabelStatus2 = Named(new QLabel(panelBottomStatus), "LabelStatus2");
  // LabelStatus2 shows once SetStatus2 writes to it; the cancel button starts hidden.
  LabelStatus2->hide();
  bCancelBottom = Named(new QPushButton("Cancel", panelBottomStatus), "bCancelBottom");
  bCancelBottom->hide();
  layout->addWidget(LabelStatus, 1);
  layout->addWidget(LabelStatus2, 1);
  layout->addWidget(bCancelBottom);
  // Cancel only raises the core control's flag and waits for nothing.
  connect(bCancelBottom, &QPushButton::clicked, this, [this] { Core().Control.CancelRequested = true; });
  statusBar()->addWidget(panelBottomStatus, 1);
  statusBar()->setSizeGripEnabled(true);
}

void TFormMain::BuildMessagesPanel() {
  QVBoxLayout* body;
  QToolButton* close;
  cpanelErrorLog = CaptionPanel(this, "cpanelErrorLog", "Messages", &body, &close);
  memoErrorLog = Named(new QPlainTextEdit(cpanelErrorLog), "memoErrorLog");
  memoErrorLog->setReadOnly(true);
  // The log never takes the keyboard focus, so a message that arrives while the user types does
  // not take it either.
  memoErrorLog->setFocusPolicy(Qt::NoFocus);
  body->addWidget(memoErrorLog, 1);
  auto* clear = Named(new QPushButton("clear", cpanelErrorLog), "bClearErrorLog");
  clear->setFocusPolicy(Qt::NoFocus);
  body->addWidget(clear, 0, Qt::AlignRight);
  connect(clear, &QPushButton::clicked, memoErrorLog, &QPlainTextEdit::clear);
  // Closing the panel also empties the log.
  connect(close, &QToolButton::clicked, this, [this] {
    memoErrorLog->clear();
    cpanelErrorLog->hide();
  });
  close->setFocusPolicy(Qt::NoFocus);
  cpanelErrorLog->resize(520, 220);
}

void TFormMain::BuildSaveSnapshotPanel() {
  QVBoxLayout* body;
  QToolButton* close;
  panelSaveSnapshot = CaptionPanel(this, "panelSaveSnapshot", "Save Snapshot", &body, &close);
  body->addWidget(new QLabel("This will save the current snapshot as", panelSaveSnapshot));
  Edit1 = Named(new QLineEdit(panelSaveSnapshot), "Edit1");
  // The proposed name is read-only; only a comment changes the saved name.
  Edit1->setReadOnly(true);
  body->addWidget(Edit1);
  body->addWidget(new QLabel("Comments: (optional)", panelSaveSnapshot));
  edSaveSnapshotComment = Named(new QLineEdit(panelSaveSnapshot), "edSaveSnapshotComment");
  body->addWidget(edSaveSnapshotComment);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnSaveSnapshotNow = Named(new QPushButton("Save", panelSaveSnapshot), "btnSaveSnapshotNow");
  btnSaveSnapshotNow->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", panelSaveSnapshot), "btnSaveSnapshotCancel");
  buttons->addWidget(btnSaveSnapshotNow);
  buttons->addWidget(cancel);
  body->addLayout(buttons);
  connect(btnSaveSnapshotNow, &QPushButton::clicked, this, [this] { btnSaveSnapshotNowClick(); });
  // Return in the comment box saves, just as the Save button does.
  connect(edSaveSnapshotComment, &QLineEdit::returnPressed, this,
          [this] { btnSaveSnapshotNowClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { btnSaveSnapshotCancelClick(); });
  connect(close, &QToolButton::clicked, this, [this] { btnSaveSnapshotCancelClick(); });
  panelSaveSnapshot->resize(460, 170);
}

void TFormMain::BuildSettingsPanel() {
  QVBoxLayout* body;
  QToolButton* close;
  panelSettings = CaptionPanel(this, "panelSettings", "Settings", &body, &close);
  pcSettings = Named(new QTabWidget(panelSettings), "pcSettings");
  auto* treemap = Named(new QWidget(), "tsSettingsTreemap");
  auto* treemapLayout = new QVBoxLayout(treemap);
  cbAutoUpdateTreemap = Named(new QCheckBox("Auto-update treemap", treemap), "cbAutoUpdateTreemap");
  cbAutoUpdateTreemap->setChecked(true);
  // These two are the settings-panel copies; the treemap view's own checkboxes take their state in
  // FormShow and when the panel closes.
  cbIncludeFreeSpaceSetting = Named(new QCheckBox("Include Free Space", treemap), "cbIncludeFreeSpace");
  cbIncludeFreeSpaceSetting->setChecked(true);
  cbMonitorChangesSetting =
      Named(new QCheckBox("Monitor changes (experimental)", treemap), "cbMonitorChanges");
  cbShowDynamicMenu = Named(new QCheckBox("Show the hover menu", treemap), "cbShowDynamicMenu");
  treemapLayout->addWidget(new QLabel("Folder colors:", treemap));
  rgFolderColors = Named(new QComboBox(treemap), "rgFolderColors");
  rgFolderColors->addItems({"Default colors", "Light colors"});
  treemapLayout->addWidget(rgFolderColors);
  connect(rgFolderColors, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Index 0 gives 0 and any other index gives 1, then the picture is redrawn.
    TreeMapView->imageDiskTreemap->FolderColors = index == 0 ? 0 : 1;
    TreeMapView->imageDiskTreemap->DiskTreeMap_UpdateScreen();
  });
  treemapLayout->addWidget(new QLabel("Size shown:", treemap));
  rgSizeShown = Named(new QComboBox(treemap), "rgSizeShown");
  rgSizeShown->addItems({"apparent size", "disk usage"});
  treemapLayout->addWidget(rgSizeShown);
  cbCountHardLinksOnce = Named(new QCheckBox("Count hard links once", treemap), "cbCountHardLinksOnce");
  cbCountHardLinksOnce->setChecked(true);
  // Both size controls go through ApplySizeSettings, which waits while an operation runs.
  connect(rgSizeShown, &QComboBox::currentIndexChanged, this, [this] { ApplySizeSettings(); });
  connect(cbCountHardLinksOnce, &QCheckBox::toggled, this, [this] { ApplySizeSettings(); });
  // Added after the size controls, so these checkboxes appear below them.
  for (QWidget* w : {static_cast<QWidget*>(cbCountHardLinksOnce), static_cast<QWidget*>(cbAutoUpdateTreemap),
                     static_cast<QWidget*>(cbIncludeFreeSpaceSetting),
                     static_cast<QWidget*>(cbMonitorChangesSetting), static_cast<QWidget*>(cbShowDynamicMenu)})
    treemapLayout->addWidget(w);
  treemapLayout->addStretch(1);
  pcSettings->addTab(treemap, "Treemap");

  auto* apps = Named(new QWidget(), "tsSettingsExternalApps");
  auto* appsLayout = new QVBoxLayout(apps);
  appsLayout->addWidget(new QLabel("File comparison program:", apps));
  edWinMergePath = Named(new QLineEdit("meld", apps), "edWinMergePath");
  appsLayout->addWidget(edWinMergePath);
  // The directory-compare page reads the program's path at each use.
  tsCompareDirectories->ComparisonProgram = [this] { return edWinMergePath->text(); };
  appsLayout->addWidget(new QLabel("Text editor:", apps));
  edEditorFilename = Named(new QLineEdit(apps), "edEditorFilename");
  appsLayout->addWidget(edEditorFilename);
  appsLayout->addStretch(1);
  pcSettings->addTab(apps, "External apps");
  tsShellOptions = Named(new TShellOptionsPage(Platform, Ui, pcSettings), "tsShellOptions");
  pcSettings->addTab(tsShellOptions, "Shell options");
  body->addWidget(pcSettings, 1);
  auto* done = Named(new QPushButton("Close", panelSettings), "bCloseSettings");
  body->addWidget(done, 0, Qt::AlignRight);
  // Closing copies the two settings into the treemap view, applies the hover-menu choice and
  // writes the settings file; both Close and the caption's cross do this.
  auto closeSettings = [this] {
    TreeMapView->cbIncludeFreeSpace->setChecked(cbIncludeFreeSpaceSetting->isChecked());
    TreeMapView->cbMonitorChanges->setChecked(cbMonitorChangesSetting->isChecked());
    cbShowDynamicMenu->isChecked() ? panelHoverMenu->show() : panelHoverMenu->hide();
    ApplicationSettings->SaveProjectX();
    panelSettings->hide();
  };
  connect(done, &QPushButton::clicked, this, closeSettings);
  connect(close, &QToolButton::clicked, this, closeSettings);
  panelSettings->resize(420, 260);
}

void TFormMain::BuildHoverMenu() {
  // Hover-menu entries go through ShowPage, so they switch pages the same way the menus do.
  panelHoverMenu = new THoverMenu(Platform, [this](const QString& name) { ShowPage(name); }, this);
}

void TFormMain::BuildFileOperationPanel() {
  cpanelFileOperation = new TFileOperationPanel(*this, this);
  // A separate tool window rather than a child drawn inside this one.
  cpanelFileOperation->setWindowFlag(Qt::Tool);
  connect(TreeMapView, &TFormDiskTreeMap::renameRequested, cpanelFileOperation,
          &TFileOperationPanel::RenameFileDialog);
  connect(TreeMapView, &TFormDiskTreeMap::fileOperationRequested, this,
          [this](int mode, const QString& path) {
            cpanelFileOperation->ShowFileOperationPanel(mode, {path});
          });
  // After a copy, move, delete or multi-rename, the treemap view is told through FilesChanged.
  connect(cpanelFileOperation, &TFileOperationPanel::filesChanged, TreeMapView,
          &TFormDiskTreeMap::FilesChanged);
  connect(tsMultiRename, &TFormMultiRename::filesChanged, TreeMapView,
          &TFormDiskTreeMap::FilesChanged);
}

void TFormMain::miCopyMoveDeleteFilesClick(QObject* sender) {
  const QString name = sender ? sender->objectName() : QString();
  // An unknown sender gives mode -1, which is passed on without the selection check.
  const int mode = name == "miCopyFiles"   ? TFileOperationPanel::kCopy
                   : name == "miMoveFiles" ? TFileOperationPanel::kMove
                   : name == "miDeleteFiles" ? TFileOperationPanel::kDelete
                                             : -1;
  const std::string current = TreeMapView->Layout->Selection.CurrentItemPath;
  // Copy, move and delete need the item under the treemap pointer; without one, a pop-up explains
  // and nothing opens.
  if (mode >= 0 && current.empty()) {
    PopupMsg("Point at a file or folder in the treemap first");
    return;
  }
  cpanelFileOperation->ShowFileOperationPanel(mode, {QString::fromStdString(current)});
}

void TFormMain::ScanFromMenu(const QString& source) {
  // A cancelled dialog gives an empty source, and nothing happens.
  if (source.isEmpty()) return;
  TreeMapView->edTreemapDirectory->setText(source);
  ShowTreeViewPage(tsTreeMap);
  TreeMapView->bStartTreemapClick();
}

void TFormMain::BuildFileMenu(QMenu* file) {
  const auto add = [this, file](const char* name, const char* text, QKeySequence keys,
                                std::function<void()> act) {
    QAction* action = file->addAction(text);
    action->setObjectName(name);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, std::move(act));
  };
  add("miScanFolder", "Scan Folder...", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    ScanFromMenu(QFileDialog::getExistingDirectory(this, "Scan Folder",
                                                   TreeMapView->edTreemapDirectory->text()));
  });
  add("miOpenSnapshot", "Open Snapshot...", {}, [this] {
    ScanFromMenu(QFileDialog::getOpenFileName(this, "Open Snapshot", edSnapshotsDirectory->text(),
                                              "Snapshots (*.snapshot);;All files (*)"));
  });
  // Only when the snapshot button is enabled, so the shortcut cannot save what the button would
  // not.
  add("miSaveSnapshot", "Save Snapshot...", QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
    if (bTreeMap_SaveAsSnapshot3->isEnabled()) bTreeMap_SaveAsSnapshotClick();
  });
  // Rescan starts a new scan of the folder box's trimmed text.
  add("miRescan", "Rescan", QKeySequence(Qt::Key_F5),
      [this] { ScanFromMenu(TreeMapView->edTreemapDirectory->text().trimmed()); });
  file->addSeparator();
}

void TFormMain::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  BuildFileMenu(file);
  // Each entry's object name picks the mode in miCopyMoveDeleteFilesClick.
  for (auto [name, text] : {std::pair{"miCopyFiles", "Copy file/folder..."},
                            std::pair{"miMoveFiles", "Move file/folder to..."},
                            std::pair{"miDeleteFiles", "Delete file/folder"}}) {
    QAction* action = file->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this,
            [this, action] { miCopyMoveDeleteFilesClick(action); });
  }
  file->addSeparator();
  QAction* quit = file->addAction("&Quit");
  quit->setObjectName("miQuit");
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, &QWidget::close);
  QMenu* view = menuBar()->addMenu("&View");
  // The View entries share miToolsMenuGenericClick, which tells them apart by these object names.
  for (auto [name, text] : {std::pair{"miTreeMap", "TreeMap"},
                            std::pair{"miTreeSize", "TreeSize"},
                            std::pair{"miDirectoryStatistics", "Folder Statistics"},
                            std::pair{"miFileStatistics", "File Statistics"},
                            std::pair{"miOverview", "Overview"}}) {
    QAction* action = view->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, action] { miToolsMenuGenericClick(action); });
  }
  QMenu* tools = menuBar()->addMenu("&Tools");
  QAction* compare = tools->addAction("Compare Snapshots");
  compare->setObjectName("miCompareSnapshots");
  connect(compare, &QAction::triggered, this, [this, compare] { miToolsMenuGenericClick(compare); });
  QAction* compareFiles = tools->addAction("Compare Files");
  compareFiles->setObjectName("miCompareFiles");
  connect(compareFiles, &QAction::triggered, this,
          [this, compareFiles] { miToolsMenuGenericClick(compareFiles); });
  QAction* compareFolders = tools->addAction("Compare Directories");
  compareFolders->setObjectName("miCompareDirectories");
  connect(compareFolders, &QAction::triggered, this,
          [this, compareFolders] { miToolsMenuGenericClick(compareFolders); });
  QAction* duplicates = tools->addAction("Duplicate Files");
  duplicates->setObjectName("miDuplicates");
  connect(duplicates, &QAction::triggered, this,
          [this, duplicates] { miToolsMenuGenericClick(duplicates); });
  QAction* rename = tools->addAction("Multi-Rename");
  rename->setObjectName("miMultiRename");
  connect(rename, &QAction::triggered, this, [this, rename] { miToolsMenuGenericClick(rename); });
  QMenu* options = menuBar()->addMenu("&Options");
  QAction* treemapSettings = options->addAction("Treemap");
  treemapSettings->setObjectName("miSettingsTreemap");
  connect(treemapSettings, &QAction::triggered, this, [this] { ShowSettingsPanel("Treemap"); });
  QAction* appSettings = options->addAction("External apps");
  appSettings->setObjectName("miSettingsExternalApps");
  connect(appSettings, &QAction::triggered, this, [this] { ShowSettingsPanel("External apps"); });
  QAction* shellSettings = options->addAction("Shell options");
  shellSettings->setObjectName("miSettingsShellOptions");
  connect(shellSettings, &QAction::triggered, this, [this] { ShowSettingsPanel("Shell options"); });
  QMenu* help = menuBar()->addMenu("&Help");
  QAction* about = help->addAction("About Tarnfox");
  about->setObjectName("miAbout");
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox::about(this, "About Tarnfox",
                       "Tarnfox " + Q(ProgramVersionText()) +
                           "\n\nShows where the space on a disk went, keeps every scan as a "
                           "snapshot, compares snapshots, folders and files, and renames, copies, "
                           "moves and deletes files safely."
                           "\n\nLicence: GNU General Public License, version 3 or later. "
                           "Tarnfox comes with no warranty.");
  });
}

// ---- showing and the first tick ----

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // FormShow runs on the first show only.
  if (!FormShowDone) {
    FormShowDone = true;
    FormShow();
  }
}

void TFormMain::FormShow() {
  // debug_treemap must be an argument of its own: unlike the switches TCommandLine reads, it is
  // not found with a "/" or a value.
  if (std::find(Options.Arguments.begin(), Options.Arguments.end(), "debug_treemap") !=
      Options.Arguments.end())
    TreeMapView->panelDebug->show();
  // Made on first show; the canvas and the views get their icon lookups only from here on.
  Icons = new TThreadIcons([this] { UpdateActiveListview(); }, this);
  TTreemapCanvas* canvas = TreeMapView->imageDiskTreemap;
  canvas->FolderPicture = Icons->FolderIcon();
  canvas->FileIcon = [this](const QString& name) { return Icons->GetIconForFile(name, false); };
  tsFileStatistics->IconForFile = [this](const QString& name) {
    return Icons->GetIconForFile(name, false);
  };
  tsCompareDirectories->IconForFile = tsFileStatistics->IconForFile;
  // The checkbox exists from BuildSettingsCachePage onward, and its loaded state is read once
  // here.
  tsDirectoryStatistics->ShowExtraColumns =
      findChild<QCheckBox*>("cbShowExtraDirectoryStatisticsColumns")->isChecked();
  canvas->DebugPen = std::find(Options.Arguments.begin(), Options.Arguments.end(), "debug") !=
                     Options.Arguments.end();
  tsCompareDirectories->SetDebug(canvas->DebugPen);
  TreeMapView->cbIncludeFreeSpace->setChecked(cbIncludeFreeSpaceSetting->isChecked());
  TreeMapView->cbMonitorChanges->setChecked(cbMonitorChangesSetting->isChecked());
  cbShowDynamicMenu->isChecked() ? panelHoverMenu->show() : panelHoverMenu->hide();
  ApplySizeSettings();  // the loaded settings set no signal off
  const QString snapshots = edSnapshotsDirectory->text().trimmed();
  // An empty or missing snapshots folder falls back to the settings folder.
  if (snapshots.isEmpty() || !Platform.DirectoryExists(snapshots.toStdString()))
    edSnapshotsDirectory->setText(QString::fromStdString(Options.AppSettingsPath));
  Core().SnapshotsFolder = edSnapshotsDirectory->text().toStdString();
  TimerInit->start();
  // The treemap page is shown unless the command line chose the work, asked for treemap, or gave
  // keepdesigntab to keep the page as built.
  if (!autoCompareMode && !CommandLineDecision.TreemapSwitch &&
      std::find(Options.Arguments.begin(), Options.Arguments.end(), "keepdesigntab") ==
          Options.Arguments.end())
    ShowTreeViewPage(tsTreeMap);
}

void TFormMain::TimerInitTimer() {
  TimerInit->stop();
  ProcessCommandLine(true);
  const std::vector<std::string>& args = Options.Arguments;
  // A snapshot file as the first argument is opened as a scan, whatever mode was decided.
  if (!args.empty() && IsSnapshotFileName(args[0])) {
    TreeMapView->edTreemapDirectory->setText(QString::fromStdString(args[0]));
    TreeMapView->bStartTreemapClick();
  } else if (!autoCompareMode && TreeMapView->edTreemapDirectory->text().isEmpty()) {
    // First run: the whole file system.
    TreeMapView->edTreemapDirectory->setText("/");
    TreeMapView->bStartTreemapClick();
  }
  // The view switch row shows only if the analysis page is current.
  panelMainSwitch->setVisible(pcMain->currentWidget() == tsDiskX);
  // From now on ShowTreeViewPage always shows the view switch row.
  programInitialized = true;
}

// Runs twice with the same decision: unarmed from FormCreate to fill boxes and pick the page,
// armed from the init timer to start the work.
void TFormMain::ProcessCommandLine(bool armed) {
  const TCommandLineDecision& d = CommandLineDecision;
  // autoCompareMode is taken from the decision again on each call.
  autoCompareMode = d.autoCompareMode;
  const TCommandLine commandLine(Options.Arguments);
  if (d.Mode == TRunMode::None && commandLine.IsParam("duplicates")) {
    // "duplicates fn=FILE": the page shows the files named in FILE, not searched yet; the
    // command line chose the work of this run, so no folder is scanned.
    autoCompareMode = true;
    pcMain->setCurrentWidget(tsDuplicates);
    // The file list is loaded only in the armed pass.
    if (armed) tsDuplicates->LoadFileList(commandLine.GetParam("fn"));
    return;
  }
  if (d.Mode == TRunMode::Files) return EnterCompareFilesMode(armed);
  if (d.Mode == TRunMode::Folders) return EnterCompareFoldersMode(armed);
  // None and any other mode leave the window as built.
  if (d.Mode != TRunMode::Tree) return;
  TreeMapView->edTreemapDirectory->setText(QString::fromStdString(d.A));
  if (auto* rename = findChild<QLineEdit*>("edRenameDirectory"))
    rename->setText(QString::fromStdString(d.A));
  if (!armed) {
    // The tree-size page comes back only when the last session left it there ("1") and treemap was
    // not asked for.
    if (d.TreemapSwitch || edLastTreeMapTab->text() != "1") {
      ShowTreeViewPage(tsTreeMap);
    } else {
      pcMain->setCurrentWidget(tsDiskX);
      pcDisk->setCurrentWidget(tsTreeSize);
      btnTreeSize->setChecked(true);
    }
    return;
  }
  // Armed: the window is shown and painted, and pending events are handled, before the scan
  // starts.
  show();
  repaint();
  QApplication::processEvents();
  TreeMapView->bStartTreemapClick();
}

void TFormMain::BuildDuplicatesPage() {
  tsDuplicates = new TFormDuplicates(*this, pcMain);
  pcMain->addWidget(tsDuplicates);
  tsDuplicates->ComparisonProgram = [this] { return edWinMergePath->text(); };
  tsDuplicates->SetDebug(std::find(Options.Arguments.begin(), Options.Arguments.end(), "debug") !=
                         Options.Arguments.end());
  // The sessions are mirrored into the hidden list that the settings file keeps.
  tsDuplicates->OnSessionsChanged = [this](const std::vector<std::string>& sessions) {
    auto* list = findChild<QListWidget*>("lbDuplicateSessions");
    if (!list) return;
    list->clear();
    for (const std::string& session : sessions) list->addItem(QString::fromStdString(session));
  };
}

void TFormMain::EnterCompareFilesMode(bool armed) {
  const TCommandLineDecision& d = CommandLineDecision;
  if (!armed) {
    // Unarmed: fills in the two names and shrinks the window to a 600 by 400 comparer with no
    // menu, no maximize button and no saved size, centred on the primary screen.
    tsCompareFiles->FilenameEditA1->setText(QString::fromStdString(d.A));
    tsCompareFiles->FilenameEditA2->setText(QString::fromStdString(d.B));
    pcMain->setCurrentWidget(tsCompareFiles);
    // The other pages stay out of sight and must not widen the window either.
    for (int i = 0; i < pcMain->count(); ++i)
      if (QWidget* other = pcMain->widget(i); other != tsCompareFiles)
        other->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    menuBar()->hide();
    ApplicationSettings->SaveFormSize = false;
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setMaximumSize(600, 400);
    resize(600, 400);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
    return;
  }
  panelHoverMenu->hide();
  panelMainSwitch->hide();
  // Armed: hides the floating controls and starts the comparison.
  tsCompareFiles->bCompareFilesClick();
}

void TFormMain::EnterCompareFoldersMode(bool armed) {
  const TCommandLineDecision& d = CommandLineDecision;
  if (!armed) {
    // Unarmed: fills both folders, hides the page's navigation and the menu, and keeps the window
    // size out of the settings.
    tsCompareDirectories->edLeftCompareDirectory->setText(QString::fromStdString(d.A));
    tsCompareDirectories->edRightCompareDirectory->setText(QString::fromStdString(d.B));
    tsCompareDirectories->SetNavigationVisible(false);
    pcMain->setCurrentWidget(tsCompareDirectories);
    menuBar()->hide();
    ApplicationSettings->SaveFormSize = false;
    return;
  }
  panelHoverMenu->hide();
  panelMainSwitch->hide();
  show();
  repaint();
  QApplication::processEvents();
  // The source scan and the comparison are two steps, with pending events handled between them.
  tsCompareDirectories->btnScanSourceClick();
  QApplication::processEvents();
  tsCompareDirectories->bCompareFoldersClick();
}

// The icon cache has a new batch: redraw what shows file icons.
void TFormMain::UpdateActiveListview() {
  // The treemap is redrawn only while it is visible and not scanning. The file statistics are
  // always told, and the folder-compare page only while it shows.
  if (pcMain->currentWidget() == tsDiskX && pcDisk->currentWidget() == tsTreeMap &&
      !TreeMapView->Scanning())
    TreeMapView->imageDiskTreemap->DiskTreeMap_UpdateScreen();
  tsFileStatistics->IconsReady();
  if (pcMain->currentWidget() == tsCompareDirectories) tsCompareDirectories->IconsReady();
}

// ---- pages ----

void TFormMain::ShowTreeViewPage(QWidget* page) {
  pcMain->setCurrentWidget(tsDiskX);
  pcDisk->setCurrentWidget(page);
  if (page == tsTreeMap) {
    // Remembers the treemap as the last tree tab ("0"), which the settings file keeps for the next
    // start.
    edLastTreeMapTab->setText("0");
    btnTreeMap->setChecked(true);
  }
  // Before initialisation the switch row keeps its visibility; afterwards it is always shown.
  panelMainSwitch->setVisible(programInitialized || panelMainSwitch->isVisible());
}

void TFormMain::miToolsMenuGenericClick(QObject* sender) {
  const QString name = sender ? sender->objectName() : QString();
  // Menu entries and view buttons share names, so "miTreeMap" and "btnTreeMap" both land here.
  if (name == "miTreeMap" || name == "btnTreeMap") {
    ShowTreeViewPage(tsTreeMap);
    panelMainSwitch->show();
    return;
  }
  if (name == "miCompareSnapshots") {
    pcMain->setCurrentWidget(tsCompareSnapshots);
    return;
  }
  if (name == "miMultiRename") {
    pcMain->setCurrentWidget(tsMultiRename);
    return;
  }
  if (name == "miCompareFiles") {
    pcMain->setCurrentWidget(tsCompareFiles);
    return;
  }
  if (name == "miCompareDirectories") {
    pcMain->setCurrentWidget(tsCompareDirectories);
    return;
  }
  if (name == "miDuplicates") {
    pcMain->setCurrentWidget(tsDuplicates);
    return;
  }
  if (name == "bCompareSnapshotsBack" || name == "bCompareDirectoriesBack") {
    ShowTreeViewPage(tsTreeMap);
    panelMainSwitch->show();
    return;
  }
  // Views match by menu name or by button pointer, because the buttons' object names differ from
  // the menu names.
  const struct {
    const char* Menu;
    QToolButton* Button;
    QWidget* Page;
  } views[] = {{"miTreeSize", btnTreeSize, tsTreeSize},
               {"miDirectoryStatistics", btnDirectoryStatistics, tsDirectoryStatistics},
               {"miFileStatistics", btnFileStatistics, tsFileStatistics},
               {"miOverview", btnOverview, tsVolumeStatistics}};
  for (const auto& view : views) {
    if (name == view.Menu || sender == view.Button) {
      pcMain->setCurrentWidget(tsDiskX);
      pcDisk->setCurrentWidget(view.Page);
      view.Button->setChecked(true);
      panelMainSwitch->show();
      if (view.Page == tsVolumeStatistics) tsVolumeStatistics->bShowOverviewClick();
      // Remembered so that the next start opens on the tree-size view.
      if (view.Page == tsTreeSize) edLastTreeMapTab->setText("1");
      return;
    }
  }
  // Any other name is reported as unknown.
  Ui.ShowMessage("Unknown sender");
}

void TFormMain::ShowSettingsPanel(const QString& page) {
  // The shell options page asks for the current state before the panel opens.
  tsShellOptions->bShellExtension_QueryClick();
  // Tabs are matched by caption: "External apps" selects the second tab.
  for (int i = 0; i < pcSettings->count(); ++i)
    if (pcSettings->tabText(i) == page) {
      pcSettings->setCurrentIndex(i);
      CentreFloatingPanel(panelSettings);
      panelSettings->show();
      panelSettings->raise();
      return;
    }
  Ui.ShowMessage("Unknown sender");
}

void TFormMain::CentreFloatingPanel(QWidget* panel) {
  // Clamped at 0, so a panel larger than the window sits at the top-left corner.
  panel->move(std::max(0, (width() - panel->width()) / 2),
              std::max(0, (height() - panel->height()) / 2));
}

// ---- status, messages, pop-ups ----

void TFormMain::SetStatus(TFormPleaseWait* progress, const QString& text) {
  QString shown = text;
  // Text starting with '>' gets a "processing folder" line above it: ">x" becomes two lines.
  if (shown.startsWith('>')) shown = "processing folder\n" + shown;
  // With a progress window the text goes there instead of the status bar.
  if (progress) {
    progress->SetStatus(shown);
    return;
  }
  // Resets the red colour that SetStatusError may have set.
  LabelStatus->setStyleSheet("color: black");
  LabelStatus->setText(shown);
  if (!panelBottomStatus->isVisible()) panelBottomStatus->show();
}

void TFormMain::SetStatus2(TFormPleaseWait* progress, const QString& text) {
  if (progress) {
    progress->SetStatus2(text);
    return;
  }
  LabelStatus2->setText(text);
  LabelStatus2->show();
}

void TFormMain::SetStatusError(const QString& text) {
  LabelStatus->setStyleSheet("color: red");
  LabelStatus->setText(text);
}

void TFormMain::AddErrorLine(const QString& line) {
  QTextCursor cursor(memoErrorLog->document());
  cursor.movePosition(QTextCursor::Start);
  // Inserted at the start, so the newest line is on top. The newline is added only when the log
  // already holds text, to separate it from the older lines.
  cursor.insertText(line + (memoErrorLog->document()->isEmpty() ? "" : "\n"));
  if (!cpanelErrorLog->isVisible()) {
    // Shown over the window without taking the keyboard focus from where the user types.
    QWidget* focused = QApplication::focusWidget();
    // Placed 20 px in from the right edge and 40 from the bottom, clamped at 0.
    cpanelErrorLog->move(std::max(0, width() - cpanelErrorLog->width() - 20),
                         std::max(0, height() - cpanelErrorLog->height() - 40));
    cpanelErrorLog->show();
    cpanelErrorLog->raise();
    if (focused) focused->setFocus();
  }
}

void TFormMain::PopupMsg(const QString& text) { Popups->PopupMsg(text); }

bool TFormMain::OperationInProgress() const { return Guard->OperationInProgress(); }

TSizeMode TFormMain::SizeSettings() const {
  // Index 1 of rgSizeShown means disk usage; the checkbox adds the hard-link rule.
  return TSizeMode{rgSizeShown->currentIndex() == 1, cbCountHardLinksOnce->isChecked()};
}

void TFormMain::ApplySizeSettings() {
  // During an operation the change is only marked pending; OnScanCompleted applies it.
  if (OperationInProgress()) {
    SizeSettingsPending = true;
    return;
  }
  {
    std::lock_guard lock(Core().Tree.TreeLock);
    // An unchanged mode does nothing, and the view is not told.
    if (Core().Tree.SizeMode == SizeSettings()) return;
    ApplySizeMode(Core().Tree, SizeSettings());
  }
  // SizesChanged is called after the lock has been released.
  TreeMapView->SizesChanged();
}

void TFormMain::ShowPage(const QString& name) {
  // A temporary QObject carries only the name. It matches the name cases, but never a view
  // button's pointer.
  QObject sender;
  sender.setObjectName(name);
  miToolsMenuGenericClick(&sender);
}

// ---- snapshots ----

bool TFormMain::SaveSnapshot(const std::string& target) { return tarnfox::SaveSnapshot(Core(), target); }

void TFormMain::bTreeMap_SaveAsSnapshotClick() {
  const std::string& current = Core().CurrentSnapshotFile;
  // There is nothing to save without a current snapshot file.
  if (current.empty()) return;
  std::string name = ExtractFileName(current);
  // A temporary snapshot's name is offered with the regular snapshot extension instead.
  if (IsTempSnapshotFileName(name))
    name = std::string(WithoutSnapshotExtension(name)) + std::string(kSnapshotExtension);
  Edit1->setText(QString::fromStdString(name));
  edSaveSnapshotComment->clear();
  CentreFloatingPanel(panelSaveSnapshot);
  panelSaveSnapshot->show();
  panelSaveSnapshot->raise();
  edSaveSnapshotComment->setFocus();
}

void TFormMain::btnSaveSnapshotNowClick() {
  std::string name = Edit1->text().toStdString();
  const std::string comment = edSaveSnapshotComment->text().toStdString();
  // A comment is made a valid file name and put between the name and the extension: "scan" with
  // comment "before" becomes "scan - before" plus the extension.
  if (!comment.empty()) {
    name = std::string(WithoutSnapshotExtension(name)) + " - " + ForceValidFilename(comment) +
           std::string(kSnapshotExtension);
  }
  // The panel closes and the button is disabled only when the save succeeds; a failure leaves the
  // panel open.
  if (SaveSnapshot(name)) {
    panelSaveSnapshot->hide();
    bTreeMap_SaveAsSnapshot3->setEnabled(false);
  }
}

void TFormMain::btnSaveSnapshotCancelClick() { panelSaveSnapshot->hide(); }

// ---- events ----

void TFormMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Keeps the settings panel and the progress window centred. The hover menu stays on the top
  // edge, 114 px plus its width from the right.
  if (panelSettings && panelSettings->isVisible()) CentreFloatingPanel(panelSettings);
  if (TreeMapView && TreeMapView->ProgressWindow())
    TreeMapView->ProgressWindow()->ShowCentered();
  if (panelHoverMenu) panelHoverMenu->move(width() - 114 - panelHoverMenu->width(), 0);
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Ctrl+A selects all in the focused text widget, whichever of the three kinds it is. The key is
  // consumed even when no such widget has the focus.
  if (event->key() == Qt::Key_A && mods == Qt::ControlModifier) {
    QWidget* focused = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focused)) edit->selectAll();
    if (auto* edit = qobject_cast<QTextEdit*>(focused)) edit->selectAll();
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) edit->selectAll();
    return;
  }
  // Ctrl+Shift+D opens the treemap's debug panel while the treemap shows, and the debug page
  // otherwise.
  if (event->key() == Qt::Key_D && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    if (pcMain->currentWidget() == tsDiskX && pcDisk->currentWidget() == tsTreeMap) {
      TreeMapView->panelDebug->show();
      TreeMapView->panelDebug->Refresh();
    } else {
      pcMain->setCurrentWidget(tsDebug);
    }
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // Every worker stops at its next check; closing is always allowed.
  Core().Control.ApplicationClosing = true;
  QMainWindow::closeEvent(event);
}

void TFormMain::FormDestroy() {
  // Nothing was made when CoreObjects is null.
  if (!CoreObjects) return;
  TTarnfoxCore& core = Core();
  core.Control.ApplicationClosing = true;
  // The cache is saved only when it was loaded, and a failed save goes to stderr, as the window
  // may already be gone.
  if (core.CompareCache.Loaded())
    if (TStatus s = core.CompareCache.SaveCompareCache(); !s.ok())
      std::fprintf(stderr, "tarnfox: the comparison cache was not saved: %s\n", s.Message().c_str());
  // The current snapshot is deleted only when it is a temporary one.
  if (IsTempSnapshotFileName(core.CurrentSnapshotFile))
    (void)Platform.DeleteFile(core.CurrentSnapshotFile);
  DeleteTemporarySnapshots();
}

void TFormMain::DeleteTemporarySnapshots() {
  // Leftovers of crashed runs go when the last running instance closes.
  if (Platform.RunningProcessCount(Options.ProcessName) > 1) return;
  std::vector<std::string> stale;
  (void)Platform.ListDirectory(Options.AppSettingsPath, [&](const TListingItem& item) {
    // Only plain files with temporary snapshot names are picked.
    if (!(item.Attributes & faDirectory) && IsTempSnapshotFileName(item.Name))
      stale.emplace_back(item.Name);
    return true;
  });
  for (const std::string& name : stale) (void)Platform.DeleteFile(MakeFn(Options.AppSettingsPath, name));
}

}  // namespace tarnfox
