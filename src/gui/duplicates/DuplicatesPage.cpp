/*
 * Builds the duplicates page: search and session rows, a filter row, the result table backed by
 * TDuplicatesModel, a bottom list of the selected file's copies and a context menu. A search runs
 * in two phases through RunPhase, CollectFiles and then FindDuplicates, and each phase first calls
 * ForgetRows so that the model, the delete panel and the bottom list drop their hold on the
 * finder's entries before these change. Deletions are staged in TDeleteDuplicatesPanel, which
 * calls back through OnDeleted into AfterDeletion. OpenFile, ComparisonProgram and StartExternal
 * are function members that the constructor fills with defaults and that can be replaced.
 */
#include "gui/duplicates/DuplicatesPage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "core/duplicates/DuplicateCleanup.h"
#include "core/duplicates/DuplicateLists.h"
#include "core/duplicates/FileCompare.h"
#include "core/model/Core.h"
#include "core/model/JobRunner.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"
#include "gui/JobProgress.h"
#include "gui/OperationGuard.h"
#include "gui/QtBridge.h"
#include "gui/ViewHost.h"
#include "gui/duplicates/DeleteDuplicatesPanel.h"
#include "gui/duplicates/DuplicatesModel.h"
#include "gui/duplicates/FolderPairStatsView.h"
#include "gui/widgets/PleaseWait.h"

namespace tarnfox {

namespace {

// A unit combo starting at `current`; its text is later read together with the matching spin box
// through DecodeSize.
QComboBox* SizeUnits(QWidget* parent, const char* name, const QString& current) {
  auto* box = Named(new QComboBox(parent), name);
  box->addItems({"bytes", "KB", "MB", "GB"});
  box->setCurrentText(current);
  return box;
}

// A size spin box allowing 0 to 1000000000 in the unit chosen beside it.
QSpinBox* SizeBox(QWidget* parent, const char* name, int value) {
  auto* box = Named(new QSpinBox(parent), name);
  box->setRange(0, 1000000000);
  box->setValue(value);
  return box;
}

}  // namespace

// The finder must be created before the model, because the model keeps a reference to
// *DuplicateFinder.
TFormDuplicates::TFormDuplicates(IViewHost& host, QWidget* parent)
    : QWidget(parent), Host(host) {
  setObjectName("tsDuplicates");
  TTarnfoxCore& core = host.Core();
  CompareCache = &core.CompareCache;  // one per program, shared with the folder comparison
  DuplicateFinder = std::make_unique<TDuplicateFinder>(core.Platform, core.Control, core.UI,
                                                       CompareCache);
  DuplicateFinder->SettingsFolder = core.AppSettingsPath;
  DuplicateFinder->Workers = ContentWorkerCount();
  Model = new TDuplicatesModel(core.Platform, *DuplicateFinder, this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildSearchRows());
  layout->addWidget(BuildFilterRow());
  StaticText3x = Named(new QLabel(this), "StaticText3x");
  layout->addWidget(StaticText3x);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  lvDuplicates = Named(new QTableView(splitter), "lvDuplicates");
  lvDuplicates->setModel(Model);
  lvDuplicates->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvDuplicates->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvDuplicates->verticalHeader()->hide();
  lvDuplicates->horizontalHeader()->setStretchLastSection(true);
  // A selected row is white on navy, or on grey while the list has no focus.
  QPalette palette = lvDuplicates->palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 128));
  palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(170, 170, 170));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  lvDuplicates->setPalette(palette);
  splitter->addWidget(lvDuplicates);
  splitter->addWidget(BuildBottom());
  splitter->setStretchFactor(0, 3);
  layout->addWidget(splitter, 1);
  connect(lvDuplicates->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFormDuplicates::SelectionChanged);
  // WidgetShortcut makes Delete fire only while the result table itself has focus, so Delete typed
  // into a text field never deletes files.
  auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), lvDuplicates, nullptr, nullptr,
                            Qt::WidgetShortcut);
  connect(del, &QShortcut::activated, this, &TFormDuplicates::bDeleteSelectedClick);
  BuildContextMenu();

  // The panel is a child of the page and floats over it; its deletions come back through OnDeleted
  // so the page can save the cache and rebuild.
  cpanelDeleteDuplicates =
      new TDeleteDuplicatesPanel(host, *DuplicateFinder, CompareCache, this);
  cpanelDeleteDuplicates->OnDeleted = [this] { AfterDeletion(); };
  // The default opens a path with its associated program; the Locate actions pass a folder, which
  // opens that folder.
  OpenFile = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
  // The panel calls the page's OpenFile at the moment of use, so replacing the page's OpenFile
  // later also changes what the panel does.
  cpanelDeleteDuplicates->OpenFile = [this](const QString& file) { OpenFile(file); };

  // Default external comparison program and starter; both can be replaced, and piCompareFilesClick
  // does nothing when the program name is blank.
  ComparisonProgram = [] { return QString("meld"); };
  StartExternal = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
  // Keeps the session combo in step with the typed list: MatchFixedString finds a case-insensitive
  // exact match, and no match gives index -1, so no session is shown.
  connect(edPathList, &QLineEdit::textChanged, this, [this](const QString& text) {
    const int index = cbSessions->findText(text.trimmed(), Qt::MatchFixedString);
    cbSessions->setCurrentIndex(index);
  });

  // Filter edits and toggles restart a 300 ms single-shot timer, so RebuildView runs once after
  // typing pauses rather than on every key.
  TimerLateFilter = new QTimer(this);
  TimerLateFilter->setSingleShot(true);
  TimerLateFilter->setInterval(300);
  connect(TimerLateFilter, &QTimer::timeout, this, &TFormDuplicates::RebuildView);
  connect(edFilter, &QLineEdit::textChanged, TimerLateFilter, qOverload<>(&QTimer::start));
  connect(cbMatchFilename, &QCheckBox::toggled, TimerLateFilter, qOverload<>(&QTimer::start));
  connect(cbMatchParentFolderName, &QCheckBox::toggled, TimerLateFilter,
          qOverload<>(&QTimer::start));
  // Find duplicates stays hidden until a collect succeeds or a file list is loaded.
  bFindDuplicates->hide();
}

