/*
 * Shows the folder records as an expandable tree of nodes next to a chart of the selected node's
 * rows, with size bars. TTreeSizeItemModel exposes the TTreeSizeTree nodes to the QTreeView. Each
 * DirectoryAnalysis_ProcessIncremental pass sorts the records and runs UpdateTree, which builds
 * the nodes in one model reset or announces new children and sibling moves on a tree that already
 * exists. A change of the current node runs treeview1Change, which fills Chart from the node's
 * record and hands Chart.Rows to the table through Lvx and ChartModel. Records are read under
 * Core.Tree.TreeLock, and the context-menu actions call the shell hooks only after releasing it.
 */
#include "gui/stats/TreeSizeView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <mutex>

#include "core/model/Core.h"
#include "gui/stats/StatsList.h"
#include "gui/widgets/ColumnFit.h"
#include "gui/widgets/DesktopShell.h"

namespace tarnfox {

namespace {

// The bar's front face is green, or kBarSelectedColor on a selected row; the darker top face and
// the red side face give it depth.
const QColor kBarColor(0, 128, 0);
const QColor kBarSelectedColor(136, 136, 136);
const QColor kBarTopColor(0, 94, 0);
const QColor kBarSideColor(187, 0, 0);
// In the Path column the bold size text is right-aligned within the first kSizeBoxWidth pixels,
// and the folder name starts at kNameOffset, which leaves a 15-pixel gap.
constexpr int kSizeBoxWidth = 100;
constexpr int kNameOffset = 115;

TTreeSizeNode* NodeOfIndex(const QModelIndex& index) {
  // An index carries its node pointer; an invalid index gives nullptr, which NodeOrTop turns into
  // the invisible top node.
  return index.isValid() ? static_cast<TTreeSizeNode*>(index.internalPointer()) : nullptr;
}

}  // namespace

// The node tree as a Qt model. Rows are read straight from the nodes, which only the GUI
// thread changes, so reading them needs no lock. A node's children past ShownChildren are
// not shown until PublishNewChildren announces them.
class TTreeSizeItemModel : public QAbstractItemModel {
 public:
  // The tree is held by reference and must stay alive as long as the model answers queries.
  TTreeSizeItemModel(TTreeSizeTree& tree, QIcon folderIcon, QObject* parent)
      : QAbstractItemModel(parent), Tree(tree), FolderIcon(std::move(folderIcon)) {}

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    const TTreeSizeNode* p = NodeOrTop(parent);
    // Only the first ShownChildren children exist as rows. Example: with 5 children and
    // ShownChildren 3, rows 0 to 2 are valid and row 3 gives an invalid index.
    if (column != 0 || row < 0 || row >= p->ShownChildren) return {};
    return createIndex(row, 0, p->Children[row]);
  }
  QModelIndex parent(const QModelIndex& child) const override {
    const TTreeSizeNode* node = NodeOfIndex(child);
    // Children of the top node are top-level rows, so their parent is the invalid root index.
    if (!node || !node->Parent || node->Parent == &Tree.Top()) return {};
    // The parent's position comes from its stored Row, so Row must be kept current whenever nodes
    // move (see EndMoves).
    return createIndex(node->Parent->Row, 0, node->Parent);
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // Only column 0 has children.
    if (parent.isValid() && parent.column() != 0) return 0;
    return NodeOrTop(parent)->ShownChildren;
  }
  int columnCount(const QModelIndex& = {}) const override { return 1; }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    const TTreeSizeNode* node = NodeOfIndex(index);
    if (!node) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(node->Caption);
    // Every node shows the same folder icon, taken from the style in the constructor.
    if (role == Qt::DecorationRole) return FolderIcon;
    return {};
  }

  QModelIndex IndexOf(TTreeSizeNode* node) const {
    // Both nullptr and the top node map to the invalid root index, which matches what parent()
    // returns.
    if (!node || node == &Tree.Top()) return {};
    return createIndex(node->Row, 0, node);
  }

  // One insertion per parent; `grown` lists parents before their children, so every parent
  // is already visible when its own new rows are announced.
  void PublishNewChildren(const std::vector<TTreeSizeNode*>& grown) {
    for (TTreeSizeNode* p : grown) {
      // Example: with ShownChildren 3 and 5 children, rows 3 and 4 are announced and ShownChildren
      // becomes 5. With no new children, last is 2, which is less than 3, so the parent is
      // skipped; a childless parent gives -1 and is skipped as well.
      const int last = static_cast<int>(p->Children.size()) - 1;
      if (last < p->ShownChildren) continue;
      beginInsertRows(IndexOf(p), p->ShownChildren, last);
      // ShownChildren has to grow before endInsertRows, because views query rowCount at that point
      // and must see the new rows.
      p->ShownChildren = last + 1;
      endInsertRows();
    }
  }

  void BeginReset() { beginResetModel(); }
  void EndReset() {
    // After a reset every child is shown, so no rows are left waiting for PublishNewChildren.
    Tree.ShowAllChildren();
    endResetModel();
  }

  // Moves among siblings are announced as one layout change per pass: the views keep their
  // expanded, current and selected nodes, which follow their nodes to the new rows.
  void BeginMoves() {
    // VerticalSortHint tells views that only the order of rows changes, not the tree's structure.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes, which hold the views' expanded, current and selected rows, are
    // captured with their old rows before the nodes are reordered.
    MovedFrom = persistentIndexList();
  }
  void EndMoves() {
    QModelIndexList to;
    to.reserve(MovedFrom.size());
    for (const QModelIndex& index : MovedFrom) {
      TTreeSizeNode* node = NodeOfIndex(index);
      // The node pointer stays the same and its updated Row gives the new position, so each
      // persistent index follows its node.
      to.push_back(createIndex(node->Row, index.column(), node));
    }
    changePersistentIndexList(MovedFrom, to);
    MovedFrom.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

 private:
  const TTreeSizeNode* NodeOrTop(const QModelIndex& index) const {
    const TTreeSizeNode* node = NodeOfIndex(index);
    return node ? node : &Tree.Top();
  }

  TTreeSizeTree& Tree;
  QIcon FolderIcon;
  QModelIndexList MovedFrom;
};

