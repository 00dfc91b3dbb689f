/*
 * Runs the "Compare Snapshots" page: a right and a left source, a Start button that runs
 * TThreadCompareSnapshots behind a progress job, and a navigation tree that switches a stacked
 * widget between an overview table, four file lists, four folder lists and a mixed page. After a
 * run that ended without a stop or an error, FolderPass and FilePass split the worker's merged
 * folders and files into categories by the show boxes and the filter word and give them to two
 * list sets. The worker stays alive because the lists point into its merged entries. Selection
 * changes record the last file and folder path, and the context menu acts on whichever one the
 * shown page is about.
 */
#include "gui/compare/CompareSnapshotsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "core/model/Core.h"
#include "core/model/JobRunner.h"
#include "core/compare/CompareOverview.h"
#include "core/support/DateTime.h"
#include "core/support/FileNames.h"
#include "gui/QtBridge.h"
#include "gui/compare/CompareColumns.h"
#include "gui/widgets/DesktopShell.h"
#include "gui/JobProgress.h"
#include "gui/OperationGuard.h"
#include "gui/ViewHost.h"
#include "gui/widgets/IconCache.h"
#include "gui/widgets/PleaseWait.h"

namespace tarnfox {

namespace {

// Last write time of a path, or 0 when its information cannot be read.
TDateTime FileDate(TPlatform& platform, const std::string& path) {
  uint32_t attributes = 0;
  int64_t size = 0;
  TFileTime creation{}, lastWrite{};
  if (!platform.GetItemInfo(path, &attributes, &size, &creation, &lastWrite).ok()) return 0;
  return FileTimeToDateTime(lastWrite);
}

// Captions of top-level navigation items; ShowPage finds pages by these texts.
const char* kPageFiles = "Files";
const char* kPageFolders = "Folders";
const char* kPageMixed = "_Mixed";

}  // namespace

TFormCompareSnapshots::TFormCompareSnapshots(IViewHost& host, QWidget* parent)
    : QWidget(parent), Host(host) {
  setObjectName("FormCompareSnapshots");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QWidget(this);
  top->setObjectName("panelCompareSnapshotsTop");
  BuildTopPanel(top);
  layout->addWidget(top);
  layout->addWidget(BuildPages(), 1);
  // Comes after BuildPages because the lists need their views, and before BuildNavigation, which
  // looks up the pages through the views.
  BuildLists();
  BuildNavigation();
  // Set last, so tests can replace the callbacks after construction.
  SetDefaultCallbacks();
}

TFormCompareSnapshots::~TFormCompareSnapshots() = default;

void TFormCompareSnapshots::BuildTopPanel(QWidget* top) {
  auto* grid = new QGridLayout(top);
  grid->setContentsMargins(8, 4, 8, 4);
  BuildSourceRow(grid, true);
  BuildSourceRow(grid, false);

  bStart = new QPushButton("Start", top);
  bStart->setObjectName("bStart");
  grid->addWidget(bStart, 0, 3);
  bCancel = new QPushButton("Cancel", top);
  bCancel->setObjectName("bCancel");
  // Hidden until a run starts; bStartClick shows and hides it.
  bCancel->hide();
  grid->addWidget(bCancel, 1, 3);
  connect(bStart, &QPushButton::clicked, this, [this] { bStartClick(); });
  connect(bCancel, &QPushButton::clicked, this,
          [this] { Host.Core().Control.CancelRequested = true; });

  grid->addWidget(new QLabel("Filter:", top), 0, 4);
  ed_Filter = new QLineEdit(top);
  ed_Filter->setObjectName("ed_Filter");
  ed_Filter->setClearButtonEnabled(true);
  grid->addWidget(ed_Filter, 0, 5);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(5, 1);
  TimerFilter = new QTimer(this);
  TimerFilter->setObjectName("TimerFilter");
  // Each keystroke restarts this single-shot timer, so filtering runs only once typing has paused
  // for 500 ms.
  TimerFilter->setInterval(500);
  TimerFilter->setSingleShot(true);
  connect(ed_Filter, &QLineEdit::textChanged, this, [this] { ed_FilterChange(); });
  connect(TimerFilter, &QTimer::timeout, this, [this] { TimerFilterTimer(); });
}

void TFormCompareSnapshots::BuildSourceRow(QGridLayout* grid, bool right) {
  QWidget* top = grid->parentWidget();
  // The right snapshot is row 0 and dirEdit1; the left one is row 1 and dirEdit2.
  const int row = right ? 0 : 1;
  const QString number = right ? "1" : "2";
  grid->addWidget(new QLabel(right ? "Right snapshot:" : "Left snapshot:", top), row, 0);
  QLineEdit* edit = new QLineEdit(top);
  (right ? dirEdit1 : dirEdit2) = edit;
  edit->setObjectName("dirEdit" + number);
  edit->setMinimumWidth(360);
  // Lets eventFilter accept files dropped on the edit.
  edit->installEventFilter(this);
  grid->addWidget(edit, row, 1);
  QToolButton* select = new QToolButton(top);
  (right ? bSelectVolumes1 : bSelectVolumes2) = select;
  select->setObjectName("bSelectVolumes" + number);
  select->setText("...");
  select->setToolTip("Select volumes");
  grid->addWidget(select, row, 2);
  // Enter in either edit starts the comparison.
  connect(edit, &QLineEdit::returnPressed, this, [this] { bStartClick(); });
  connect(select, &QToolButton::clicked, this, [this, edit, right] {
    // An unset callback or a cancelled choice leaves the text as it was.
    const QString chosen = SelectSource ? SelectSource(right) : QString();
    if (!chosen.isEmpty()) edit->setText(chosen);
  });
}

QSplitter* TFormCompareSnapshots::BuildPages() {
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  tvNavigation = new QTreeWidget(splitter);
  tvNavigation->setObjectName("tvNavigation");
  tvNavigation->setHeaderHidden(true);
  tvNavigation->setMinimumWidth(160);
  pcCompare = new QStackedWidget(splitter);
  pcCompare->setObjectName("pcCompare");
  // Extra width goes to the pages; the tree keeps its size.
  splitter->setStretchFactor(1, 1);

  pcCompare->addWidget(BuildOverviewPage());
  pcCompare->addWidget(BuildListPage(lvNewFiles, &lblTotalsNewFiles, "lvNewFiles"));
  pcCompare->addWidget(BuildListPage(lvDeletedFiles, &lblTotalsDeletedFiles, "lvDeletedFiles"));
  pcCompare->addWidget(BuildListPage(lvUpdatedFiles, &lblTotalsUpdatedFiles, "lvUpdatedFiles"));
  pcCompare->addWidget(BuildListPage(lvMovedFiles, &lblTotalsMovedFiles, "lvMovedFiles"));
  pcCompare->addWidget(BuildListPage(lvNewDirectories, nullptr, "lvNewDirectories"));
  pcCompare->addWidget(BuildListPage(lvDeletedDirectories, nullptr, "lvDeletedDirectories"));
  pcCompare->addWidget(BuildListPage(lvUpdatedDirectories, nullptr, "lvUpdatedDirectories"));
  pcCompare->addWidget(BuildListPage(lvMovedDirectories, nullptr, "lvMovedDirectories"));
  pcCompare->addWidget(BuildMixedPage());
  return splitter;
}

QWidget* TFormCompareSnapshots::BuildOverviewPage() {
  tsOverview = new QWidget(pcCompare);
  tsOverview->setObjectName("tsOverview");
  auto* layout = new QVBoxLayout(tsOverview);
  lvOverview = new QTableWidget(0, 5, tsOverview);
  lvOverview->setObjectName("lvOverview");
  lvOverview->setHorizontalHeaderLabels(
      {"Description", "Left snapshot", "Right snapshot", "difference", "% difference"});
  for (auto [column, width] : {std::pair{0, 300}, {1, 200}, {2, 200}, {3, 120}, {4, 120}})
    lvOverview->setColumnWidth(column, width);
  lvOverview->verticalHeader()->hide();
  lvOverview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(lvOverview);
  return tsOverview;
}

QWidget* TFormCompareSnapshots::BuildListPage(QTableView*& view, QLabel** totals,
                                              const char* name) {
  auto* page = new QWidget(pcCompare);
  auto* layout = new QVBoxLayout(page);
  view = NewCompareListView(name, page);
  layout->addWidget(view, 1);
  if (totals) {
    *totals = new QLabel("TOTALS", page);
    (*totals)->setObjectName(QString("lblTotals") + (name + 2));
    (*totals)->hide();
    layout->addWidget(*totals);
  }
  return page;
}

QWidget* TFormCompareSnapshots::BuildMixedPage() {
  tsMixed = new QWidget(pcCompare);
  tsMixed->setObjectName("tsMixed");
  auto* layout = new QVBoxLayout(tsMixed);
  layout->addLayout(BuildShowBoxes());
  pcMixed = new QStackedWidget(tsMixed);
  pcMixed->setObjectName("pcMixed");
  // lvDirectories is pcMixed index 0 and tsMixedFiles index 1; the navigation items store these
  // indices.
  lvDirectories = NewCompareListView("lvDirectories", pcMixed);
  tsMixedFiles = new QWidget(pcMixed);
  auto* filesLayout = new QVBoxLayout(tsMixedFiles);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  lvFiles = NewCompareListView("lvFiles", tsMixedFiles);
  filesLayout->addWidget(lvFiles);
  pcMixed->addWidget(lvDirectories);
  pcMixed->addWidget(tsMixedFiles);
  layout->addWidget(pcMixed, 1);
  return tsMixed;
}

QHBoxLayout* TFormCompareSnapshots::BuildShowBoxes() {
  auto* boxes = new QHBoxLayout();
  auto box = [&](const char* caption, const char* name, bool checked) {
    auto* b = new QCheckBox(caption, tsMixed);
    b->setObjectName(name);
    b->setChecked(checked);
    boxes->addWidget(b);
    // Every toggle reruns both passes at once, without the filter delay.
    connect(b, &QCheckBox::toggled, this, [this] { cb_ShowFiltered_Click(); });
    return b;
  };
  // By default identical rows are hidden and every kind of change is shown.
  cb_ShowIdentical = box("Show identical", "cb_ShowIdentical", false);
  cb_ShowNew = box("Show new", "cb_ShowNew", true);
  cb_ShowDeleted = box("Show deleted", "cb_ShowDeleted", true);
  cb_ShowUpdated = box("Show updated", "cb_ShowUpdated", true);
  cb_ShowMoved = box("Show renamed/moved", "cb_ShowMoved", true);
  boxes->addStretch(1);
  return boxes;
}

void TFormCompareSnapshots::BuildLists() {
  using K = TCompareKey;
  // Icons are resolved off the GUI thread; the lists repaint once a batch is ready.
  Icons = new TThreadIcons(
      [this] {
        for (QTableView* v : {lvNewFiles, lvDeletedFiles, lvUpdatedFiles, lvMovedFiles, lvFiles})
          v->viewport()->update();
      },
      this);
  // grouped stays false except for the two mixed lists.
  auto file = [this](QTableView* view, TCompareColumns columns, bool grouped = false) {
    return std::make_unique<TFileList>(view, std::move(columns), grouped,
                                       [this](TMergedFileEntry* e) -> QVariant {
                                         return Icons->GetIconForFile(Q(e->FileName), false);
                                       });
  };
  auto folder = [this](QTableView* view, TCompareColumns columns, bool grouped = false) {
    return std::make_unique<TFolderList>(
        view, std::move(columns), grouped,
        [this](TMergedFolderEntry*) -> QVariant { return Icons->FolderIcon(); });
  };
  // New entries exist only on the right, so their list shows the right size and date; deleted ones
  // show the left.
  FileLists.New = file(lvNewFiles, SideColumns("Filename", K::SizeR, K::DateR));
  FileLists.Deleted = file(lvDeletedFiles, SideColumns("Filename", K::SizeL, K::DateL));
  FileLists.Updated = file(lvUpdatedFiles, BothSidesColumns("Filename", K::Name, 300, 128));
  FileLists.Moved = file(lvMovedFiles, MovedFileColumns());
  FileLists.Mixed = file(lvFiles, BothSidesColumns("Filename", K::BareName, 300, 128), true);
  FolderLists.New = folder(lvNewDirectories, SideColumns("Path", K::SizeR, K::DateR));
  FolderLists.Deleted = folder(lvDeletedDirectories, SideColumns("Path", K::SizeL, K::DateL));
  FolderLists.Updated = folder(lvUpdatedDirectories, BothSidesColumns("Path", K::Name, 300, 120));
  FolderLists.Moved = folder(lvMovedDirectories, MovedFolderColumns());
  FolderLists.Mixed = folder(lvDirectories, BothSidesColumns("Path", K::Name, 300, 120), true);

  // ConnectList needs each view's selection model, which exists only after the list has set the
  // view's model.
  for (QTableView* view : {lvNewFiles, lvDeletedFiles, lvUpdatedFiles, lvMovedFiles, lvFiles,
                           lvNewDirectories, lvDeletedDirectories, lvUpdatedDirectories,
                           lvMovedDirectories, lvDirectories})
    ConnectList(view);
}

void TFormCompareSnapshots::SetDefaultCallbacks() {
  // True only for OK; cancelling or closing the box gives false.
  AskSwap = [this](const QString& question) {
    return QMessageBox::question(this, "Tarnfox", question,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  SelectSource = [this](bool right) {
    // The dialog opens in the core's snapshots folder.
    return QFileDialog::getOpenFileName(
        this, right ? "Right snapshot" : "Left snapshot", Q(Host.Core().SnapshotsFolder),
        "Snapshots (*.snapshot *.Snapshot);;All files (*)");
  };
  OpenWithDesktop = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
}

void TFormCompareSnapshots::BuildNavigation() {
  // Each item stores its page widget under Qt::UserRole; a null parent makes a top-level item.
  auto leaf = [this](QTreeWidgetItem* parent, const char* caption, QWidget* page) {
    auto* item = parent ? new QTreeWidgetItem(parent, {caption})
                        : new QTreeWidgetItem(tvNavigation, {caption});
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(page)));
    return item;
  };
  // A list's page is its parent widget, made in BuildListPage.
  auto pageOf = [](QTableView* v) -> QWidget* { return v->parentWidget(); };
  leaf(nullptr, "Overview", tsOverview);
  // The "Files" and "Folders" items open the page of their first category.
  QTreeWidgetItem* files = leaf(nullptr, kPageFiles, pageOf(lvNewFiles));
  leaf(files, "New files", pageOf(lvNewFiles));
  leaf(files, "Deleted files", pageOf(lvDeletedFiles));
  leaf(files, "Updated files", pageOf(lvUpdatedFiles));
  leaf(files, "Renamed/Moved files", pageOf(lvMovedFiles));
  QTreeWidgetItem* folders = leaf(nullptr, kPageFolders, pageOf(lvNewDirectories));
  leaf(folders, "New folders", pageOf(lvNewDirectories));
  leaf(folders, "Deleted folders", pageOf(lvDeletedDirectories));
  leaf(folders, "Updated folders", pageOf(lvUpdatedDirectories));
  leaf(folders, "Renamed/Moved folders", pageOf(lvMovedDirectories));
  QTreeWidgetItem* mixed = leaf(nullptr, kPageMixed, tsMixed);
  // Qt::UserRole + 1 holds the pcMixed index: 0 for folders, 1 for files; items without it leave
  // pcMixed as it is.
  mixed->setData(0, Qt::UserRole + 1, 0);
  leaf(mixed, "Folders", tsMixed)->setData(0, Qt::UserRole + 1, 0);
  leaf(mixed, "Files", tsMixed)->setData(0, Qt::UserRole + 1, 1);
  tvNavigation->expandAll();
  connect(tvNavigation, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    auto* page = qobject_cast<QWidget*>(item->data(0, Qt::UserRole).value<QObject*>());
    if (page) pcCompare->setCurrentWidget(page);
    const QVariant sub = item->data(0, Qt::UserRole + 1);
    // Only the mixed items carry this value.
    if (sub.isValid()) pcMixed->setCurrentIndex(sub.toInt());
  });
  // Selecting Overview fires currentItemChanged, which shows its page.
  tvNavigation->setCurrentItem(tvNavigation->topLevelItem(0));
}

