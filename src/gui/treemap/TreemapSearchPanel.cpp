/*
 * Runs the treemap name search and shows its results. Typing feeds a single-shot 300 ms timer;
 * when it fires, timerSearchTimer runs Searcher under TreeLock, resets the table model, shows or
 * hides the floating results panel and redraws the treemap from the root so the marks change.
 * TResultsModel stores no rows: it asks Searcher for each count and cell under TreeLock, so every
 * change to Searcher's results must be followed by RefreshList. Column clicks sort inside Searcher
 * and keep LastColumn and Inverse, which Rerun reapplies. Dragging the caption moves the panel,
 * and PositionSearchResultsPanel then pulls it back over the treemap panel.
 */
#include "gui/treemap/TreemapSearchPanel.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "core/model/Core.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"
#include "core/treemap/TreemapLayout.h"
#include "gui/QtBridge.h"
#include "gui/ViewHost.h"
#include "gui/treemap/TreemapCanvas.h"
#include "gui/widgets/DesktopShell.h"

namespace tarnfox {

// Becomes the tooltip of the question-mark action at the trailing end of the search box; that
// action has no handler.
const char* const TTreemapSearchPanel::kHelpText =
    "Supports multiple keywords and also exclusions.\r\n"
    "To exclude a term prefix the keyword with a dash (-) .\r\n"
    "\r\n"
    "Examples:\r\n"
    "paint: lists all applications that contain the word \"paint\".\r\n"
    "microsoft -office: lists all microsoft applications except office ones.\r\n"
    "artist1 mp3: lists all mp3 items for artist1.\r\n"
    "artist1 -mp3: lists all items for artist1 except mp3s (e.g. artist pictures)\r\n";

// Moves the top-left corner by the smallest step that keeps about half of each side inside the
// parent. The bottom case places the whole height inside instead. Example: w 200, parentW 800, x
// 750: 750 + 100 > 800, so x becomes 700 and 100 px stay visible. h 120, parentH 500, y 450: 450 +
// 60 > 500, so y becomes 380 and the panel is fully inside. The y checks run before the x checks.
QPoint AdjustClientToParent_PartialOK(const QRect& client, int parentW, int parentH) {
  int x = client.x(), y = client.y();
  const int w = client.width(), h = client.height();
  const int hw = w / 2, hh = h / 2;
  if (y + hh > parentH) y = parentH - h;
  if (y + h - hh < 0) y = hh - h;
  if (x + hw > parentW) x = parentW - hw;
  if (x + w - hw < 0) x = hw - w;
  return {x, y};
}

// The rows of the results list, read from the search on demand under the tree lock.
class TTreemapSearchPanel::TResultsModel : public QAbstractTableModel {
 public:
  // The model keeps references to the tree and the search, so both must outlive it; the icons are
  // taken from the application style once.
  TResultsModel(TTreeModel& tree, const TTreemapSearch& search, QObject* parent)
      : QAbstractTableModel(parent), Tree(tree), Search(search) {
    const QStyle* style = QApplication::style();
    FileIcon = style->standardIcon(QStyle::SP_FileIcon);
    FolderIcon = style->standardIcon(QStyle::SP_DirIcon);
  }
  // Nothing changes between begin and end. The pair only makes the view ask for rowCount and data
  // again after Searcher's results have changed.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // A flat table: child indexes have no rows. Each call takes TreeLock because the count is read
  // from the search against the live tree.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid()) return 0;
    std::lock_guard lock(Tree.TreeLock);
    return Search.Count(Tree);
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : 3;
  }
  // Locks once per cell. A row past the end of the results returns an empty value, because the
  // results can shrink before the view asks rowCount again. Column 0 is the name with an icon,
  // column 1 the size text aligned right, and column 2 the full path built with the tree's
  // separator.
  QVariant data(const QModelIndex& index, int role) const override {
    std::lock_guard lock(Tree.TreeLock);
    const std::vector<TDiskTreeMapEntry*>& rows = Search.Results(Tree);
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
    const TDiskTreeMapEntry* e = rows[static_cast<size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
        if (index.column() == 0) return QString::fromUtf8(e->Name());
        if (index.column() == 1) return Q(SizeToGBMB(e->SizeTotal));
        return Q(e->GetNodeFullPath(Tree.PathSeparator));
      case Qt::DecorationRole:
        if (index.column() != 0) return {};
        // Only EntryType_File gets the file icon; every other entry type shows the folder icon.
        return e->EntryType == EntryType_File ? FileIcon : FolderIcon;
      case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
      default:
        return {};
    }
  }
  // Supplies the three captions and aligns the Size caption right to match its cells; everything
  // else goes to the base class.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char* const kCaptions[] = {"Filename", "Size", "Path"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
      return QString(kCaptions[section]);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == 1)
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
  }

 private:
  TTreeModel& Tree;
  const TTreemapSearch& Search;
  QIcon FileIcon, FolderIcon;
};