// The tree receives a text-width function that uses treeview1's font; that lambda dereferences
// treeview1 whenever it runs, so it must not run before the view is created below.
TFormDirectoryAnalysisTreeSize::TFormDirectoryAnalysisTreeSize(TTarnfoxCore& core,
                                                               QWidget* parent)
    : QWidget(parent),
      Core(core),
      Tree(core.UI, [this](const std::string& text) {
        return treeview1->fontMetrics().horizontalAdvance(QString::fromStdString(text));
      }) {
  setObjectName("tsTreesize");
  // These are the default shell hooks, which the owner may replace. If no terminal program is
  // found, the user gets a popup message instead.
  ShellOpen = [](const QString& path) { OpenWithDesktop(path); };
  CommandPromptHere = [this](const QString& folder) {
    if (!OpenTerminalIn(folder)) Core.UI.PopupMsg("No terminal program found");
  };
  ShellProperties = [this](const QString& path) { ShowItemProperties(this, path); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter);

  treeview1 = new QTreeView(splitter);
  treeview1->setObjectName("treeview1");
  treeview1->setHeaderHidden(true);
  treeview1->setUniformRowHeights(true);  // keeps scrolling cheap on very large trees
  treeview1->setSelectionMode(QAbstractItemView::SingleSelection);
  treeview1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  treeview1->setContextMenuPolicy(Qt::CustomContextMenu);
  TreeModel = new TTreeSizeItemModel(Tree, style()->standardIcon(QStyle::SP_DirIcon), this);
  treeview1->setModel(TreeModel);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout();
  top->setContentsMargins(8, 4, 8, 4);
  panelTreesizeTop = new QLabel(right);
  panelTreesizeTop->setObjectName("panelTreesizeTop");
  panelTreesizeTop->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(panelTreesizeTop, 1);
  bVerifyNodes = new QPushButton("Verify Nodes", right);
  bNodeUp = new QPushButton("^", right);
  bNodeDown = new QPushButton("v", right);
  for (QPushButton* b : {bVerifyNodes, bNodeUp, bNodeDown}) top->addWidget(b);
  // The debugging buttons start hidden; SetDebugButtonsVisible shows them.
  SetDebugButtonsVisible(false);
  rightLayout->addLayout(top);

  lvDirectoryChart = NewStatsTable(right, "lvDirectoryChart");
  // The chart overrides NewStatsTable's extended selection with single selection, and sets its own
  // row height for the bars.
  lvDirectoryChart->setSelectionMode(QAbstractItemView::SingleSelection);
  lvDirectoryChart->verticalHeader()->setDefaultSectionSize(kChartRowHeight);
  rightLayout->addWidget(lvDirectoryChart, 1);
  Lvx.lv = lvDirectoryChart;
  QStringList captions;
  for (const auto& c : TreeSizeChartColumns()) captions << QString::fromUtf8(c.Caption);
  ChartModel = new TLvXTableModel<TDirectoryEntry>(
      Lvx, captions,
      [this](TDirectoryEntry* entry, int column) {
        // The text is read under TreeLock because the entries point into the shared record tree.
        std::lock_guard lock(Core.Tree.TreeLock);
        return QString::fromStdString(FolderCellText(TreeSizeChartColumns()[column].Column, entry,
                                                     Core.Tree.PathSeparator));
      },
      this);
  lvDirectoryChart->setModel(ChartModel);
  // Only columns with a positive preset width get that width here.
  for (int i = 0; i < static_cast<int>(TreeSizeChartColumns().size()); ++i) {
    if (const int width = TreeSizeChartColumns()[i].Width; width > 0)
      lvDirectoryChart->setColumnWidth(i, width);
  }
  FitColumnsOnFirstFill(lvDirectoryChart);
  // Cells are painted through the delegate while TreeLock is held, because the rows point into the
  // record tree.
  lvDirectoryChart->setItemDelegate(new TStatsRowDelegate(
      lvDirectoryChart, &Core.Tree.TreeLock,
      [this](QPainter& p, const QRect& cell, int row, int column, bool selected) {
        PaintChartCell(p, cell, row, column, selected);
      }));
  // Extra width from resizing goes to the chart pane.
  splitter->setStretchFactor(1, 1);

  popupChart1 = new QMenu(this);
  popupChart1->setObjectName("popupChart1");
  popupChart2 = new QMenu(this);
  popupChart2->setObjectName("popupChart2");

  connect(treeview1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { treeview1Change(true, NodeOfIndex(current)); });
  connect(treeview1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowTreeMenu(pos); });
  connect(lvDirectoryChart->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { lvDirectoryChartColumnClick(section); });
  connect(lvDirectoryChart, &QTableView::doubleClicked, this,
          [this] { lvDirectoryChartDblClick(); });
  connect(lvDirectoryChart, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowChartMenu(pos); });
}