void TFormCompareSnapshots::ShowPage(const QString& captionPath) {
  // Example: "Files/New files" matches the top-level "Files", then its child "New files";
  // "Overview" has one part and matches a top-level item alone. Parts after the second are
  // ignored, and no match leaves the selection unchanged.
  const QStringList parts = captionPath.split('/');
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < tvNavigation->topLevelItemCount() && !found; ++i) {
    QTreeWidgetItem* top = tvNavigation->topLevelItem(i);
    if (top->text(0) != parts[0]) continue;
    if (parts.size() == 1) {
      found = top;
      break;
    }
    for (int j = 0; j < top->childCount(); ++j)
      if (top->child(j)->text(0) == parts[1]) found = top->child(j);
  }
  if (found) tvNavigation->setCurrentItem(found);
}

bool TFormCompareSnapshots::FilePageShowing() const {
  QWidget* page = pcCompare->currentWidget();
  // A file page is one of the four file-list pages, or the mixed page while its file list shows.
  for (QTableView* v : {lvNewFiles, lvDeletedFiles, lvUpdatedFiles, lvMovedFiles})
    if (page == v->parentWidget()) return true;
  return page == tsMixed && pcMixed->currentWidget() == tsMixedFiles;
}

QString TFormCompareSnapshots::ContextPath() const {
  // Both paths are kept because a selection change updates only the one for its kind of list.
  return FilePageShowing() ? LastSelectedFile : LastSelectedFolder;
}

