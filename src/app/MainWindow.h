// The main window: every tool of Tarnfox is a page of it. It owns the process-wide objects
// (the core), the status line, the "Messages" log, pop-up notices, the settings and the
// operation guard that lets one long operation run at a time.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "core/model/Core.h"
#include "gui/GuiUserInterface.h"
#include "gui/ViewHost.h"

class QAbstractButton;
class QCheckBox;
class QMenu;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace tarnfox {

class TFormDiskTreeMap;
class TFormPleaseWait;
class TPopupNotifier;
class TTavlinProject;
class TFolderStatisticsView;
class TFormDirectoryAnalysisTreeSize;
class TFileStatisticsView;
class TOverviewView;
class TFormCompareSnapshots;
class TOperationGuard;
class TSnapshotCatalogue;
class TThreadIcons;

struct TMainWindowOptions {
  std::vector<std::string> Arguments;  // the command line, program name excluded
  std::string AppSettingsPath;         // ends with "/"
  std::string PerUserTempFolder;
  std::string ExecutableBaseName = "tarnfox";  // names the settings files
  std::string ProcessName = "tarnfox-gui";     // other running instances of the window
};

class TFormMain : public QMainWindow, public IViewHost {
  Q_OBJECT

 public:
  TFormMain(TPlatform& platform, TMainWindowOptions options, QWidget* parent = nullptr);
  ~TFormMain() override;

  TGuiUserInterface& UI() { return Ui; }
  TFormDiskTreeMap* DiskTreeMap() { return TreeMapView; }
  TPopupNotifier& PopupNotifier() { return *Popups; }

  // The pages' host.
  TTarnfoxCore& Core() override { return *CoreObjects; }
  QWidget* HostWindow() override { return this; }
  void SetStatus(TFormPleaseWait* progress, const QString& text) override;
  void SetStatus2(TFormPleaseWait* progress, const QString& text) override;
  void SetStatusError(const QString& text) override;
  void AddErrorLine(const QString& line) override;
  void PopupMsg(const QString& text) override;
  TOperationGuard& Operations() override { return *Guard; }
  void ShowPage(const QString& name) override;

  // True while a progress window of a long operation exists.
  bool OperationInProgress() const;
  // "Size shown" and "Count hard links once" as the settings page holds them.
  TSizeMode SizeSettings() const;
  // Brings the tree and every view to the size settings; while a job runs, when it has ended.
  void ApplySizeSettings();

  // Turns the current temporary snapshot into a named one (messages on failure).
  bool SaveSnapshot(const std::string& target);

  // Page switching by the sender's object name (menu item or view button).
  void miToolsMenuGenericClick(QObject* sender);
  // "Copy file/folder...", "Move file/folder to...", "Delete file/folder": the panel for the
  // treemap's current item.
  void miCopyMoveDeleteFilesClick(QObject* sender);
  void ShowSettingsPanel(const QString& page);
  void bTreeMap_SaveAsSnapshotClick();
  void btnSaveSnapshotNowClick();
  void btnSaveSnapshotCancelClick();

  bool autoCompareMode = false;
  bool programInitialized = false;
  TCommandLineDecision CommandLineDecision;