TFormDirectoryAnalysisTreeSize::~TFormDirectoryAnalysisTreeSize() = default;

void TFormDirectoryAnalysisTreeSize::SetDebugButtonsVisible(bool visible) {
  for (QPushButton* b : {bVerifyNodes, bNodeUp, bNodeDown}) b->setVisible(visible);
}

// The model is reset around Tree.Clear so that views drop their indexes before the nodes go away.
// Everything else that points into nodes or records is then dropped too: Selected, the chart rows,
// Lvx's rows and saved selection, and the path label.
void TFormDirectoryAnalysisTreeSize::ForgetTree() {
  TreeModel->BeginReset();
  Tree.Clear();
  TreeModel->EndReset();
  Selected = nullptr;
  Chart.Clear();
  Lvx.LvItems.clear();
  Lvx.selectedRecordId.clear();
  ChartModel->Reset();
  panelTreesizeTop->clear();
}

void TFormDirectoryAnalysisTreeSize::DirectoryAnalysis_Init() {
  {
    std::lock_guard lock(Core.Tree.TreeLock);
    // Nodes and chart rows are forgotten before ResetDirectories, under the same lock, so nothing
    // is left pointing at the old records.
    ForgetTree();
    Core.Tree.ResetDirectories();
  }
  // Cleared is emitted after the lock has been released.
  emit Cleared();
}