void TFormCompareSnapshots::miOpenFileLocationClick() {
  const QString path = ContextPath();
  // With nothing selected, or no desktop callback, the action does nothing.
  if (path.isEmpty() || !OpenWithDesktop) return;
  OpenWithDesktop(ContainingFolderUrl(path));
}

void TFormCompareSnapshots::miCommandPromptClick() {
  const QString path = ContextPath();
  if (path.isEmpty()) return;
  // A file opens the terminal in its folder, a folder in itself.
  const QString folder = FilePageShowing() ? QFileInfo(path).absolutePath() : path;
  if (!OpenTerminalIn(folder)) Host.PopupMsg("No terminal program found");
}

void TFormCompareSnapshots::miCopyFilenameClick() {
  const QString path = ContextPath();
  if (!path.isEmpty()) QGuiApplication::clipboard()->setText(path);
}

const std::vector<TMergedFileEntry*>& TFormCompareSnapshots::FileRows(QTableView* list) const {
  // A static empty vector keeps the returned reference valid for a view that is no file list.
  static const std::vector<TMergedFileEntry*> none;
  TFileList* l = FileLists.ListOf(list);
  return l ? l->Lvx.LvItems : none;
}

const std::vector<TMergedFolderEntry*>& TFormCompareSnapshots::FolderRows(QTableView* list) const {
  static const std::vector<TMergedFolderEntry*> none;
  TFolderList* l = FolderLists.ListOf(list);
  return l ? l->Lvx.LvItems : none;
}