// Each widget is inserted at index at++, so the label, box, Search button, results toggle,
// Searching label and spacing stay at the front of the bar in that order, ahead of what the bar
// already holds. The timer is single-shot, so each keystroke restarts the 300 ms wait. Return in
// the box and the button both go to bSearchClick.
TTreemapSearchPanel::TTreemapSearchPanel(IViewHost& host, TTreemapLayout& layout,
                                         TTreemapCanvas& canvas, QWidget* owner,
                                         QWidget* treemapPanel, QBoxLayout* bar)
    : QObject(owner), Host(host), Layout(layout), Canvas(canvas), TreemapPanel(treemapPanel) {
  QWidget* barOwner = bar->parentWidget();
  int at = 0;  // the box and its buttons go first in the bar
  bar->insertWidget(at++, new QLabel("Search for:", barOwner));
  edSearchTerm = Named(new QLineEdit(barOwner), "edSearchTerm");
  edSearchTerm->setMinimumWidth(120);
  QAction* help = edSearchTerm->addAction(
      QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion),
      QLineEdit::TrailingPosition);
  help->setToolTip(kHelpText);
  bar->insertWidget(at++, edSearchTerm, 1);
  bSearch = Named(new QPushButton("Search", barOwner), "bSearch");
  bSearch->setAutoDefault(false);
  bar->insertWidget(at++, bSearch);
  bShowSearchResults = Named(new QToolButton(barOwner), "bShowSearchResults");
  bShowSearchResults->setText(QString::fromUtf8("\u2630"));
  bShowSearchResults->setToolTip("Show search results");
  // The toggle only appears while results exist and their panel has been closed.
  bShowSearchResults->hide();
  bar->insertWidget(at++, bShowSearchResults);
  labelSearching = Named(new QLabel("Searching...", barOwner), "labelSearching");
  labelSearching->hide();
  bar->insertWidget(at++, labelSearching);
  bar->insertSpacing(at++, 12);

  timerSearch = new QTimer(this);
  timerSearch->setObjectName("timerSearch");
  timerSearch->setInterval(300);
  timerSearch->setSingleShot(true);
  connect(timerSearch, &QTimer::timeout, this, [this] { timerSearchTimer(); });
  connect(edSearchTerm, &QLineEdit::textChanged, this, [this] { edSearchTermChange(); });
  connect(edSearchTerm, &QLineEdit::returnPressed, this, [this] { bSearchClick(); });
  connect(bSearch, &QPushButton::clicked, this, [this] { bSearchClick(); });
  connect(bShowSearchResults, &QToolButton::clicked, this, [this] { bShowSearchResultsClick(); });
  BuildPanel(owner);
}

