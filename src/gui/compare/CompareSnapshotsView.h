// The "Compare Snapshots" page: names a newer (right) and an older (left) snapshot, runs
// TThreadCompareSnapshots behind the progress window, and turns its merged lists into an
// overview and sortable, filterable category lists.
//
// Every list row is a pointer into the worker's merged lists, so the worker of the last run is
// kept until the next run replaces it; lists are emptied before that happens.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/compare/CompareCategories.h"
#include "core/compare/SnapshotCompare.h"
#include "gui/compare/CompareListSet.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarnfox {

class IViewHost;
class TThreadIcons;

class TFormCompareSnapshots : public QWidget {
  Q_OBJECT

 public:
  explicit TFormCompareSnapshots(IViewHost& host, QWidget* parent = nullptr);
  ~TFormCompareSnapshots() override;

  // Runs a comparison of the two boxes; returns when the run has ended (the interface stays
  // responsive meanwhile). Messages go to the main window.
  void bStartClick();
  // Fills the right box with `right` and the left one with `left`, shows "Overview" and runs.
  void CompareWith(const QString& left, const QString& right);

  // Rebuilds every list from the last run (check boxes, filter timer).
  void cb_ShowFiltered_Click();
  void ed_FilterChange();
  void TimerFilterTimer();

  // Shows the page of a navigation entry by its caption path ("Files/New files",
  // "_Mixed/Files", "Overview").
  void ShowPage(const QString& captionPath);
  // Whether the file path (rather than the folder path) is the one the context menu acts on.
  bool FilePageShowing() const;
  // The path the context menu acts on; empty when nothing applicable is selected.
  QString ContextPath() const;
  void miOpenFileLocationClick();
  void miCommandPromptClick();
  void miCopyFilenameClick();

  // Asked before swapping two snapshots given in the wrong order; true swaps, false stops.
  // Defaults to an OK/Cancel message box.
  std::function<bool(const QString& question)> AskSwap;
  // Picks a snapshot for the right (true) or left box; empty keeps the box. Defaults to a file
  // dialog in the snapshots folder.
  std::function<QString(bool right)> SelectSource;
  // Opens a URL with the desktop; replaced by tests.
  std::function<void(const QString& url)> OpenWithDesktop;
  // Called on every 100 ms progress tick of a run.
  std::function<void()> OnProgressTick;

  // The last file and folder selected in any list (full paths); empty when nothing is.
  QString LastSelectedFile;
  QString LastSelectedFolder;

  // The rows shown, in row order (for the main window's tools and the tests).
  const std::vector<TMergedFileEntry*>& FileRows(QTableView* list) const;
  const std::vector<TMergedFolderEntry*>& FolderRows(QTableView* list) const;
  // The worker of the last run (its merged lists back every row); null before the first run.
  const TThreadCompareSnapshots* LastRun() const { return Worker.get(); }

  QLineEdit* dirEdit1;  // right (newer) source
  QLineEdit* dirEdit2;  // left (older) source
  QToolButton* bSelectVolumes1;
  QToolButton* bSelectVolumes2;
  QPushButton* bStart;
  QPushButton* bCancel;
  QLineEdit* ed_Filter;
  QTimer* TimerFilter;
  QTreeWidget* tvNavigation;
  QStackedWidget* pcCompare;
  QTableWidget* lvOverview;
  QTableView* lvNewFiles;
  QTableView* lvDeletedFiles;
  QTableView* lvUpdatedFiles;
  QTableView* lvMovedFiles;
  QTableView* lvNewDirectories;
  QTableView* lvDeletedDirectories;
  QTableView* lvUpdatedDirectories;
  QTableView* lvMovedDirectories;
  QTableView* lvDirectories;
  QTableView* lvFiles;
  QLabel* lblTotalsNewFiles;
  QLabel* lblTotalsDeletedFiles;
  QLabel* lblTotalsUpdatedFiles;
  QLabel* lblTotalsMovedFiles;
  QCheckBox* cb_ShowIdentical;
  QCheckBox* cb_ShowNew;
  QCheckBox* cb_ShowDeleted;
  QCheckBox* cb_ShowUpdated;
  QCheckBox* cb_ShowMoved;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using TFileList = TCompareList<TMergedFileEntry>;
  using TFolderList = TCompareList<TMergedFolderEntry>;

  void BuildTopPanel(QWidget* top);
  // The box of the right (newer) or left snapshot with its label and select button.
  void BuildSourceRow(QGridLayout* grid, bool right);
  // The navigation tree beside the stack of pages.
  QSplitter* BuildPages();
  QWidget* BuildOverviewPage();
  QWidget* BuildListPage(QTableView*& view, QLabel** totals, const char* name);
  QWidget* BuildMixedPage();
  QHBoxLayout* BuildShowBoxes();
  // The lists behind the list views; after BuildPages.
  void BuildLists();
  void BuildNavigation();
  // The dialogs and the desktop behind AskSwap, SelectSource and OpenWithDesktop.
  void SetDefaultCallbacks();
  void ConnectList(QTableView* view);
  void ShowContextMenu(QTableView* view, const QPoint& pos);
  void SelectionChanged(QTableView* view);
  std::string ResolveSource(const QString& text) const;
  void ClearLists();
  void FillOverview();
  TCompareShowFlags ShowFlags() const;
  // Rebuild the lists from the merged lists of the last run; with `sortCategories` the
  // category lists that have a sort column are sorted again.
  void FolderPass(bool sortCategories);
  void FilePass(bool sortCategories);
  void SetTotals(QLabel* label, const std::string& text);

  IViewHost& Host;
  std::unique_ptr<TThreadCompareSnapshots> Worker;
  TThreadIcons* Icons = nullptr;
  TCompareListSet<TMergedFileEntry> FileLists;
  TCompareListSet<TMergedFolderEntry> FolderLists;
  QWidget* tsOverview = nullptr;
  QWidget* tsMixed = nullptr;
  QStackedWidget* pcMixed = nullptr;
  QWidget* tsMixedFiles = nullptr;
  bool Running = false;
};

}  // namespace tarnfox
