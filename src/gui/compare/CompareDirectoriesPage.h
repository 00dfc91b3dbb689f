// The page "Compare Directories": the files of a left folder (listed by "Scan", filtered by
// masks and a minimum size) compared with the files at the same places under a right folder
// ("Compare"), shown by outcome and filter words, and the actions on the result: open either
// side, hand a pair to the external comparison program, reset outcomes, delete the left files
// that are identical (each confirmed once more just before), copy the right files' dates to
// identical left files, remove folders left empty, export the rows.
//
// Scanning and comparing run on workers behind the progress window; the delete and date walks
// run here and let the window breathe after every file.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/compare/DirectoryCompare.h"
#include "gui/widgets/ListViewX.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tarnfox {

class IViewHost;
class TCompareDirectoriesModel;
class TEmptyFoldersPanel;
class TFormPleaseWait;

class TFormCompareDirectories : public QWidget {
  Q_OBJECT

 public:
  TFormCompareDirectories(IViewHost& host, QWidget* parent);
  ~TFormCompareDirectories() override;

  // Each returns once its work has ended, the window staying responsive meanwhile.
  void btnScanSourceClick();
  void bCompareFoldersClick();
  void bDeleteFromDiskClick();
  void btnChangeFileDatesClick();
  void bExportClick();
  // Rebuilds the shown rows from the outcome boxes and the filter words.
  void cbStatusFilterChange();
  // The focused row's pair in the external comparison program.
  void piWinMergeClick();
  void ResetFailed();
  void ResetSelected();
  void labelSwapFoldersClick();
  // The icon cache has new icons.
  void IconsReady();
  // "debug": the same folder may be scanned twice, the date button shows from the start.
  void SetDebug(bool debug);
  // The Back button and the caption close button: hidden in the stand-alone window.
  void SetNavigationVisible(bool visible);

  // The records of the last scan (owned) and the rows shown (not owned).
  const TObjectListX<TFileEntryCompare>& Records() const { return Entries; }
  TLvX<TFileEntryCompare> Lvx;
  std::string scannedDirectoryLEFT, scannedDirectoryRIGHT;
  bool flagComparing = false;

  // The dialogs and programs behind the page; tests replace them.
  // An OK/Cancel question; true for OK.
  std::function<bool(const QString& question)> Confirm;
  // The external comparison program as set in the options ("meld" when unset).
  std::function<QString()> ComparisonProgram;
  // Starts a program with an argument list; false when it could not be started.
  std::function<bool(const QString& program, const QStringList& arguments)> StartExternal;
  // The file the export goes to; empty when the user cancelled.
  std::function<QString()> AskExportFile;
  // The icon of a file name; may be unset.
  std::function<QIcon(const QString& fileName)> IconForFile;

  QLineEdit* edLeftCompareDirectory;
  QLineEdit* edRightCompareDirectory;
  QLabel* labelSwapFolders;
  QLineEdit* edCompareFilter;
  QLineEdit* edCompareFilter_Exclude;
  QCheckBox* cb_subdirs_directorycompare;
  QSpinBox* edMinSize;
  QComboBox* cbMin;
  QPushButton* btnScanSource;
  QPushButton* bCompareFolders;
  QPushButton* bCancelCompareDirectories;
  QPushButton* bDeleteFromDisk;
  QPushButton* btnChangeFileDates;
  QPushButton* bExport;
  QPushButton* bCompareDirectoriesBack;
  QPushButton* bCloseCompareDirectories;
  QCheckBox* cbShowIdentical;
  QCheckBox* cbShowLeftOnly;
  QCheckBox* cbDifferentSize;
  QCheckBox* cbLooseCopy;
  QCheckBox* cbOther;
  QLineEdit* edFilter;
  QTableView* lvFilesList;
  QMenu* pmFilesList;
  TEmptyFoldersPanel* panelEmptyFolders;

 private:
  QWidget* BuildFolderRows();
  QWidget* BuildScanRow();
  QWidget* BuildStatusRow();
  void BuildContextMenu();
  void SetBusy(bool busy);
  void ShowRows(std::vector<TFileEntryCompare*> rows);
  // The focused row, or null.
  TFileEntryCompare* FocusedRow() const;
  std::vector<TFileEntryCompare*> SelectedRows() const;
  std::string LeftPath(const TFileEntryCompare& entry) const;
  std::string RightPath(const TFileEntryCompare& entry) const;
  // The context menu's file actions on the left (`right` false) or right side.
  void OpenFile(bool right);
  void OpenFolder(bool right);
  void CopyFilenames(bool right);
  void ShellProperties(bool right);
  void CopyLeftAndRightFilenames();
  // True when the walk must not run: nothing was scanned, or the stored roots name one folder
  // (by identity, so a link or a bind mount counts), which shows the error.
  bool RefuseSameRoots();
  // A progress window without Pause, counted as a running operation until it closes.
  TFormPleaseWait* OpenWalkWindow();
  void ShowEmptyFolders();

  IViewHost& Host;
  TObjectListX<TFileEntryCompare> Entries;
  TCompareDirectoriesModel* Model;
  bool Debug = false;
};

}  // namespace tarnfox
