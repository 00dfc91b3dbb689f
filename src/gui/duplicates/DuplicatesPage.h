// The page "Duplicates": files of one or more folder trees collected by masks and a size range,
// split into groups of byte-identical files on a worker (DuplicateFinder.h), and shown one group
// after another under a filter. From the rows the surplus copies can be deleted through the
// delete panel (DeleteDuplicatesPanel.h), which never deletes the last copy of a group.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/duplicates/CompareCache.h"
#include "core/duplicates/DuplicateFinder.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class QTreeWidget;

namespace tarnfox {

class IViewHost;
class TDeleteDuplicatesPanel;
class TDuplicatesModel;

class TFormDuplicates : public QWidget {
  Q_OBJECT

 public:
  TFormDuplicates(IViewHost& host, QWidget* parent);
  ~TFormDuplicates() override;

  // Each returns once its work has ended, the window staying responsive meanwhile.
  // Collects the files, then finds the groups.
  void bScanDuplicatesClick();
  void bFindDuplicatesClick();
  // Rebuilds the rows from the filter and the "Match" options now (the boxes do it 300 ms after
  // their last change).
  void RebuildView();

  // The actions on the selected rows.
  void bDeleteSelectedClick();
  void bDeleteOthersClick();
  void piDeleteFilesForPathClick();
  void bCleanupDeletedClick();
  void bExportClick();
  // Reads the groups saved for the folder list's text and shows them.
  void bLoadResultsClick();

  // Selects result rows (tests and the keyboard); the first becomes current.
  void SelectRows(const std::vector<int>& rows);
  // The row of the entry with this full name; -1 when it is not shown.
  int RowOf(const std::string& fullName) const;

  TDuplicateFinder& Finder() { return *DuplicateFinder; }
  TCompareCache& Cache() { return *CompareCache; }
  TDeleteDuplicatesPanel* Panel() const { return cpanelDeleteDuplicates; }

  // Opens a file with its associated program. Tests replace it.
  std::function<void(const QString& file)> OpenFile;

  QLineEdit* edPathList;
  QCheckBox* cbScanSubdirectories;
  QLineEdit* edFileFilter;
  QLineEdit* edExcludeFilter;
  QSpinBox* edMinSize;
  QComboBox* cbMin;
  QSpinBox* edMaxSize;
  QComboBox* cbMax;
  QCheckBox* cbLoadFromPVCache;
  QPushButton* bScanDuplicates;
  QPushButton* bFindDuplicates;
  QLabel* lblProcessedFromCache;
  QLabel* lblProcessedFromDisk;
  QLabel* lblFilesInList;
  QLineEdit* edFilter;
  QCheckBox* cbMatchFilename;
  QCheckBox* cbMatchParentFolderName;
  QLabel* StaticText3x;
  QTableView* lvDuplicates;
  QMenu* pmDuplicates;
  QLabel* lblDuplicatesOf;
  QLineEdit* edDuplicate_Filter_Secondary;
  QTreeWidget* lvDuplicatesBottom;
  QPushButton* bDeleteSelected;
  QPushButton* bDeleteOthers;
  QPushButton* bCleanupDeleted;
  QPushButton* bExport;

 private:
  QWidget* BuildSearchRows();
  QWidget* BuildFilterRow();
  QWidget* BuildBottom();
  void BuildContextMenu();
  void SetInputsEnabled(bool enabled);
  // Runs a finder phase on a worker behind the progress window; false when it was cancelled.
  bool RunPhase(const std::function<bool()>& phase);
  void ShowCounters();
  void ShowRows();
  void SelectionChanged();
  // The one selected member row; null (after "Please select a single file" when `complain`)
  // otherwise.
  TFileEntryDuplicates* SingleSelectedMember(bool complain);
  std::vector<int> SelectedRowNumbers() const;
  void AfterDeletion();

  IViewHost& Host;
  std::unique_ptr<TCompareCache> CompareCache;
  std::unique_ptr<TDuplicateFinder> DuplicateFinder;
  TDuplicatesModel* Model;
  TDeleteDuplicatesPanel* cpanelDeleteDuplicates;
  QTimer* TimerLateFilter;
};

}  // namespace tarnfox