void TFormCompareSnapshots::ConnectList(QTableView* view) {
  connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, view](int column) {
    // Each view belongs to only one set, so only one of these calls acts.
    if (TFileList* l = FileLists.ListOf(view)) l->ColumnClick(column);
    if (TFolderList* l = FolderLists.ListOf(view)) l->ColumnClick(column);
  });
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this, view] { SelectionChanged(view); });
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& pos) { ShowContextMenu(view, pos); });
}

void TFormCompareSnapshots::SelectionChanged(QTableView* view) {
  QItemSelectionModel* selection = view->selectionModel();
  // The current row wins when it is selected, else the first selected row, else -1; after a
  // ctrl-click unselects the current row, the first remaining selected row is used.
  int row = -1;
  if (selection->isRowSelected(selection->currentIndex().row(), QModelIndex()))
    row = selection->currentIndex().row();
  else if (const QModelIndexList rows = selection->selectedRows(); !rows.isEmpty())
    row = rows.first().row();
  if (TFileList* l = FileLists.ListOf(view)) {
    // A row outside the list gives an empty path.
    const bool valid = row >= 0 && row < static_cast<int>(l->Lvx.LvItems.size());
    LastSelectedFile = valid ? Q(MergedFilePath(*l->Lvx.LvItems[row])) : QString();
  } else if (TFolderList* l = FolderLists.ListOf(view)) {
    const bool valid = row >= 0 && row < static_cast<int>(l->Lvx.LvItems.size());
    LastSelectedFolder = valid ? Q(l->Lvx.LvItems[row]->Path) : QString();
  }
}