  // Controls other parts of the program and the tests reach by name.
  QStackedWidget* pcMain = nullptr;
  QWidget* tsDiskX = nullptr;
  QStackedWidget* pcDisk = nullptr;
  QWidget* tsTreeMap = nullptr;
  QWidget* tsDebug = nullptr;
  QWidget* tsSettingsCache = nullptr;
  QWidget* panelMainSwitch = nullptr;
  QToolButton* btnTreeMap = nullptr;
  QToolButton* btnTreeSize = nullptr;
  QToolButton* btnDirectoryStatistics = nullptr;
  QToolButton* btnFileStatistics = nullptr;
  QToolButton* btnOverview = nullptr;
  TFormDirectoryAnalysisTreeSize* tsTreeSize = nullptr;
  TFolderStatisticsView* tsDirectoryStatistics = nullptr;
  TFileStatisticsView* tsFileStatistics = nullptr;
  TOverviewView* tsVolumeStatistics = nullptr;
  QWidget* tsCompareSnapshots = nullptr;
  TFormCompareSnapshots* CompareSnapshotsView = nullptr;
  QToolButton* bTreeMap_SaveAsSnapshot3 = nullptr;
  QToolButton* bTreeMap_CompareSnapshotWith = nullptr;
  QWidget* panelBottomStatus = nullptr;
  QLabel* LabelStatus = nullptr;
  QLabel* LabelStatus2 = nullptr;
  QPushButton* bCancelBottom = nullptr;
  QFrame* cpanelErrorLog = nullptr;
  QPlainTextEdit* memoErrorLog = nullptr;
  QFrame* panelSaveSnapshot = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* edSaveSnapshotComment = nullptr;
  QPushButton* btnSaveSnapshotNow = nullptr;
  QFrame* panelSettings = nullptr;
  class TFileOperationPanel* cpanelFileOperation = nullptr;
  class TFormMultiRename* tsMultiRename = nullptr;
  class TFormCompareFiles* tsCompareFiles = nullptr;
  class TFormCompareDirectories* tsCompareDirectories = nullptr;
  class TFormDuplicates* tsDuplicates = nullptr;
  QTabWidget* pcSettings = nullptr;
  class TShellOptionsPage* tsShellOptions = nullptr;
  QLineEdit* edSnapshotsDirectory = nullptr;
  QLineEdit* edLastTreeMapTab = nullptr;
  QCheckBox* cbAutoUpdateTreemap = nullptr;
  QCheckBox* cbIncludeFreeSpaceSetting = nullptr;
  QCheckBox* cbMonitorChangesSetting = nullptr;
  QCheckBox* cbShowDynamicMenu = nullptr;
  QComboBox* rgFolderColors = nullptr;
  QComboBox* rgSizeShown = nullptr;  // "apparent size", "disk usage"
  QCheckBox* cbCountHardLinksOnce = nullptr;
  QLineEdit* edWinMergePath = nullptr;
  QLineEdit* edEditorFilename = nullptr;
  QFrame* panelHoverMenu = nullptr;
  TTavlinProject* ApplicationSettings = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class TFormDiskTreeMap;

  void FormCreate();
  void FormShow();
  void TimerInitTimer();
  void ProcessCommandLine(bool armed);
  void FormDestroy();
  void DeleteTemporarySnapshots();
  QWidget* BuildAnalysisPage();
  QWidget* BuildSettingsCachePage();
  QWidget* BuildDebugPage();
  void BuildStatusBar();
  void BuildMessagesPanel();
  void BuildSaveSnapshotPanel();
  void BuildSettingsPanel();
  void BuildHoverMenu();
  void BuildFileOperationPanel();
  // `tarnfox FILE1 FILE2`: the window shows the file comparison alone, 600 x 400.
  void EnterCompareFilesMode(bool armed);
  // `tarnfox FOLDER1 FOLDER2`: the folder comparison alone, scanned and compared at once.
  void EnterCompareFoldersMode(bool armed);
  void BuildDuplicatesPage();
  void BuildMenus();
  // Scan Folder, Open Snapshot, Save Snapshot and Rescan.
  void BuildFileMenu(QMenu* file);
  // Shows the treemap and scans or loads `source` (nothing for an empty one).
  void ScanFromMenu(const QString& source);
  void CentreFloatingPanel(QWidget* panel);
  void ShowTreeViewPage(QWidget* page);
  void UpdateActiveListview();
  void ConnectStatisticsToScans();
  void BuildCompareSnapshotsPage();
  // The source dialog; empty when cancelled.
  QString SelectSource(bool snapshotsOnly, const QString& filter);
 public:
  // Compares the current tree with a snapshot the user picks.
  void bSnapshot_CompareWithClick();
  void bTreeMap_SelectVolumesClick();
 private:

  TPlatform& Platform;
  TMainWindowOptions Options;
  TGuiUserInterface Ui;
  std::unique_ptr<TTarnfoxCore> CoreObjects;
  TPopupNotifier* Popups = nullptr;
  TThreadIcons* Icons = nullptr;
  std::unique_ptr<TSnapshotCatalogue> Catalogue;
  TFormDiskTreeMap* TreeMapView = nullptr;
  QTimer* TimerInit = nullptr;
  TOperationGuard* Guard = nullptr;
  bool SnapshotsFolderEditPending = false;  // edited while an operation ran
  bool SizeSettingsPending = false;         // likewise
  bool FormShowDone = false;
};

}  // namespace tarnfox