TFormDuplicates::~TFormDuplicates() = default;

QWidget* TFormDuplicates::BuildSearchRows() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel("Folders (separated by \";\"):", box), 0, 0);
  edPathList = Named(new QLineEdit(box), "edPathList");
  grid->addWidget(edPathList, 0, 1, 1, 5);
  // Return in the folder list starts a scan, just as the Start button does.
  connect(edPathList, &QLineEdit::returnPressed, this, &TFormDuplicates::bScanDuplicatesClick);
  // The cache box appears only when a file-list cache exists for exactly this text, so any edit of
  // the list hides or shows it.
  connect(edPathList, &QLineEdit::textChanged, this, [this](const QString& text) {
    const std::string list = FileListCachePath(Host.Core().AppSettingsPath, S(text));
    cbLoadFromPVCache->setVisible(Host.Core().Platform.FileExists(list));
  });
  cbScanSubdirectories = Named(new QCheckBox("include subdirectories", box), "cbScanSubdirectories");
  cbScanSubdirectories->setChecked(true);
  grid->addWidget(cbScanSubdirectories, 0, 6);

  grid->addWidget(new QLabel("Include:", box), 1, 0);
  edFileFilter = Named(new QLineEdit("*.*", box), "edFileFilter");
  grid->addWidget(edFileFilter, 1, 1);
  grid->addWidget(new QLabel("Exclude:", box), 1, 2);
  edExcludeFilter = Named(new QLineEdit(box), "edExcludeFilter");
  grid->addWidget(edExcludeFilter, 1, 3);
  auto* sizes = new QHBoxLayout;
  sizes->addWidget(new QLabel("Size >=", box));
  // Default range: at least 5 MB, with a maximum of 0 GB.
  edMinSize = SizeBox(box, "edMinSize", 5);
  cbMin = SizeUnits(box, "cbMin", "MB");
  sizes->addWidget(edMinSize);
  sizes->addWidget(cbMin);
  sizes->addWidget(new QLabel("Size <=", box));
  edMaxSize = SizeBox(box, "edMaxSize", 0);
  cbMax = SizeUnits(box, "cbMax", "GB");
  sizes->addWidget(edMaxSize);
  sizes->addWidget(cbMax);
  grid->addLayout(sizes, 1, 4, 1, 3);

  auto* buttons = new QHBoxLayout;
  bScanDuplicates = Named(new QPushButton("Start", box), "bScanDuplicates");
  bFindDuplicates = Named(new QPushButton("Find duplicates", box), "bFindDuplicates");
  cbLoadFromPVCache = Named(new QCheckBox("Load files from cache", box), "cbLoadFromPVCache");
  // Hidden until the folder list matches an existing file-list cache; bScanDuplicatesClick ignores
  // it while hidden.
  cbLoadFromPVCache->hide();
  connect(bScanDuplicates, &QPushButton::clicked, this, &TFormDuplicates::bScanDuplicatesClick);
  connect(bFindDuplicates, &QPushButton::clicked, this, &TFormDuplicates::bFindDuplicatesClick);
  buttons->addWidget(bScanDuplicates);
  buttons->addWidget(bFindDuplicates);
  buttons->addWidget(cbLoadFromPVCache);
  lblFilesInList = Named(new QLabel("Files in list: 0", box), "lblFilesInList");
  buttons->addWidget(lblFilesInList);
  buttons->addStretch(1);
  buttons->addWidget(new QLabel("Cache", box));
  lblProcessedFromCache = Named(new QLabel("0", box), "lblProcessedFromCache");
  buttons->addWidget(lblProcessedFromCache);
  buttons->addWidget(new QLabel("Disk", box));
  lblProcessedFromDisk = Named(new QLabel("0", box), "lblProcessedFromDisk");
  buttons->addWidget(lblProcessedFromDisk);
  grid->addLayout(buttons, 2, 0, 1, 7);

  auto* sessions = new QHBoxLayout;
  sessions->addWidget(new QLabel("Sessions:", box));
  cbSessions = Named(new QComboBox(box), "cbSessions");
  cbSessions->setEditable(false);
  sessions->addWidget(cbSessions, 1);
  bLoadSession = Named(new QPushButton("Load", box), "bLoadSession");
  bDeleteSession = Named(new QPushButton("Delete session", box), "bDeleteSession");
  connect(bLoadSession, &QPushButton::clicked, this, &TFormDuplicates::bLoadSessionClick);
  connect(bDeleteSession, &QPushButton::clicked, this, &TFormDuplicates::bDeleteSessionClick);
  sessions->addWidget(bLoadSession);
  sessions->addWidget(bDeleteSession);
  grid->addLayout(sessions, 3, 0, 1, 7);
  return box;
}

