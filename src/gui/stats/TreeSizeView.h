// The "Treesize" page: the folders of the current tree as an expandable tree, siblings
// largest first, built while the scan runs; beside it the chart of the selected folder's
// direct subfolders with a proportional bar.
#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>

#include "core/stats/TreeSize.h"
#include "gui/widgets/ListViewX.h"

class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTreeView;

namespace tarnfox {

class TTarnfoxCore;
class TTreeSizeItemModel;

class TFormDirectoryAnalysisTreeSize : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kChartRowHeight = 40;

  // `core` must outlive the page.
  explicit TFormDirectoryAnalysisTreeSize(TTarnfoxCore& core, QWidget* parent = nullptr);
  ~TFormDirectoryAnalysisTreeSize() override;

  // Before a scan or a load: empties the folder records (Tree.ResetDirectories), the tree and
  // the chart, forgets the selected node and emits Cleared. Takes TreeLock.
  void DirectoryAnalysis_Init();
  // Turns the folders found since the last call into nodes and re-places the nodes whose
  // size changed. The first pass after DirectoryAnalysis_Init expands and selects the root;
  // later ones refresh the chart, keeping its sort column and selected row. With `final`
  // the status texts "Sorting treeview...", "Preparing treeview..." and "" are emitted.
  // Does nothing once CancelRequested is set. Emits IncrementalPassDone at the end.
  // Takes TreeLock (the scan job calls it with the lock held).
  void DirectoryAnalysis_ProcessIncremental(bool final);
  // Refills the chart of the selected node, keeping its sort and selection, and repaints.
  void Refresh();

  // Node selection: fills the chart with the node's subfolders. `fromUser` resets the sort
  // to "Bar" and shows the folder's path above the chart. A node without a record is ignored.
  void treeview1Change(bool fromUser, TTreeSizeNode* node);
  // The header rule on the chart: a new column sorts in its first order, again inverts.
  void lvDirectoryChartColumnClick(int section);
  // Opens the selected chart row's folder with ShellOpen.
  void lvDirectoryChartDblClick();

  // The folder of the selected tree node / chart row without a trailing separator; with
  // `forShell`, "[files]" is resolved to its folder. Empty when nothing is selected.
  // Take TreeLock.
  QString SelectedNodePath(bool forShell);
  QString SelectedChartRowPath(bool forShell);

  TTreeSizeNode* SelectedNode() const { return Selected; }
  const TTreeSizeTree& Nodes() const { return Tree; }
  // Work of the passes since ResetCounters; an unchanged tree adds nothing.
  const TTreeSizeCounters& Counters() const { return Tree.Counters; }
  void ResetCounters() { Tree.Counters = {}; }
  // The debug buttons above the chart ("Verify Nodes", "^", "v"); they do nothing.
  void SetDebugButtonsVisible(bool visible);

  QTreeView* treeview1 = nullptr;
  QLabel* panelTreesizeTop = nullptr;
  QTableView* lvDirectoryChart = nullptr;
  QMenu* popupChart1 = nullptr;  // on the tree
  QMenu* popupChart2 = nullptr;  // on the chart
  QPushButton* bVerifyNodes = nullptr;
  QPushButton* bNodeUp = nullptr;
  QPushButton* bNodeDown = nullptr;

  // Opens a folder with its associated program (default: the desktop, DesktopShell.h).
  std::function<void(const QString& path)> ShellOpen;
  // "Command prompt here" and "Shell Properties" (default: the terminal and the properties of
  // DesktopShell.h); their menu items are disabled while unset.
  std::function<void(const QString& folder)> CommandPromptHere;
  std::function<void(const QString& path)> ShellProperties;

  TTreeSizeChart Chart;       // the chart rows, their maximum and the sort state
  TLvX<TDirectoryEntry> Lvx;  // the chart rows as the table shows them

 signals:
  // Main window status text during a final pass; empty clears it.
  void StatusText(const QString& text);
  // After every pass: the panel re-sorts the folder statistics, and after a final pass
  // rebuilds them.
  void IncrementalPassDone(bool final);
  // After DirectoryAnalysis_Init: the panel empties its other lists.
  void Cleared();

 private:
  void UpdateTree();
  void ForgetTree();
  void ShowChartRows();
  void PaintChartCell(QPainter& painter, const QRect& cell, int row, int column, bool selected);
  void ShowTreeMenu(const QPoint& pos);
  void ShowChartMenu(const QPoint& pos);
  void FillMenu(QMenu* menu, std::function<QString(bool forShell)> path);

  TTarnfoxCore& Core;
  TTreeSizeTree Tree;
  TTreeSizeItemModel* TreeModel = nullptr;
  TLvXTableModel<TDirectoryEntry>* ChartModel = nullptr;
  TTreeSizeNode* Selected = nullptr;
};

}  // namespace tarnfox
