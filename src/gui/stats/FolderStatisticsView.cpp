/*
 * Builds the "Directory Statistics" page: a table of the tree's folders down to a level threshold,
 * with a size bar per row, export and a context menu. ApplyColumns builds the table model for the
 * current column set. Refresh and the threshold box rebuild Stats' rows under TreeLock, and
 * ShowRows passes them to Lvx and the model. The selection is saved and restored around each
 * change. Cell text and painting read entries under TreeLock because the rows point into the tree,
 * and shell actions go through replaceable hooks that are checked before use.
 */
#include "gui/stats/FolderStatisticsView.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <mutex>

#include "core/model/Core.h"
#include "core/support/DateTime.h"
#include "gui/stats/StatsList.h"
#include "gui/widgets/ColumnFit.h"
#include "gui/widgets/DesktopShell.h"

namespace tarnfox {

namespace {

// Pixels of indent per folder level in the path column: a level-2 folder is drawn 32 px in.
constexpr int kLevelIndent = 16;
// Minimum pixel width that the size text is padded to in the path column.
constexpr int kMinSizeTextWidth = 60;
// Bar colours: dark blue normally, grey on a selected row.
const QColor kBarColor(0, 0, 128);
const QColor kBarSelectedColor(136, 136, 136);

// Column captions in table order, for the model's header.
QStringList Captions(const std::vector<TListColumnInfo<TFolderColumn>>& columns) {
  QStringList captions;
  for (const auto& c : columns) captions << QString::fromUtf8(c.Caption);
  return captions;
}

}  // namespace

TFolderStatisticsView::TFolderStatisticsView(TTarnfoxCore& core, QWidget* parent)
    : QWidget(parent), Core(core) {
  setObjectName("tsDirectoryStatistics");
  // Standard folder and file icons at 16 by 16, drawn in the path column.
  FolderPixmap = style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16);
  FilePixmap = style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16);
  ShellOpen = [](const QString& path) { OpenWithDesktop(path); };
  // Tells the user through the core's popup when no terminal could be opened.
  CommandPromptHere = [this](const QString& folder) {
    if (!OpenTerminalIn(folder)) Core.UI.PopupMsg("No terminal program found");
  };
  ShellProperties = [this](const QString& path) { ShowItemProperties(this, path); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout();
  top->setContentsMargins(8, 4, 8, 4);
  auto* levelsLabel = new QLabel("Visible levels Threshold:", this);
  edLevels = new QSpinBox(this);
  edLevels->setObjectName("edLevels");
  // Thresholds run from 0 to 9999 and start at the statistics' initial threshold.
  edLevels->setRange(0, 9999);
  edLevels->setSingleStep(1);
  edLevels->setValue(TFolderStatistics::kInitialThreshold);
  levelsLabel->setBuddy(edLevels);
  bDirectoryAnalysis_ApplyFilter = new QPushButton("Apply", this);
  bDirectoryAnalysis_ApplyFilter->setObjectName("bDirectoryAnalysis_ApplyFilter");
  // Every value change already rebuilds the rows (see the valueChanged connection), so the Apply
  // button stays hidden.
  bDirectoryAnalysis_ApplyFilter->hide();
  bExportDirectoryAnalysis = new QPushButton(" Export", this);
  bExportDirectoryAnalysis->setObjectName("bExportDirectoryAnalysis");
  top->addWidget(levelsLabel);
  top->addWidget(edLevels);
  top->addWidget(bDirectoryAnalysis_ApplyFilter);
  top->addStretch(1);
  top->addWidget(bExportDirectoryAnalysis);
  layout->addLayout(top);

  lvDirectoryAnalysis = NewStatsTable(this, "lvDirectoryAnalysis");
  layout->addWidget(lvDirectoryAnalysis, 1);
  Lvx.lv = lvDirectoryAnalysis;
  lvDirectoryAnalysis->setItemDelegate(
      new TStatsRowDelegate(lvDirectoryAnalysis, &Core.Tree.TreeLock,
                            [this](QPainter& p, const QRect& cell, int row, int column,
                                   bool selected) { PaintCell(p, cell, row, column, selected); }));
  // Needs the table and its delegate in place; this call creates the first model.
  ApplyColumns();

  // Filled anew on each show by ShowContextMenu.
  popupDirectoryAnalysis = new QMenu(this);
  popupDirectoryAnalysis->setObjectName("popupDirectoryAnalysis");

  connect(edLevels, &QSpinBox::valueChanged, this,
          [this] { bDirectoryAnalysis_ApplyFilterClick(); });
  connect(bDirectoryAnalysis_ApplyFilter, &QPushButton::clicked, this,
          [this] { bDirectoryAnalysis_ApplyFilterClick(); });
  connect(bExportDirectoryAnalysis, &QPushButton::clicked, this,
          [this] { bExportDirectoryAnalysisClick(); });
  connect(lvDirectoryAnalysis->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { lvDirectoryAnalysisColumnClick(section); });
  connect(lvDirectoryAnalysis, &QTableView::doubleClicked, this,
          [this] { lvDirectoryAnalysisDblClick(); });
  connect(lvDirectoryAnalysis, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowContextMenu(pos); });
}