QWidget* TFormDuplicates::BuildFilterRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel("Filter:", row));
  edFilter = Named(new QLineEdit(row), "edFilter");
  layout->addWidget(edFilter, 1);
  cbMatchFilename = Named(new QCheckBox("Match filename", row), "cbMatchFilename");
  cbMatchParentFolderName =
      Named(new QCheckBox("Match parent folder name", row), "cbMatchParentFolderName");
  layout->addWidget(cbMatchFilename);
  layout->addWidget(cbMatchParentFolderName);
  // Creates a named button in the filter row and connects its click to a member slot of the page.
  const auto button = [&](const char* caption, const char* name, void (TFormDuplicates::*click)()) {
    auto* b = Named(new QPushButton(caption, row), name);
    connect(b, &QPushButton::clicked, this, click);
    layout->addWidget(b);
    return b;
  };
  bDeleteSelected = button("Delete selected", "bDeleteSelected", &TFormDuplicates::bDeleteSelectedClick);
  bDeleteOthers = button("Delete others", "bDeleteOthers", &TFormDuplicates::bDeleteOthersClick);
  bCleanupDeleted = button("Cleanup deleted", "bCleanupDeleted", &TFormDuplicates::bCleanupDeletedClick);
  bExport = button("Export", "bExport", &TFormDuplicates::bExportClick);
  bByPath = button("[by path]", "bByPath", &TFormDuplicates::bByPathClick);
  // The by-path view button is shown only through SetDebug(true).
  bByPath->hide();
  return row;
}

QWidget* TFormDuplicates::BuildBottom() {
  auto* bottom = new QWidget(this);
  auto* layout = new QVBoxLayout(bottom);
  layout->setContentsMargins(0, 0, 0, 0);
  lblDuplicatesOf = Named(new QLabel("Duplicates of:", bottom), "lblDuplicatesOf");
  layout->addWidget(lblDuplicatesOf);
  auto* select = new QHBoxLayout;
  select->addWidget(new QLabel("Select duplicate files in:", bottom));
  edDuplicate_Filter_Secondary = Named(new QLineEdit(bottom), "edDuplicate_Filter_Secondary");
  select->addWidget(edDuplicate_Filter_Secondary, 1);
  select->addWidget(new QLabel("where a copy exists in:", bottom));
  edDuplicate_Filter_Master = Named(new QLineEdit(bottom), "edDuplicate_Filter_Master");
  select->addWidget(edDuplicate_Filter_Master, 1);
  cbFilterSubdirectories =
      Named(new QCheckBox("include subdirectories", bottom), "cbFilterSubdirectories");
  cbFilterSubdirectories->setChecked(true);
  select->addWidget(cbFilterSubdirectories);
  bFilter = Named(new QPushButton("Filter", bottom), "bFilter");
  connect(bFilter, &QPushButton::clicked, this, &TFormDuplicates::bFilterClick);
  select->addWidget(bFilter);
  layout->addLayout(select);
  lvDuplicatesBottom = Named(new QTreeWidget(bottom), "lvDuplicatesBottom");
  lvDuplicatesBottom->setHeaderLabels({"Filename", "Path"});
  lvDuplicatesBottom->setRootIsDecorated(false);
  // Picking a copy in the bottom list puts its folder into the "where a copy exists in" field,
  // ready for the Filter button.
  connect(lvDuplicatesBottom, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) edDuplicate_Filter_Master->setText(item->text(1));
  });
  // ActionsContextMenu turns the actions added below into the list's context menu.
  lvDuplicatesBottom->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* rule = new QAction("Create Rule", lvDuplicatesBottom);
  connect(rule, &QAction::triggered, this, [this] {
    if (QTreeWidgetItem* item = lvDuplicatesBottom->currentItem())
      edDuplicate_Filter_Master->setText(item->text(1));
  });
  auto* locate = new QAction("Locate in file manager", lvDuplicatesBottom);
  connect(locate, &QAction::triggered, this, [this] {
    // Column 1 holds the folder, so this opens the copy's folder, not the file itself.
    if (QTreeWidgetItem* item = lvDuplicatesBottom->currentItem()) OpenFile(item->text(1));
  });
  lvDuplicatesBottom->addActions({rule, locate});
  layout->addWidget(lvDuplicatesBottom, 1);
  return bottom;
}

