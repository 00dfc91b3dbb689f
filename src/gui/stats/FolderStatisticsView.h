// The "Folder Statistics" page: every folder record of the current tree down to a chosen
// depth in one flat sortable table, with its CSV export.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/stats/FolderStatistics.h"
#include "gui/widgets/ListViewX.h"

class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tarnfox {

class TTarnfoxCore;

class TFolderStatisticsView : public QWidget {
  Q_OBJECT

 public:
  // `core` must outlive the view.
  explicit TFolderStatisticsView(TTarnfoxCore& core, QWidget* parent = nullptr);

  // Whether the "Path" and "Bar" columns are shown; takes effect at the next Refresh.
  bool ShowExtraColumns = true;

  // After a scan or a load: applies ShowExtraColumns, sets the threshold back to 1 and
  // rebuilds; the first time the rows are in tree order ("Full Path" becomes the sort
  // column), later the user's sort column is kept. Takes TreeLock.
  void Refresh();
  // Lists the records down to the threshold and sorts them by the sort column; the selection
  // is kept where its rows are still listed. Takes TreeLock (callers may already hold it).
  void bDirectoryAnalysis_ApplyFilterClick();
  // Forgets the rows; call before the tree is reset, since they point into it.
  void Clear();
  // Writes the listed rows to "treeoutput_<time stamp>.csv" in the temporary folder and opens
  // it with ShellOpen. A write failure goes to the core's user interface and opens nothing.
  void bExportDirectoryAnalysisClick();
  // The header rule: a new column sorts in its first order, the sort column again inverts.
  void lvDirectoryAnalysisColumnClick(int section);
  // Opens the selected row's folder (for a "[files]" row, the folder holding the files).
  void lvDirectoryAnalysisDblClick();

  // The path the context actions work on, without a trailing separator; with `forShell` a
  // "[files]" row gives its folder. Empty without a selected row. Takes TreeLock.
  QString SelectedRowPath(bool forShell);
  // The columns shown, in section order.
  const std::vector<TListColumnInfo<TFolderColumn>>& Columns() const { return ShownColumns; }

  QSpinBox* edLevels = nullptr;                           // "Visible levels Threshold:"
  QPushButton* bDirectoryAnalysis_ApplyFilter = nullptr;  // "Apply", hidden
  QPushButton* bExportDirectoryAnalysis = nullptr;        // " Export"
  QTableView* lvDirectoryAnalysis = nullptr;
  QMenu* popupDirectoryAnalysis = nullptr;

  // Row icons of the "Path" column; the style's folder and file icons until the window sets
  // its own.
  QPixmap FolderPixmap;
  QPixmap FilePixmap;
  // Opens a file or folder with its associated program (default: the desktop, DesktopShell.h).
  std::function<void(const QString& path)> ShellOpen;
  // "Command prompt here" and "Shell Properties" (default: the terminal and the properties of
  // DesktopShell.h); their menu items are disabled while unset.
  std::function<void(const QString& folder)> CommandPromptHere;
  std::function<void(const QString& path)> ShellProperties;

  TFolderStatistics Stats;     // the rows and the sort state
  TLvX<TDirectoryEntry> Lvx;   // the rows as the table shows them
  std::string LastExportFile;  // the file the last export wrote

 private:
  void ApplyColumns();
  void ShowRows();  // publishes Stats.Rows to the table, keeping the selection
  void PaintCell(QPainter& painter, const QRect& cell, int row, int column, bool selected);
  void ShowContextMenu(const QPoint& pos);

  TTarnfoxCore& Core;
  TLvXTableModel<TDirectoryEntry>* Model = nullptr;
  std::vector<TListColumnInfo<TFolderColumn>> ShownColumns;
  bool ColumnsApplied = false;
  bool AppliedExtraColumns = true;
};

}  // namespace tarnfox