void TTreemapSearchPanel::BuildPanel(QWidget* owner) {
  // The frame is a child of owner but is put in no layout, so it floats and keeps the geometry set
  // by code, by the size grip or by the caption drag.
  panelSearchResults = Named(new QFrame(owner), "panelSearchResults");
  panelSearchResults->setFrameShape(QFrame::StyledPanel);
  panelSearchResults->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(panelSearchResults);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  auto* header = new QHBoxLayout();
  auto* caption = new QLabel("<b>results</b>", panelSearchResults);
  caption->setObjectName("panelSearchResultsCaption");
  caption->setCursor(Qt::SizeAllCursor);
  // eventFilter recognises the caption by this object name.
  caption->installEventFilter(this);  // dragging the caption moves the panel
  header->addWidget(caption, 1);
  cbCloseOnSelect = Named(new QCheckBox("close on select", panelSearchResults), "cbCloseOnSelect");
  header->addWidget(cbCloseOnSelect);
  auto* close = Named(new QToolButton(panelSearchResults), "panelSearchResultsClose");
  close->setText(QString::fromUtf8("\u2715"));
  close->setAutoRaise(true);
  header->addWidget(close);
  layout->addLayout(header);
  connect(close, &QToolButton::clicked, this, [this] { panelSearchResultsButtonClick(); });

  lvSearchResults = Named(new QTableView(panelSearchResults), "lvSearchResults");
  // Parented to this object, the model reads the same Searcher instance that the search fills.
  Model = new TResultsModel(Host.Core().Tree, Searcher, this);
  lvSearchResults->setModel(Model);
  lvSearchResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvSearchResults->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSearchResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSearchResults->setShowGrid(false);
  lvSearchResults->setWordWrap(false);
  lvSearchResults->verticalHeader()->hide();
  lvSearchResults->verticalHeader()->setDefaultSectionSize(20);
  QHeaderView* columns = lvSearchResults->horizontalHeader();
  columns->setSectionsClickable(true);
  columns->setSortIndicatorShown(false);
  lvSearchResults->setColumnWidth(0, 270);
  lvSearchResults->setColumnWidth(1, 70);
  lvSearchResults->setColumnWidth(2, 400);
  lvSearchResults->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(lvSearchResults, 1);
  auto* grip = new QSizeGrip(panelSearchResults);
  layout->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
  connect(columns, &QHeaderView::sectionClicked, this,
          [this](int column) { lvSearchResultsColumnClick(column); });
  connect(lvSearchResults, &QTableView::doubleClicked, this, [this] { lvSearchResultsDblClick(); });
  connect(lvSearchResults, &QTableView::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(at); });
  // Moving the current row sends typing back to the search box, but not while the right button is
  // held, so a right click leaves focus on the list for the context menu.
  connect(lvSearchResults->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!(QGuiApplication::mouseButtons() & Qt::RightButton)) FocusSearchBox();
  });
  // Made narrow, so that the first search with results gives it its default place unless the
  // settings restore a size meanwhile.
  panelSearchResults->resize(10, 200);
  panelSearchResults->hide();
}

// Every search path checks this first, so nothing runs before a tree has entries.
bool TTreemapSearchPanel::TreeEmpty() {
  TTreeModel& tree = Host.Core().Tree;
  std::lock_guard lock(tree.TreeLock);
  return tree.TreeMapEntries.Count() == 0;
}

// Redraws from the root so marks added or cleared by the search show on the whole map; it does
// nothing when there is no root.
void TTreemapSearchPanel::RedrawRoot() {
  TTreeModel& tree = Host.Core().Tree;
  std::lock_guard lock(tree.TreeLock);
  if (TDiskTreeMapEntry* root = tree.Root()) Canvas.DiskTreeMap_UpdateGraphFor(root, false, false);
}

// Does nothing while the box is not visible.
void TTreemapSearchPanel::FocusSearchBox() {
  if (edSearchTerm->isVisible()) edSearchTerm->setFocus();
}