void TFormCompareSnapshots::ShowContextMenu(QTableView* view, const QPoint& pos) {
  // The menu lives on the stack and exec blocks until it closes; every action uses ContextPath,
  // not the clicked point.
  QMenu menu(this);
  menu.addAction("Open File Location (Locate in explorer)", this,
                 [this] { miOpenFileLocationClick(); });
  menu.addAction("Command prompt here", this, [this] { miCommandPromptClick(); });
  menu.addSeparator();
  menu.addAction("Copy filename", this, [this] { miCopyFilenameClick(); });
  // The position comes in viewport coordinates and is mapped to the screen.
  menu.exec(view->viewport()->mapToGlobal(pos));
}

bool TFormCompareSnapshots::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dirEdit1 || watched == dirEdit2) {
    auto* edit = static_cast<QLineEdit*>(watched);
    // Drags that carry URLs are accepted on enter and move, or no drop would follow.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QList<QUrl> urls = drop->mimeData()->urls();
      // Only the first URL, and only a local file, is taken; any other drop goes to the base
      // handling.
      if (!urls.isEmpty() && urls.first().isLocalFile()) {
        edit->setText(urls.first().toLocalFile());
        drop->acceptProposedAction();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

std::string TFormCompareSnapshots::ResolveSource(const QString& text) const {
  TTarnfoxCore& core = Host.Core();
  const std::string source = text.toStdString();
  // A text with a snapshots folder set is first tried as a file in that folder; when none exists
  // there, the text is used as typed.
  if (!core.SnapshotsFolder.empty() && !source.empty()) {
    const std::string inFolder = MakeFn(core.SnapshotsFolder, source);
    if (core.Platform.FileExists(inFolder)) return inFolder;
  }
  return source;
}

void TFormCompareSnapshots::CompareWith(const QString& left, const QString& right) {
  // Right goes into dirEdit1 and left into dirEdit2, the rows BuildSourceRow made for them.
  dirEdit1->setText(right);
  dirEdit2->setText(left);
  ShowPage("Overview");
  bStartClick();
}

void TFormCompareSnapshots::ClearLists() {
  // The lists hold pointers into the current worker's merged entries, so they must be emptied
  // before bStartClick replaces the worker.
  FileLists.Clear();
  FolderLists.Clear();
  lvOverview->setRowCount(0);
  for (QLabel* label :
       {lblTotalsNewFiles, lblTotalsDeletedFiles, lblTotalsUpdatedFiles, lblTotalsMovedFiles}) {
    label->setText("TOTALS");
    label->hide();
  }
  LastSelectedFile.clear();
  LastSelectedFolder.clear();
}

void TFormCompareSnapshots::bStartClick() {
  // Running blocks a second click while job.Run keeps events flowing.
  if (Running || Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  TTarnfoxCore& core = Host.Core();
  TPlatform& platform = core.Platform;
  std::string right = ResolveSource(dirEdit1->text());
  std::string left = ResolveSource(dirEdit2->text());
  // The right source may be a file or a folder; the left must be a file.
  if (!platform.FileExists(right) && !platform.DirectoryExists(right)) {
    core.UI.ShowMessage("Snapshot not found: " + right);
    return;
  }
  if (!platform.FileExists(left)) {
    core.UI.ShowMessage("Snapshot not found: " + left);
    return;
  }
  // The swap question comes only when the right is a file and the left was written later; OK swaps
  // both values and both edits, Cancel ends without a run.
  if (platform.FileExists(right) && FileDate(platform, left) > FileDate(platform, right)) {
    if (!AskSwap ||
        !AskSwap("Right snapshot must be newer than left snapshot. Click OK to swap snapshots"))
      return;
    std::swap(left, right);
    dirEdit1->setText(Q(right));
    dirEdit2->setText(Q(left));
  }

  TJobRunner runner(core.Control);
  TJobProgress job(Host, runner);
  Running = true;
  bStart->setEnabled(false);
  bCancel->show();
  ClearLists();
  // The new worker destroys the previous one, after ClearLists removed every row pointing into it.
  Worker = std::make_unique<TThreadCompareSnapshots>(platform, core.UI, core.Control);
  Worker->RightSource = right;
  Worker->LeftSource = left;
  job.Run([this] { Worker->Execute(); }, [this] {
    // Runs on each progress tick; the callback may be unset.
    if (OnProgressTick) OnProgressTick();
  });
  Running = false;

  const bool stopped = core.Control.StopRequested();
  if (stopped || !Worker->ErrorMessage.empty()) {
    // A stop shows no message, an error does; both drop the worker, so the passes later yield
    // empty lists and no totals.
    if (!stopped) core.UI.ShowMessage(Worker->ErrorMessage);
    // A partial run must not feed the check boxes or the filter later on.
    Worker.reset();
  } else {
    // The overview comes first; the status lines show only while the job still has a window.
    FillOverview();
    if (job.Window()) Host.SetStatus(job.Window(), "Filtering directories");
    FolderPass(false);
    if (job.Window()) Host.SetStatus(job.Window(), "Filtering files");
    FilePass(false);
  }
  // Clears the status and restores the buttons whatever the outcome.
  Host.SetStatus(nullptr, "");
  bStart->setEnabled(true);
  bCancel->hide();
}

void TFormCompareSnapshots::FillOverview() {
  TTarnfoxCore& core = Host.Core();
  TCompareDates dates;
  dates.Now = NowDateTime(core.Platform);
  dates.Left = FileDate(core.Platform, Worker->LeftSource);
  // A folder on the right is taken as dated now.
  dates.Right = core.Platform.DirectoryExists(Worker->RightSource)
                    ? dates.Now
                    : FileDate(core.Platform, Worker->RightSource);
  const std::vector<TCompareOverviewRow> rows =
      CompareOverviewRows(Worker->Left, Worker->Right, dates);
  lvOverview->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    for (int column = 0; column < 5; ++column) {
      auto* item = new QTableWidgetItem(Q(rows[row][column]));
      // Columns 3 and 4 are always right-aligned, and from row 3 on every column but the
      // description; row 0 column 1 stays left, row 3 column 1 goes right.
      if (column >= 3 || (row >= 3 && column > 0))
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      lvOverview->setItem(row, column, item);
    }
  }
}

TCompareShowFlags TFormCompareSnapshots::ShowFlags() const {
  // The values follow the show boxes' order: identical, new, deleted, updated, moved.
  return {cb_ShowIdentical->isChecked(), cb_ShowNew->isChecked(), cb_ShowDeleted->isChecked(),
          cb_ShowUpdated->isChecked(), cb_ShowMoved->isChecked()};
}

void TFormCompareSnapshots::FolderPass(bool sortCategories) {
  TCompareCategories<TMergedFolderEntry> rows;
  // Without a worker the rows stay empty, which empties the lists.
  if (Worker)
    rows = SortFoldersIntoCategories(Worker->MergedFolders, ShowFlags(),
                                     ed_Filter->text().toStdString());
  FolderLists.Show(std::move(rows), sortCategories);
}

void TFormCompareSnapshots::SetTotals(QLabel* label, const std::string& text) {
  label->setText(Q(text));
  label->show();
}

void TFormCompareSnapshots::FilePass(bool sortCategories) {
  TCompareCategories<TMergedFileEntry> rows;
  if (Worker)
    rows = SortFilesIntoCategories(Worker->MergedFiles, ShowFlags(),
                                   ed_Filter->text().toStdString());
  // The totals are taken before the rows are moved into the lists.
  const TCompareFileTotals totals = CompareFileTotals(rows);
  FileLists.Show(std::move(rows), sortCategories);
  // Without a worker the total labels stay as ClearLists left them.
  if (!Worker) return;
  SetTotals(lblTotalsNewFiles, CategoryTotalText(totals.New));
  SetTotals(lblTotalsDeletedFiles, CategoryTotalText(totals.Deleted));
  SetTotals(lblTotalsMovedFiles, CategoryTotalText(totals.Moved));
  SetTotals(lblTotalsUpdatedFiles, UpdatedTotalText(totals));
}

void TFormCompareSnapshots::cb_ShowFiltered_Click() {
  // The show boxes keep each category list's current order.
  FolderPass(false);
  FilePass(false);
}

// Restarts the delay on every change to the filter text.
void TFormCompareSnapshots::ed_FilterChange() { TimerFilter->start(); }

void TFormCompareSnapshots::TimerFilterTimer() {
  TimerFilter->stop();
  // The mixed lists keep the merged order; the category lists keep their chosen order.
  FilePass(true);
  FolderPass(true);
}

}  // namespace tarnfox