void TFormDuplicates::BuildContextMenu() {
  pmDuplicates = new QMenu(this);
  lvDuplicates->setContextMenuPolicy(Qt::CustomContextMenu);
  // A view reports the click position in viewport coordinates, so it is mapped from the viewport
  // to place the menu under the cursor.
  connect(lvDuplicates, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmDuplicates->popup(lvDuplicates->viewport()->mapToGlobal(at)); });
  // Adds one named menu action; each slot is a lambda, which is why the parameter is generic.
  const auto item = [this](const char* caption, const char* name, auto slot) {
    QAction* action = pmDuplicates->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, slot);
  };
  item("Open", "piOpenFile", [this] {
    // SingleSelectedMember(true) complains when several rows are selected and gives null for a
    // separator row, so only a single member is opened.
    if (TFileEntryDuplicates* entry = SingleSelectedMember(true)) OpenFile(Q(entry->FullFileName()));
  });
  item("Locate in file manager", "piLocateInExplorer", [this] {
    if (TFileEntryDuplicates* entry = SingleSelectedMember(true)) OpenFile(Q(entry->Path));
  });
  item("Compare Files with Tarnfox", "piCompareFilesTarnfox", [this] { piCompareFilesClick(false); });
  item("Compare Files with the comparison program", "piCompareFilesExternal",
       [this] { piCompareFilesClick(true); });
  item("Compare Directories (Tarnfox)", "piCompareDirectories", [this] { piCompareDirectoriesClick(); });
  pmDuplicates->addSeparator();
  item("Delete File", "piDeleteFile", [this] { bDeleteSelectedClick(); });
  item("Keep File and delete all other copies", "piKeepFileAndDeleteAllOtherCopies",
       [this] { bDeleteOthersClick(); });
  item("Delete All duplicates from this path", "piDeleteFilesForPath",
       [this] { piDeleteFilesForPathClick(); });
}

// ---- search ----

void TFormDuplicates::SetInputsEnabled(bool enabled) {
  // These inputs are turned off while a phase runs, so no second scan, filter or deletion can
  // start against a finder that a worker is changing.
  for (QWidget* input : std::initializer_list<QWidget*>{
           edPathList, cbScanSubdirectories, edFileFilter, edExcludeFilter, edMinSize, cbMin,
           edMaxSize, cbMax, bScanDuplicates, bFindDuplicates, edFilter, bDeleteSelected,
           bDeleteOthers, bCleanupDeleted, bExport})
    input->setEnabled(enabled);
}

// Must run before anything that changes or replaces the finder's entries: the model and the panel
// hold raw pointers to them, and the model is cleared before the panel.
void TFormDuplicates::ForgetRows() {
  Model->Clear();
  cpanelDeleteDuplicates->Clear();
  lvDuplicatesBottom->clear();
}

// True, with a message shown, when another operation holds the host; callers then return without
// doing anything.
bool TFormDuplicates::Busy() {
  if (!Host.Operations().OperationInProgress()) return false;
  Host.PopupMsg("Another operation is in progress");
  return true;
}

// Runs one phase on a job runner with host progress, and refreshes the counters through the second
// callback and once more at the end so the labels show the final numbers. The result stays false
// unless the phase ran and returned true.
bool TFormDuplicates::RunPhase(const std::function<bool()>& phase) {
  TTarnfoxCore& core = Host.Core();
  ForgetRows();
  TJobRunner runner(core.Control);
  TJobProgress job(Host, runner);
  bool finished = false;
  job.Run([&] { finished = phase(); }, [this] { ShowCounters(); });
  ShowCounters();
  return finished;
}

void TFormDuplicates::ShowCounters() {
  // The counters are atomics, so they can be read here while a worker still adds to them.
  lblProcessedFromCache->setText(Q(IntToStrN(DuplicateFinder->ProcessedFromCache.load())));
  lblProcessedFromDisk->setText(Q(IntToStrN(DuplicateFinder->ProcessedFromDisk.load())));
}