// Returns early unless this is the first call or ShowExtraColumns has changed since the last one.
// The selection is saved before the model swap and restored after it, and the old model is deleted
// only once the view holds the new one.
void TFolderStatisticsView::ApplyColumns() {
  if (ColumnsApplied && AppliedExtraColumns == ShowExtraColumns) return;
  ColumnsApplied = true;
  AppliedExtraColumns = ShowExtraColumns;
  ShownColumns = FolderStatisticsColumns(ShowExtraColumns);
  Lvx.SaveSelectionEx();
  auto* old = Model;
  QItemSelectionModel* oldSelection = lvDirectoryAnalysis->selectionModel();
  Model = new TLvXTableModel<TDirectoryEntry>(
      Lvx, Captions(ShownColumns),
      [this](TDirectoryEntry* entry, int column) {
        std::lock_guard lock(Core.Tree.TreeLock);
        return QString::fromStdString(
            FolderCellText(ShownColumns[column].Column, entry, Core.Tree.PathSeparator));
      },
      this);
  lvDirectoryAnalysis->setModel(Model);
  delete oldSelection;  // the view does not own the selection model it replaces
  delete old;
  for (int i = 0; i < static_cast<int>(ShownColumns.size()); ++i) {
    // Columns without a positive width keep the view's default width.
    if (ShownColumns[i].Width > 0) lvDirectoryAnalysis->setColumnWidth(i, ShownColumns[i].Width);
  }
  FitColumnsOnFirstFill(lvDirectoryAnalysis);
  ShowSortArrow(lvDirectoryAnalysis->horizontalHeader(), ShownColumns, Stats.SortState);
  Lvx.RestoreSelectionEx();
}

void TFolderStatisticsView::ShowRows() {
  Lvx.LvItems = Stats.Rows;
  Model->Reset();
  Lvx.RestoreSelectionEx();
  ShowSortArrow(lvDirectoryAnalysis->horizontalHeader(), ShownColumns, Stats.SortState);
}

// Resets the threshold to its initial value with signals blocked, so the valueChanged handler does
// not rebuild as well. The rows are then rebuilt once and ordered by SortOrDefault.
void TFolderStatisticsView::Refresh() {
  ApplyColumns();
  {
    const QSignalBlocker blocker(edLevels);
    edLevels->setValue(TFolderStatistics::kInitialThreshold);
  }
  std::lock_guard lock(Core.Tree.TreeLock);
  Lvx.SaveSelectionEx();
  Stats.Rebuild(Core.Tree, edLevels->value());
  Stats.SortOrDefault();
  ShowRows();
}

// Rebuilds at the threshold now in the box. Unlike Refresh, it calls no sort step and keeps the
// box's value.
void TFolderStatisticsView::bDirectoryAnalysis_ApplyFilterClick() {
  std::lock_guard lock(Core.Tree.TreeLock);
  Lvx.SaveSelectionEx();
  Stats.Rebuild(Core.Tree, edLevels->value());
  ShowRows();
}

// Forgets the saved selection ids so a later restore does not search for the old tree's rows; this
// takes no lock.
void TFolderStatisticsView::Clear() {
  Lvx.selectedRecordId.clear();
  Stats.Clear();
  Lvx.LvItems.clear();
  Model->Reset();
}

// Sections outside the shown columns are ignored.
void TFolderStatisticsView::lvDirectoryAnalysisColumnClick(int section) {
  if (section < 0 || section >= static_cast<int>(ShownColumns.size())) return;
  std::lock_guard lock(Core.Tree.TreeLock);
  Lvx.SaveSelectionEx();
  Stats.ColumnClick(ShownColumns[section].Column);
  ShowRows();
}

// The file name comes from the current time. The name and the written rows are produced under
// TreeLock, since the rows point into the tree. A failure is reported after the lock is released
// and the file is not opened; on success the export is opened with ShellOpen when that hook is
// set.
void TFolderStatisticsView::bExportDirectoryAnalysisClick() {
  TStatus status;
  {
    std::lock_guard lock(Core.Tree.TreeLock);
    LastExportFile = FolderExportFileName(NowDateTime(Core.Platform), Core.Platform);
    status = ExportFolderRows(Core.Platform, LastExportFile, Stats.Rows, Core.Tree.PathSeparator);
  }
  if (!status.ok()) {
    Core.UI.ShowMessage(status.Message());
    return;
  }
  if (ShellOpen) ShellOpen(QString::fromStdString(LastExportFile));
}

