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
  // Lists the files of the "Select duplicate files in:" folder that have a copy in the "where
  // a copy exists in:" folder on the delete panel's path page.
  void bFilterClick();
  // Reads the groups saved for the folder list's text and shows them.
  void bLoadResultsClick();

  // Sessions: the folder lists whose results were saved.
  // Shows those of `sessions` whose results file exists.
  void SetSessions(const std::vector<std::string>& sessions);
  std::vector<std::string> Sessions() const;
  // The chosen session becomes the folder list and its results are shown.
  void bLoadSessionClick();
  // Deletes the chosen session's results file (its files list stays) after asking.
  void bDeleteSessionClick();
  // The session list changed; the window keeps it with its settings.
  std::function<void(const std::vector<std::string>&)> OnSessionsChanged;

  // "debug": the "[by path]" button shows, which opens the statistics per pair of folders.
  void SetDebug(bool debug);
  void bByPathClick();
  class TFolderPairStatsView* StatsView() const { return tsDuplicatesGrouped; }
  // The size range of the page's boxes as the statistics take it (no 1 KB floor).
  int64_t tempMinSize = 0, tempMaxSize = 0;

  // Shows the files named in a plain list, one full name a line, without searching.
  void LoadFileList(const std::string& fileName);

  // The two selected files in a second Tarnfox, or with `external` in the comparison program;
  // the folders of the two selected files in a second Tarnfox.
  void piCompareFilesClick(bool external);
  void piCompareDirectoriesClick();
  // The external comparison program as set in the options; no comparison when empty.
  std::function<QString()> ComparisonProgram;
  // Starts a program with an argument list; false when it could not be started. Tests
  // replace it.
  std::function<bool(const QString& program, const QStringList& arguments)> StartExternal;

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
  QLineEdit* edDuplicate_Filter_Master;
  QCheckBox* cbFilterSubdirectories;
  QPushButton* bFilter;
  QTreeWidget* lvDuplicatesBottom;
  QPushButton* bDeleteSelected;
  QPushButton* bDeleteOthers;
  QPushButton* bCleanupDeleted;
  QPushButton* bExport;
  QComboBox* cbSessions;
  QPushButton* bLoadSession;
  QPushButton* bDeleteSession;
  QPushButton* bByPath;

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
  // Drops every view of the finder's entries before they change or are replaced.
  void ForgetRows();
  // True, after "Another operation is in progress", while a long operation runs.
  bool Busy();
  void AddCurrentSession();
  // The full names of exactly two selected member rows; empty after "Please select two files".
  std::vector<std::string> TwoSelectedFiles();

  IViewHost& Host;
  // The comparison cache the search and the clean-up share. The page keeps its own while the
  // program's objects hold none; one cache per settings folder, so that no save of one drops
  // what another learnt.
  TCompareCache* CompareCache = nullptr;
  std::unique_ptr<TDuplicateFinder> DuplicateFinder;
  TDuplicatesModel* Model;
  TDeleteDuplicatesPanel* cpanelDeleteDuplicates;
  QTimer* TimerLateFilter;
  class TFolderPairStatsView* tsDuplicatesGrouped = nullptr;
};

}  // namespace tarnfox