void TFormDirectoryAnalysisTreeSize::DirectoryAnalysis_ProcessIncremental(bool final) {
  // A pending cancel skips the whole pass, and IncrementalPassDone is not emitted either.
  if (Core.Control.CancelRequested.load()) return;
  if (final) emit StatusText("Sorting treeview...");
  {
    std::lock_guard lock(Core.Tree.TreeLock);
    // Sorting starts from record 0, the root; with no records there is nothing to sort.
    if (Core.Tree.DirectoryEntries.Count() > 0)
      Tree.SortDirectoryAnalysisData(Core.Tree, Core.Tree.DirectoryEntries[0]);
    if (final) emit StatusText("Preparing treeview...");
    UpdateTree();
  }
  // An empty text clears the status that the final pass set.
  if (final) emit StatusText(QString());
  emit IncrementalPassDone(final);
}

void TFormDirectoryAnalysisTreeSize::UpdateTree() {
  TTreeModel& model = Core.Tree;
  // Records reset without DirectoryAnalysis_Init leave nodes that point at freed records; the
  // records' clear count gives that away, and the tree is then built afresh.
  if (!Tree.Empty() && !Tree.BuiltFor(model.DirectoryEntries)) ForgetTree();
  const bool wasEmpty = Tree.Empty();
  // Without records there is nothing to build, and the tree stays empty.
  if (model.DirectoryEntries.Count() == 0) return;
  TDirectoryEntry* root = model.DirectoryEntries[0];

  if (wasEmpty) {
    // Building a whole tree is one reset, not thousands of insertions.
    TreeModel->BeginReset();
    // In one reset the nodes are created and then brought into order, so views see only the
    // finished tree.
    Tree.CreatePendingNodes(model);
    Tree.CheckNodeMoveUp_Recursive(model, root);
    TreeModel->EndReset();
  } else {
    // A tree that already exists gets only its new children announced. Sibling moves are run only
    // when Tree.RootChanged(model) is true, and they are wrapped in BeginMoves and EndMoves so
    // that views keep their state.
    TreeModel->PublishNewChildren(Tree.CreatePendingNodes(model));
    if (Tree.RootChanged(model)) {
      TreeModel->BeginMoves();
      Tree.CheckNodeMoveUp_Recursive(model, root);
      TreeModel->EndMoves();
    }
  }

  // After the first build the root is expanded and made current, which fills the chart. Later
  // passes refill the chart of the selected node as a non-user change, which keeps the sort and
  // the label.
  if (wasEmpty) {
    if (TTreeSizeNode* rootNode = Tree.RootNode()) {
      const QModelIndex index = TreeModel->IndexOf(rootNode);
      treeview1->expand(index);
      treeview1->setCurrentIndex(index);  // reports the selection through treeview1Change
    }
  } else if (Selected) {
    treeview1Change(false, Selected);
  }
}

void TFormDirectoryAnalysisTreeSize::Refresh() {
  // The chart is rebuilt from the current records, and then both views are repainted.
  if (Selected) treeview1Change(false, Selected);
  treeview1->viewport()->update();
  lvDirectoryChart->viewport()->update();
}

void TFormDirectoryAnalysisTreeSize::treeview1Change(bool fromUser, TTreeSizeNode* node) {
  std::lock_guard lock(Core.Tree.TreeLock);
  // A null node, or a node without a record, changes nothing, and the previous chart stays.
  if (!node || !node->Entry) return;
  Selected = node;
  // The selection is saved before Chart.Fill replaces the rows, so that ShowChartRows can restore
  // it afterwards.
  Lvx.SaveSelectionEx();
  Chart.Fill(node->Entry);
  // A user's choice resets the sort and shows the node's path; a refresh from code keeps both.
  if (fromUser) {
    Chart.SortState.Clear();
    panelTreesizeTop->setText(QString::fromStdString(node->Entry->CalcPath(Core.Tree.PathSeparator)));
  }
  Chart.SortOrDefault();
  ShowChartRows();
}