void TFormDuplicates::bScanDuplicatesClick() {
  // A disabled Start button also counts as busy, because SetInputsEnabled(false) holds it disabled
  // for the length of a phase of this page.
  if (Host.Operations().OperationInProgress() || !bScanDuplicates->isEnabled()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  TTarnfoxCore& core = Host.Core();
  TDuplicateFinder& finder = *DuplicateFinder;
  SetInputsEnabled(false);
  // Rows are forgotten before ClearResults so no view keeps pointers to entries that are about to
  // be dropped.
  ForgetRows();
  finder.ClearResults();
  // Shows the now empty table and summary before the collect begins.
  ShowRows();
  lblDuplicatesOf->setText("Duplicates of:");
  lvDuplicatesBottom->clear();
  // SessionText is the key under which the file-list cache, the results and the session entry are
  // filed.
  finder.SessionText = S(edPathList->text());
  finder.flagScanSubdirectories = cbScanSubdirectories->isChecked();
  TDuplicateCollectOptions options;
  options.PathList = finder.SessionText;
  options.Recursive = cbScanSubdirectories->isChecked();
  options.Include = S(edFileFilter->text());
  options.Exclude = S(edExcludeFilter->text());
  // Only the minimum passes through PageMinimumSize; the maximum is taken as decoded.
  options.MinSize = PageMinimumSize(DecodeSize(S(cbMin->currentText()), edMinSize->value(), core.UI));
  options.MaxSize = DecodeSize(S(cbMax->currentText()), edMaxSize->value(), core.UI);
  // A checked box that is hidden, left from an earlier folder list, is ignored.
  options.LoadFromCache = cbLoadFromPVCache->isVisible() && cbLoadFromPVCache->isChecked();
  Host.SetStatus(nullptr, "Preparing results");
  // options is captured by value, so the worker reads a copy and the page's locals can go out of
  // scope safely.
  const bool collected = RunPhase([&finder, options] { return finder.CollectFiles(options); });
  SetInputsEnabled(true);
  lblFilesInList->setText(Q("Files in list: " + IntToStrN(finder.FileCount())));
  bScanDuplicates->setText("New scan");
  Host.SetStatus(nullptr, "Ready");
  // A stopped or failed collect leaves Find duplicates as it was and stops here, with no
  // comparison.
  if (!collected) return;
  // Checked again after collecting, so the box follows the cache file as it is now.
  cbLoadFromPVCache->setVisible(
      core.Platform.FileExists(FileListCachePath(core.AppSettingsPath, finder.SessionText)));
  bFindDuplicates->show();
  // A successful collect goes straight on to the thorough comparison.
  bFindDuplicatesClick();
}

void TFormDuplicates::bFindDuplicatesClick() {
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  TTarnfoxCore& core = Host.Core();
  TDuplicateFinder& finder = *DuplicateFinder;
  // Nothing collected means nothing to compare, so it returns without a message.
  if (finder.duplicateFilesLVItems.empty()) return;
  lvDuplicatesBottom->clear();
  SetInputsEnabled(false);
  Host.PopupMsg("Thorough comparison started");
  Host.SetStatus(nullptr, "Processing");
  TScanControl& control = core.Control;
  // Progress text goes to the scan control's thread status, for example "Processing file 40 of
  // 250".
  finder.OnProgress = [&control](int done, int total) {
    control.SetThreadStatusA("Processing file " + IntToStrN(done) + " of " + IntToStrN(total));
  };
  TCompareCache& cache = *CompareCache;
  const bool finished = RunPhase([&finder, &cache, &core] {
    // A cache that fails to load is logged, and the search still runs.
    if (TStatus s = cache.EnsureLoaded(); !s.ok()) core.UI.AddErrorLine(s.Message());
    return finder.FindDuplicates();
  });
  // Only a search that ran to its end is recorded as a session.
  if (finished) AddCurrentSession();
  // Unhooked after the phase so no later finder call reports progress through this handler.
  finder.OnProgress = nullptr;
  // The compare cache is saved whether or not the search finished.
  if (TStatus s = cache.SaveCompareCache(); !s.ok()) Host.AddErrorLine(Q(s.Message()));
  SetInputsEnabled(true);
  RebuildView();
  Host.SetStatus(nullptr, "Ready");
}

// ---- rows ----

void TFormDuplicates::RebuildView() {
  // Stopped first, so a filter change still pending does not trigger a second rebuild.
  TimerLateFilter->stop();
  // The row number is kept, not the entry: with row 12 current and 20 rows after the rebuild, row
  // 12 is selected again whatever it now holds; with 8 rows nothing is selected.
  const QModelIndex current = lvDuplicates->currentIndex();
  DuplicateFinder->RebuildView(S(edFilter->text()), cbMatchFilename->isChecked(),
                               cbMatchParentFolderName->isChecked());
  ShowRows();
  if (current.isValid() && current.row() < Model->rowCount()) SelectRows({current.row()});
}

void TFormDuplicates::ShowRows() {
  // The model takes a fresh copy of LvItems, so this must follow every change the finder makes to
  // that list.
  Model->Reset();
  StaticText3x->setText(Q(DuplicateFinder->SummaryCaption));
}

void TFormDuplicates::SelectRows(const std::vector<int>& rows) {
  QItemSelectionModel* selection = lvDuplicates->selectionModel();
  selection->clearSelection();
  for (int row : rows)
    selection->select(Model->index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The first row in the list becomes current; NoUpdate leaves the selection built above
  // untouched.
  if (!rows.empty()) {
    selection->setCurrentIndex(Model->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    lvDuplicates->scrollTo(Model->index(rows.front(), 0), QAbstractItemView::PositionAtCenter);
  }
}

// Linear search of the finder's LvItems by full file name, skipping separators; -1 when no member
// matches.
int TFormDuplicates::RowOf(const std::string& fullName) const {
  const auto& rows = DuplicateFinder->LvItems;
  for (size_t i = 0; i < rows.size(); ++i)
    if (!DuplicateFinder->IsSeparator(rows[i]) && rows[i]->FullFileName() == fullName)
      return static_cast<int>(i);
  return -1;
}

// Sorted ascending, so front() is the topmost selected row.
std::vector<int> TFormDuplicates::SelectedRowNumbers() const {
  std::vector<int> rows;
  for (const QModelIndex& index : lvDuplicates->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The bottom list is rebuilt only for exactly one selected row; a separator row shows "--GROUP--"
// and lists nothing.
void TFormDuplicates::SelectionChanged() {
  lvDuplicatesBottom->clear();
  const std::vector<int> rows = SelectedRowNumbers();
  if (rows.size() != 1) return;
  if (Model->IsSeparatorRow(rows.front())) {
    lblDuplicatesOf->setText("--GROUP--");
    return;
  }
  const TFileEntryDuplicates* entry = Model->Row(rows.front());
  if (!entry) return;
  lblDuplicatesOf->setText(Q("Duplicates of: " + entry->FileName));
  // The file's folder is put into the "Select duplicate files in" field as a starting point for
  // Filter.
  edDuplicate_Filter_Secondary->setText(Q(entry->Path));
  // Lists what ExistingMembers gives for the entry's checksum among the finder's DuplicateFiles.
  for (const TFileEntryDuplicates* copy :
       ExistingMembers(Host.Core().Platform, DuplicateFinder->DuplicateFiles, entry->Checksum))
    new QTreeWidgetItem(lvDuplicatesBottom, {Q(copy->FileName), Q(copy->Path)});
}

// Gives null for no selection, several rows (with a message only when complain is set and
// something is selected) or a separator row.
TFileEntryDuplicates* TFormDuplicates::SingleSelectedMember(bool complain) {
  const std::vector<int> rows = SelectedRowNumbers();
  if (rows.size() != 1) {
    if (complain && !rows.empty()) Host.Core().UI.ShowMessage("Please select a single file");
    return nullptr;
  }
  if (Model->IsSeparatorRow(rows.front())) return nullptr;
  return Model->Row(rows.front());
}

// ---- clean-up ----

void TFormDuplicates::bDeleteSelectedClick() {
  if (Busy()) return;
  const TFileEntryDuplicates* entry = SingleSelectedMember(true);
  // An entry without a checksum has no group key to stage, so nothing happens.
  if (!entry || entry->Checksum.empty()) return;
  // The group is staged with only this row current and nothing else checked, the panel stays
  // hidden, and its delete-selected handler deletes this one copy through the cleaner.
  cpanelDeleteDuplicates->StageGroup(entry->Checksum, entry, false);
  cpanelDeleteDuplicates->hide();
  cpanelDeleteDuplicates->bDeleteSelectedClick();
}

void TFormDuplicates::bDeleteOthersClick() {
  if (Busy()) return;
  const TFileEntryDuplicates* entry = SingleSelectedMember(true);
  if (!entry || entry->Checksum.empty()) return;
  // With checkOthers every other copy is checked, so one confirmation keeps the selected file and
  // deletes the rest.
  cpanelDeleteDuplicates->StageGroup(entry->Checksum, entry, true);
  // The panel covers the middle two thirds of the page: on a 900 by 600 page it sits at 150, 100
  // with size 600 by 400.
  cpanelDeleteDuplicates->setGeometry(width() / 6, height() / 6, width() * 2 / 3, height() * 2 / 3);
  cpanelDeleteDuplicates->show();
  cpanelDeleteDuplicates->raise();
}

void TFormDuplicates::piDeleteFilesForPathClick() {
  if (Busy()) return;
  const TFileEntryDuplicates* selected = SingleSelectedMember(true);
  if (!selected) return;
  const std::string folder = selected->Path;
  const bool sameName = cbMatchFilename->isChecked();
  std::vector<TFileEntryDuplicates*> rows;
  for (auto& entry : DuplicateFinder->DuplicateFiles) {
    // Entries with group id 0 are skipped; the prefix test also takes files in subfolders of the
    // selected file's folder.
    if (entry.DuplicateGroupId == 0 || !entry.Path.starts_with(folder)) continue;
    // With Match filename on, only files carrying the selected file's name are staged.
    if (sameName && entry.FileName != selected->FileName) continue;
    rows.push_back(&entry);
  }
  cpanelDeleteDuplicates->setGeometry(width() / 6, height() / 6, width() * 2 / 3, height() * 2 / 3);
  cpanelDeleteDuplicates->StagePath(folder, rows);
}

void TFormDuplicates::bFilterClick() {
  if (Busy()) return;
  // typed is stripped of a trailing backslash for the refusal check, secondary has one forced for
  // staging: "D:\x\" gives "D:\x" and "D:\x\".
  const std::string typed = RemoveTrailingBackslash(S(edDuplicate_Filter_Secondary->text()));
  const std::string secondary = ForceTrailingBackslash(typed);
  const std::string master = S(edDuplicate_Filter_Master->text());
  const bool subfolders = cbFilterSubdirectories->isChecked();
  // A non-empty refusal explains why this folder pair cannot be used; it is shown and nothing is
  // staged.
  if (const std::string refusal =
          CrossFolderRefusal(typed, RemoveTrailingBackslash(master), subfolders);
      !refusal.empty()) {
    Host.Core().UI.ShowMessage(refusal);
    return;
  }
  cpanelDeleteDuplicates->setGeometry(width() / 6, height() / 6, width() * 2 / 3, height() * 2 / 3);
  cpanelDeleteDuplicates->StagePath(
      secondary, FilesWithCopyIn(Host.Core().Platform, DuplicateFinder->DuplicateFiles, secondary,
                                 master, subfolders));
}

void TFormDuplicates::SetDebug(bool debug) { bByPath->setVisible(debug); }

void TFormDuplicates::bByPathClick() {
  // The view is created on the first click and kept; later clicks only show it again.
  if (!tsDuplicatesGrouped) {
    tsDuplicatesGrouped = new TFolderPairStatsView(
        [this] {
          TTarnfoxCore& core = Host.Core();
          // The size range is read from the boxes each time the view asks for its data, so it
          // follows the boxes as they stand then.
          tempMinSize = DecodeSize(S(cbMin->currentText()), edMinSize->value(), core.UI);
          tempMaxSize = DecodeSize(S(cbMax->currentText()), edMaxSize->value(), core.UI);
          TPlatform& platform = core.Platform;
          // The bounds are copied so the per-folder callback captures plain values; platform is
          // captured by reference.
          const int64_t low = tempMinSize, high = tempMaxSize;
          return BuildFolderPairStats(
              DuplicateFinder->LvItems, &DuplicateFinder->separator,
              [&platform, low, high](const std::string& folder) {
                return FolderTotalsInRange(platform, folder, low, high);
              });
        },
        this);
    // Both forward to the page's members at call time, so replacing those members also changes
    // what the view does.
    tsDuplicatesGrouped->OpenFolder = [this](const QString& folder) { OpenFile(folder); };
    tsDuplicatesGrouped->StartExternal = [this](const QString& program, const QStringList& arguments) {
      return StartExternal(program, arguments);
    };
  }
  tsDuplicatesGrouped->show();
}

void TFormDuplicates::AfterDeletion() {
  // The confirmations before the deletions may have compared files afresh.
  if (TStatus s = CompareCache->SaveCompareCache(); !s.ok()) Host.AddErrorLine(Q(s.Message()));
  RebuildView();
}

void TFormDuplicates::bCleanupDeletedClick() {
  if (Busy()) return;
  TTarnfoxCore& core = Host.Core();
  // CleanupDeleted returns how many entries it dropped; the results are then saved and the session
  // recorded, so the stored session matches the cleaned list.
  const int dropped = CleanupDeleted(core.Platform, DuplicateFinder->duplicateFilesLVItems);
  if (TStatus s = DuplicateFinder->SaveResults(); !s.ok()) Host.AddErrorLine(Q(s.Message()));
  AddCurrentSession();
  core.UI.ShowMessage(IntToStrN(dropped) + " items have been cleaned up");
  RebuildView();
}

void TFormDuplicates::bLoadResultsClick() {
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  TDuplicateFinder& finder = *DuplicateFinder;
  finder.SessionText = S(edPathList->text());
  // Without a results file for this exact text it returns silently and keeps the current rows.
  if (!Host.Core().Platform.FileExists(
          ResultsCachePath(finder.SettingsFolder, finder.SessionText)))
    return;
  // Rows are forgotten before LoadResults replaces the finder's entries.
  ForgetRows();
  if (TStatus s = finder.LoadResults(); !s.ok()) Host.AddErrorLine(Q(s.Message()));
  lblFilesInList->setText(Q("Files in list: " + IntToStrN(finder.FileCount())));
  RebuildView();
}

void TFormDuplicates::bExportClick() {
  TTarnfoxCore& core = Host.Core();
  // The list separator of the locale: a ";" where the decimal separator is a ",".
  const char separator = QLocale().decimalPoint() == "," ? ';' : ',';
  const std::string text =
      "\xEF\xBB\xBF" + DuplicateRowsCsv(DuplicateFinder->LvItems, &DuplicateFinder->separator,
                                        separator);
  // Written to the per-user temp folder, then opened with the associated program; a failed write
  // shows the reason and opens nothing.
  const std::string file =
      DTFilename(MakeFn(core.PerUserTempFolder, "DuplicateResults.csv"), core.Platform);
  if (TStatus s = WriteWholeFile(core.Platform, file, text); !s.ok()) {
    core.UI.ShowMessage(WithReason("Could not export to " + file, s));
    return;
  }
  OpenFile(Q(file));
}

// ---- sessions and lists ----

void TFormDuplicates::SetSessions(const std::vector<std::string>& sessions) {
  cbSessions->clear();
  // Only sessions that have stored results are listed; the typed folder list then selects its
  // match, if any.
  for (const std::string& session :
       SessionsWithResults(Host.Core().Platform, Host.Core().AppSettingsPath, sessions))
    cbSessions->addItem(Q(session));
  cbSessions->setCurrentIndex(cbSessions->findText(edPathList->text().trimmed(), Qt::MatchFixedString));
}

std::vector<std::string> TFormDuplicates::Sessions() const {
  std::vector<std::string> sessions;
  for (int i = 0; i < cbSessions->count(); ++i) sessions.push_back(S(cbSessions->itemText(i)));
  return sessions;
}

void TFormDuplicates::AddCurrentSession() {
  std::vector<std::string> sessions = Sessions();
  AddSession(sessions, DuplicateFinder->SessionText);
  // The blocker keeps the combo's signals quiet while it is cleared and refilled.
  const QSignalBlocker block(cbSessions);
  cbSessions->clear();
  for (const std::string& session : sessions) cbSessions->addItem(Q(session));
  // findText here uses its default flags, exact and case-sensitive, unlike the MatchFixedString
  // lookups elsewhere.
  cbSessions->setCurrentIndex(cbSessions->findText(Q(DuplicateFinder->SessionText)));
  // Listeners receive the full list, so they can store it.
  if (OnSessionsChanged) OnSessionsChanged(sessions);
}

void TFormDuplicates::bLoadSessionClick() {
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  const QString session = cbSessions->currentText().trimmed();
  if (session.isEmpty()) return;
  // Setting the text fires the folder list's textChanged handlers, which update the cache box and
  // the combo; the results are then loaded for that text.
  edPathList->setText(cbSessions->currentText());
  bLoadResultsClick();
}

void TFormDuplicates::bDeleteSessionClick() {
  // The question goes through the panel's Confirm and is asked before checking that a session is
  // selected.
  if (!cpanelDeleteDuplicates->Confirm("Delete session data?")) return;
  const int index = cbSessions->currentIndex();
  if (index < 0) return;
  TTarnfoxCore& core = Host.Core();
  // A failed file deletion is logged, but the session still leaves the list.
  const std::string file = ResultsCachePath(core.AppSettingsPath, S(cbSessions->itemText(index)));
  if (TStatus s = core.Platform.DeleteFile(file); !s.ok()) Host.AddErrorLine(Q(s.Message()));
  cbSessions->removeItem(index);
  cbSessions->setCurrentIndex(-1);
  if (OnSessionsChanged) OnSessionsChanged(Sessions());
}

void TFormDuplicates::LoadFileList(const std::string& fileName) {
  // Rows are forgotten before the loaded list replaces the finder's entries; Find duplicates is
  // then offered for the new list.
  ForgetRows();
  if (TStatus s = LoadPlainFileList(Host.Core().Platform, fileName, *DuplicateFinder); !s.ok())
    Host.AddErrorLine(Q(s.Message()));
  ShowRows();
  lblFilesInList->setText(Q("Files in list: " + IntToStrN(DuplicateFinder->FileCount())));
  bFindDuplicates->show();
}

// ---- comparisons ----

std::vector<std::string> TFormDuplicates::TwoSelectedFiles() {
  std::vector<std::string> files;
  // Separator rows are skipped; anything other than exactly two members gives a message and an
  // empty list.
  for (int row : SelectedRowNumbers())
    if (!Model->IsSeparatorRow(row)) files.push_back(Model->Row(row)->FullFileName());
  if (files.size() != 2) {
    Host.Core().UI.ShowMessage("Please select two files");
    files.clear();
  }
  return files;
}

void TFormDuplicates::piCompareFilesClick(bool external) {
  const std::vector<std::string> files = TwoSelectedFiles();
  if (files.empty()) return;
  TTarnfoxCore& core = Host.Core();
  for (const std::string& file : files) {
    if (!core.Platform.FileExists(file)) {
      core.UI.ShowMessage("File " + file + " does not exist");
      return;
    }
  }
  // The internal comparison starts this same program again with the two files as arguments.
  const QString program = external ? ComparisonProgram() : QCoreApplication::applicationFilePath();
  // A blank program name means no comparison program is set, so nothing is started.
  if (program.trimmed().isEmpty()) return;
  if (!StartExternal(program, {Q(files[0]), Q(files[1])}))
    Host.AddErrorLine("Could not start " + program);
}

void TFormDuplicates::piCompareDirectoriesClick() {
  const std::vector<std::string> files = TwoSelectedFiles();
  if (files.empty()) return;
  TTarnfoxCore& core = Host.Core();
  QStringList folders;
  for (const std::string& file : files) {
    // Each file's own folder is used, so two files in one folder compare that folder with itself.
    const std::string folder = ExtractFileDir(file);
    if (!core.Platform.DirectoryExists(folder)) {
      core.UI.ShowMessage("Directory " + folder + " does not exist");
      return;
    }
    folders << Q(folder);
  }
  const QString program = QCoreApplication::applicationFilePath();
  // This program is started with the two folders as its arguments; a failed start is logged.
  if (!StartExternal(program, folders)) Host.AddErrorLine("Could not start " + program);
}

}  // namespace tarnfox