// Picks the row as the file page does: the current row when it is selected, else the first row
// selectedRows reports. forShell chooses which path FolderRowActionPath returns. True is used for
// opening, the terminal and properties; false is used for copying and for the menu's check.
QString TFolderStatisticsView::SelectedRowPath(bool forShell) {
  const QModelIndex current = lvDirectoryAnalysis->selectionModel()->currentIndex();
  int row = -1;
  if (current.isValid() && lvDirectoryAnalysis->selectionModel()->isRowSelected(current.row()))
    row = current.row();
  else if (const QModelIndexList rows = lvDirectoryAnalysis->selectionModel()->selectedRows();
           !rows.isEmpty())
    row = rows.first().row();
  if (row < 0 || row >= static_cast<int>(Lvx.LvItems.size())) return {};
  std::lock_guard lock(Core.Tree.TreeLock);
  return QString::fromStdString(
      FolderRowActionPath(Lvx.LvItems[row], forShell, Core.Tree.PathSeparator));
}

void TFolderStatisticsView::lvDirectoryAnalysisDblClick() {
  const QString path = SelectedRowPath(true);
  if (!path.isEmpty() && ShellOpen) ShellOpen(path);
}

// Rebuilt on every show, so each item's enabled state follows the hooks as they are now.
void TFolderStatisticsView::ShowContextMenu(const QPoint& pos) {
  if (SelectedRowPath(false).isEmpty()) return;
  popupDirectoryAnalysis->clear();
  // Reuses the double-click action.
  popupDirectoryAnalysis->addAction("Open folder", this, [this] { lvDirectoryAnalysisDblClick(); });
  QAction* prompt = popupDirectoryAnalysis->addAction("Command prompt here", this, [this] {
    if (const QString path = SelectedRowPath(true); !path.isEmpty() && CommandPromptHere)
      CommandPromptHere(path);
  });
  prompt->setEnabled(static_cast<bool>(CommandPromptHere));
  popupDirectoryAnalysis->addSeparator();
  popupDirectoryAnalysis->addAction("Copy filename", this, [this] {
    if (const QString path = SelectedRowPath(false); !path.isEmpty())
      QApplication::clipboard()->setText(path);
  });
  QAction* properties = popupDirectoryAnalysis->addAction("Shell Properties", this, [this] {
    if (const QString path = SelectedRowPath(true); !path.isEmpty() && ShellProperties)
      ShellProperties(path);
  });
  properties->setEnabled(static_cast<bool>(ShellProperties));
  popupDirectoryAnalysis->popup(lvDirectoryAnalysis->viewport()->mapToGlobal(pos));
}

void TFolderStatisticsView::PaintCell(QPainter& painter, const QRect& cell, int row, int column,
                                      bool selected) {
  if (row >= static_cast<int>(Lvx.LvItems.size()) ||
      column >= static_cast<int>(ShownColumns.size()))
    return;
  const TDirectoryEntry* entry = Lvx.LvItems[row];
  const TListColumnInfo<TFolderColumn>& info = ShownColumns[column];
  switch (info.Column) {
    case TFolderColumn::Path: {
      // Level 2 gives a 32 px indent, which puts the icon at 35 px and the text at 57 px from the
      // cell's left edge.
      const int indent = entry->Level() * kLevelIndent;
      // Files pseudo entries get the file icon; all other entries get the folder icon.
      const QPixmap& icon = entry->IsFilesPseudoEntry() ? FilePixmap : FolderPixmap;
      if (!icon.isNull()) painter.drawPixmap(cell.left() + indent + 3, cell.top(), icon);
      // The sizes line up as a right-aligned block in front of the names.
      QString size = QString::fromStdString(FolderSizeMBText(entry));
      while (painter.fontMetrics().horizontalAdvance(size) < kMinSizeTextWidth) size.prepend(' ');
      const QString text = size + "  " + QString::fromUtf8(entry->FolderName());
      painter.drawText(cell.adjusted(indent + 25, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
      return;
    }
    case TFolderColumn::Bar: {
      // The bar's arithmetic counts from the exclusive right edge (left + width).
      const int left = cell.left() + 2;
      // The usable width is the cell width minus 22, so a 122 px cell gives 100 px.
      // FolderBarLength turns the percentage from the parent and that width into the bar's length,
      // drawn 2 px in from the top and bottom.
      const int usable = (cell.left() + cell.width() - 20) - left;
      const int length = FolderBarLength(GetPercentageFromParent(entry), usable);
      painter.fillRect(QRect(left, cell.top() + 2, length, cell.height() - 4),
                       selected ? kBarSelectedColor : kBarColor);
      return;
    }
    // Every other column draws its text with the column's alignment.
    default:
      DrawCellText(
          painter, cell,
          QString::fromStdString(FolderCellText(info.Column, entry, Core.Tree.PathSeparator)),
          info.RightAligned);
  }
}

}  // namespace tarnfox