void TFormDirectoryAnalysisTreeSize::ShowChartRows() {
  // The model is reset after the rows are replaced and before the selection is restored, because
  // restoring needs the view to list the new rows.
  Lvx.LvItems = Chart.Rows;
  ChartModel->Reset();
  Lvx.RestoreSelectionEx();
  ShowSortArrow(lvDirectoryChart->horizontalHeader(), TreeSizeChartColumns(), Chart.SortState);
}

void TFormDirectoryAnalysisTreeSize::lvDirectoryChartColumnClick(int section) {
  const auto& columns = TreeSizeChartColumns();
  // Clicks outside the known columns are ignored before the lock is taken.
  if (section < 0 || section >= static_cast<int>(columns.size())) return;
  std::lock_guard lock(Core.Tree.TreeLock);
  Lvx.SaveSelectionEx();
  Chart.ColumnClick(columns[section].Column);
  ShowChartRows();
}

QString TFormDirectoryAnalysisTreeSize::SelectedNodePath(bool forShell) {
  std::lock_guard lock(Core.Tree.TreeLock);
  // Without a selected node that has a record, the path is empty; the menu checks for that.
  if (!Selected || !Selected->Entry) return {};
  return QString::fromStdString(
      FolderRowActionPath(Selected->Entry, forShell, Core.Tree.PathSeparator));
}

QString TFormDirectoryAnalysisTreeSize::SelectedChartRowPath(bool forShell) {
  // The first selected row is used; with single selection it is the only one.
  const QModelIndexList rows = lvDirectoryChart->selectionModel()->selectedRows();
  if (rows.isEmpty()) return {};
  std::lock_guard lock(Core.Tree.TreeLock);
  const int row = rows.first().row();
  // A selected row past the end of Lvx's rows shows a message and gives no path.
  if (row >= static_cast<int>(Lvx.LvItems.size())) {
    Core.UI.ShowMessage("selectedRecord x1");
    return {};
  }
  return QString::fromStdString(
      FolderRowActionPath(Lvx.LvItems[row], forShell, Core.Tree.PathSeparator));
}

void TFormDirectoryAnalysisTreeSize::lvDirectoryChartDblClick() {
  const QString path = SelectedChartRowPath(true);
  // Nothing happens when no row is selected or ShellOpen is unset.
  if (!path.isEmpty() && ShellOpen) ShellOpen(path);
}

void TFormDirectoryAnalysisTreeSize::FillMenu(QMenu* menu,
                                              std::function<QString(bool forShell)> path) {
  // Each action reads its path when it runs (under TreeLock) and calls out without the lock.
  menu->clear();
  menu->addAction("Open Folder", this, [this, path] {
    if (const QString p = path(true); !p.isEmpty() && ShellOpen) ShellOpen(p);
  });
  QAction* prompt = menu->addAction("Command prompt here", this, [this, path] {
    if (const QString p = path(true); !p.isEmpty() && CommandPromptHere) CommandPromptHere(p);
  });
  // Items whose hook is unset stay visible but disabled.
  prompt->setEnabled(static_cast<bool>(CommandPromptHere));
  menu->addSeparator();
  // The copy asks for the path without forShell, while the shell actions ask with forShell.
  menu->addAction("Copy filename", this, [path] {
    if (const QString p = path(false); !p.isEmpty()) QApplication::clipboard()->setText(p);
  });
  QAction* properties = menu->addAction("Shell Properties", this, [this, path] {
    if (const QString p = path(true); !p.isEmpty() && ShellProperties) ShellProperties(p);
  });
  properties->setEnabled(static_cast<bool>(ShellProperties));
}

void TFormDirectoryAnalysisTreeSize::ShowTreeMenu(const QPoint& pos) {
  // The node under the mouse becomes the selected one before the menu acts on it.
  if (const QModelIndex index = treeview1->indexAt(pos); index.isValid())
    treeview1->setCurrentIndex(index);
  // No menu appears when the current node gives no path.
  if (SelectedNodePath(false).isEmpty()) return;
  FillMenu(popupChart1, [this](bool forShell) { return SelectedNodePath(forShell); });
  popupChart1->popup(treeview1->viewport()->mapToGlobal(pos));
}