// Switches to the "miTreeMap" page only when the canvas is hidden.
void TTreemapSearchPanel::ShowTreemapSheet() {
  if (!Canvas.isVisible()) Host.ShowPage("miTreeMap");
}

void TTreemapSearchPanel::RefreshList() {
  Model->Reset();
}

// At kMinSearchTermLength characters or more, this only restarts the debounce. A shorter text
// cancels any pending search and clears the results, redrawing only if there were any. Example:
// deleting "abc" down to "ab" drops the marks from the last search.
void TTreemapSearchPanel::edSearchTermChange() {
  if (TreeEmpty()) return;
  if (edSearchTerm->text().length() >= static_cast<int>(kMinSearchTermLength)) {
    timerSearch->start();
    return;
  }
  timerSearch->stop();
  bool any = false;
  {
    std::lock_guard lock(Host.Core().Tree.TreeLock);
    any = Searcher.Count(Host.Core().Tree) > 0;
  }
  if (any) {
    DiskTreeMap_ClearSearchResults();
    RedrawRoot();
  }
}

// Runs the search synchronously rather than waiting for the timer. The result count is read
// afterwards under a separate lock, because timerSearchTimer takes and releases TreeLock on its
// own.
void TTreemapSearchPanel::bSearchClick() {
  if (edSearchTerm->text().length() < static_cast<int>(kMinSearchTermLength)) {
    Host.Core().UI.ShowMessage("Search term must have at least 3 characters");
    return;
  }
  ShowTreemapSheet();
  timerSearchTimer();
  // With no hits the search has hidden the panel, and it stays hidden.
  bool any = false;
  {
    std::lock_guard lock(Host.Core().Tree.TreeLock);
    any = Searcher.Count(Host.Core().Tree) > 0;
  }
  if (any) {
    panelSearchResults->show();
    panelSearchResults->raise();
    lvSearchResults->setFocus();
  }
  PositionSearchResultsPanel();
}

// stop() also cancels a debounce still pending when bSearchClick calls this directly. The repaint
// paints "Searching..." at once, since the event loop does not run until the search returns.
void TTreemapSearchPanel::timerSearchTimer() {
  timerSearch->stop();
  if (TreeEmpty()) return;
  labelSearching->show();
  labelSearching->repaint();
  int32_t count = 0;
  {
    TTreeModel& tree = Host.Core().Tree;
    std::lock_guard lock(tree.TreeLock);
    DiskTreeMap_ClearSearchResults();
    count = Searcher.Run(tree, S(edSearchTerm->text()));
    // Resetting the sort state means a later Rerun keeps the search's own order, and the header
    // shows no arrow.
    LastColumn = -1;
    ArrowImage = -1;
    lvSearchResults->horizontalHeader()->setSortIndicatorShown(false);
    RefreshList();
  }
  if (count == 0) {
    panelSearchResults->hide();
    bShowSearchResults->hide();
  } else {
    panelSearchResults->show();
    panelSearchResults->raise();
    bShowSearchResults->hide();
    QWidget* owner = panelSearchResults->parentWidget();
    const QRect r = panelSearchResults->geometry();
    // Gives the panel a default place when it is narrower than 80, shorter than 50 or entirely off
    // to the left. Example: owner 1000 × 700 with a screen 1920 wide gives (3, 576, 960, 120);
    // with no screen the width is capped at 600.
    if (r.width() < 80 || r.height() < 50 || r.x() + r.width() < 0) {
      const QScreen* screen = owner->screen();
      const int half = screen ? screen->availableGeometry().width() / 2 : 600;
      panelSearchResults->setGeometry(3, owner->height() - 120 - 4, std::min(half, owner->width() - 6),
                                      120);
    }
  }
  // The page switch and redraw also run when there are no hits, so marks from the previous search
  // are removed.
  ShowTreemapSheet();
  RedrawRoot();
  labelSearching->hide();
  PositionSearchResultsPanel();
}

// Clears under the lock, then resets the view. The toggle is hidden because there is nothing left
// to reopen.
void TTreemapSearchPanel::DiskTreeMap_ClearSearchResults() {
  TTreeModel& tree = Host.Core().Tree;
  {
    std::lock_guard lock(tree.TreeLock);
    Searcher.Clear(tree);
  }
  RefreshList();
  bShowSearchResults->hide();
}

// When Searcher.Rerun reports nothing to rerun, the list and panels stay as they are. The last
// column sort is applied again in the same direction, so the user's order survives live changes. A
// panel already shown is left alone; a hidden one is only offered through the toggle.
void TTreemapSearchPanel::Rerun() {
  TTreeModel& tree = Host.Core().Tree;
  int32_t count = 0;
  {
    std::lock_guard lock(tree.TreeLock);
    if (!Searcher.Rerun(tree)) return;
    count = Searcher.Count(tree);
    if (LastColumn >= 0) Searcher.Sort(tree, LastColumn, Inverse);
    RefreshList();
  }
  if (count == 0) {
    panelSearchResults->hide();
    bShowSearchResults->hide();
  } else if (!panelSearchResults->isVisible()) {
    bShowSearchResults->show();
  }
  RedrawRoot();
}

// Stops the debounce so no search that was pending runs after the tree is replaced.
void TTreemapSearchPanel::TreeReplaced() {
  timerSearch->stop();
  DiskTreeMap_ClearSearchResults();
}

// Converts the panel's geometry from owner coordinates into TreemapPanel coordinates, clamps it
// there and converts back. It moves the panel only when the clamp changed something. Example:
// TreemapPanel at (0, 30) in owner and the panel at (700, 530) in owner gives client (700, 500).
void TTreemapSearchPanel::PositionSearchResultsPanel() {
  QWidget* owner = panelSearchResults->parentWidget();
  const QPoint origin = TreemapPanel->mapTo(owner, QPoint(0, 0));
  const QRect client = panelSearchResults->geometry().translated(-origin);
  const QPoint wanted = AdjustClientToParent_PartialOK(client, TreemapPanel->width(),
                                                       TreemapPanel->height());
  if (wanted != client.topLeft()) panelSearchResults->move(wanted + origin);
}

// Clicking the same column again flips both the direction and the arrow. A new column starts with
// Inverse false; the arrow points down for Size and up for the others. Example: Size, then Size
// again, gives a descending arrow, then ascending with Inverse true. The view does no sorting of
// its own; Searcher reorders the rows.
void TTreemapSearchPanel::lvSearchResultsColumnClick(int column) {
  QHeaderView* header = lvSearchResults->horizontalHeader();
  if (column == LastColumn) {
    Inverse = !Inverse;
    ArrowImage = 1 - ArrowImage;
  } else {
    Inverse = false;
    ArrowImage = column == SearchColumn_Size ? 1 : 0;
  }
  LastColumn = column;
  header->setSortIndicatorShown(true);
  header->setSortIndicator(column, ArrowImage == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
  TTreeModel& tree = Host.Core().Tree;
  std::lock_guard lock(tree.TreeLock);
  Searcher.Sort(tree, column, Inverse);
  RefreshList();
}

// Returns null unless the current row is also selected and still lies within the results.
TDiskTreeMapEntry* TTreemapSearchPanel::SelectedResult() {
  const QModelIndex current = lvSearchResults->currentIndex();
  if (!current.isValid() || !lvSearchResults->selectionModel()->isRowSelected(current.row()))
    return nullptr;
  TTreeModel& tree = Host.Core().Tree;
  std::lock_guard lock(tree.TreeLock);
  const std::vector<TDiskTreeMapEntry*>& rows = Searcher.Results(tree);
  return current.row() < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(current.row())]
                                                       : nullptr;
}