void TFormDirectoryAnalysisTreeSize::ShowChartMenu(const QPoint& pos) {
  // No menu appears without a selected chart row.
  if (SelectedChartRowPath(false).isEmpty()) return;
  FillMenu(popupChart2, [this](bool forShell) { return SelectedChartRowPath(forShell); });
  popupChart2->popup(lvDirectoryChart->viewport()->mapToGlobal(pos));
}

// This is called from the delegate with TreeLock held.
void TFormDirectoryAnalysisTreeSize::PaintChartCell(QPainter& painter, const QRect& cell, int row,
                                                    int column, bool selected) {
  const auto& columns = TreeSizeChartColumns();
  // A row or column beyond what is listed paints nothing but the delegate's background.
  if (row >= static_cast<int>(Lvx.LvItems.size()) || column >= static_cast<int>(columns.size()))
    return;
  const TDirectoryEntry* entry = Lvx.LvItems[row];
  const TListColumnInfo<TFolderColumn>& info = columns[column];
  // Text hangs from just above the row's middle, as in the other report lists.
  const int textTop = cell.center().y() - 6;
  // QRect::right() is left + width - 1, so right here is one past the last pixel.
  const int right = cell.left() + cell.width();  // exclusive edge
  switch (info.Column) {
    case TFolderColumn::Path: {
      QFont bold = painter.font();
      bold.setBold(true);
      painter.save();
      painter.setFont(bold);
      painter.drawText(QRect(cell.left(), textTop, kSizeBoxWidth, cell.bottom() - textTop),
                       Qt::AlignTop | Qt::AlignRight,
                       QString::fromStdString(FolderSizeMBText(entry)));
      painter.restore();
      painter.drawText(QRect(cell.left() + kNameOffset, textTop, cell.width() - kNameOffset,
                             cell.bottom() - textTop),
                       Qt::AlignTop | Qt::AlignLeft, QString::fromUtf8(entry->FolderName()));
      return;
    }
    case TFolderColumn::Bar: {
      const int left = cell.left() + 2;
      // The space available is cell width minus 22; for a 222-pixel cell, that is 200 pixels to
      // scale TotalSize against Chart.Maximum. The 20 pixels left over on the right make room for
      // the side face.
      const int length = TreeSizeBarLength((right - 20) - left, entry->TotalSize, Chart.Maximum);
      // A length of zero or less draws no bar at all.
      if (length <= 0) return;
      // The front face starts 2 pixels below the text top, and the top face rises 3 pixels above
      // it.
      const int front = textTop + 2;
      const int bottom = cell.bottom() - 2;
      const int end = left + length;
      painter.save();
      painter.setPen(Qt::NoPen);
      painter.fillRect(QRect(QPoint(left, front), QPoint(end, bottom)),
                       selected ? kBarSelectedColor : kBarColor);
      painter.setBrush(kBarTopColor);
      // The top face is a parallelogram that is 3 pixels high and slanted 3 pixels to the right.
      painter.drawPolygon(QPolygon({QPoint(left, front), QPoint(left + 3, front - 3),
                                    QPoint(end + 2, front - 3), QPoint(end - 1, front)}));
      painter.setBrush(kBarSideColor);
      // The side face runs from the bar's end up to end + 2, slanted in the same way as the top
      // face.
      painter.drawPolygon(QPolygon({QPoint(end - 1, front), QPoint(end + 2, front - 3),
                                    QPoint(end + 2, bottom - 4), QPoint(end - 1, bottom - 1)}));
      painter.restore();
      return;
    }
    default: {
      const QString text =
          QString::fromStdString(FolderCellText(info.Column, entry, Core.Tree.PathSeparator));
      // Right-aligned text ends at right - 7, which is cell.right() - 6, the same margin that
      // DrawCellText uses.
      const QRect area = info.RightAligned
                             ? QRect(QPoint(cell.left(), textTop), QPoint(right - 7, cell.bottom()))
                             : QRect(QPoint(cell.left() + 2, textTop), cell.bottomRight());
      painter.drawText(area, Qt::AlignTop | (info.RightAligned ? Qt::AlignRight : Qt::AlignLeft),
                       painter.fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    }
  }
}

}  // namespace tarnfox