// The zoom runs under TreeLock. With close-on-select the panel hides and the toggle appears so it
// can be reopened. Focus returns to the search box whether or not a result was selected.
void TTreemapSearchPanel::lvSearchResultsDblClick() {
  if (TDiskTreeMapEntry* result = SelectedResult()) {
    {
      std::lock_guard lock(Host.Core().Tree.TreeLock);
      Canvas.ZoomToNodeAnimated(result);
    }
    if (cbCloseOnSelect->isChecked()) {
      panelSearchResults->hide();
      bShowSearchResults->show();
    }
  }
  FocusSearchBox();
}

void TTreemapSearchPanel::panelSearchResultsButtonClick() {
  panelSearchResults->hide();
  bShowSearchResults->show();
}

// The toggle is only visible while the panel is hidden, so a click normally shows the panel,
// raises it and clamps it. The toggle hides either way.
void TTreemapSearchPanel::bShowSearchResultsClick() {
  panelSearchResults->setVisible(!panelSearchResults->isVisible());
  if (panelSearchResults->isVisible()) {
    panelSearchResults->raise();
    PositionSearchResultsPanel();
  }
  bShowSearchResults->hide();
}

// The path and the file flag are copied under the lock, so the menu's actions never touch the
// tree. For file-like entries the terminal opens in the containing directory, otherwise in the
// path itself. The menu is deleted when this function returns, after exec or the ShowMenu hook.
void TTreemapSearchPanel::ShowContextMenu(const QPoint& at) {
  TDiskTreeMapEntry* result = SelectedResult();
  if (!result) return;
  QString path;
  bool file = false;
  {
    TTreeModel& tree = Host.Core().Tree;
    std::lock_guard lock(tree.TreeLock);
    path = Q(tree.GetNodeFullPath(result, Host.Core().UI));
    file = result->IsFileLike();
  }
  QWidget* parent = panelSearchResults;
  auto menu = std::make_unique<QMenu>(parent);
  menu->setObjectName("popupSearchResults");
  // Names each action so it can be found by name, and uses the menu as the connection's context,
  // so the connection ends with the menu.
  const auto add = [&menu](const char* name, const QString& text, auto slot) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, menu.get(), slot);
  };
  add("piSearchOpenFileLocation", "Open File Location (Locate in explorer)",
      [path] { ShowInFileManager(path); });
  add("piSearchCommandPromptHere", "Command prompt here", [this, path, file] {
    if (!OpenTerminalIn(file ? Q(ExtractFileDir(S(path))) : path))
      Host.Core().UI.ShowMessage("No terminal program found");
  });
  menu->addSeparator();
  add("piSearchCopyFilename", "Copy filename", [path] { QApplication::clipboard()->setText(path); });
  add("pi_search_ShellProperties", "Shell Properties",
      [parent, path] { ShowItemProperties(parent, path); });
  if (ShowMenu)
    ShowMenu(menu.get());
  else
    menu->exec(lvSearchResults->viewport()->mapToGlobal(at));
}

// Handles only the caption; other objects go to the base class. The cursor is tracked in owner
// coordinates from its global position, because the caption moves with the panel and its own
// coordinates would shift under the pointer. A left press starts the drag, each move shifts the
// panel by the delta, and the release clamps it back. These events are consumed only while a drag
// is active.
bool TTreemapSearchPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched->objectName() != "panelSearchResultsCaption") return QObject::eventFilter(watched, event);
  QWidget* owner = panelSearchResults->parentWidget();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      DraggingPanel = true;
      DragFrom = owner->mapFromGlobal(mouse->globalPosition().toPoint());
      return true;
    }
    case QEvent::MouseMove: {
      if (!DraggingPanel) break;
      const QPoint now = owner->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      panelSearchResults->move(panelSearchResults->pos() + now - DragFrom);
      DragFrom = now;
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!DraggingPanel) break;
      DraggingPanel = false;
      PositionSearchResultsPanel();
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarnfox
