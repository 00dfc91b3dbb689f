/*
 * Builds and drives the folder comparison page. Scan lists the left folder's files into Entries,
 * which owns the records, and Compare checks each waiting record against its right-side path on a
 * worker while the view repaints. The outcome boxes and the text filter pick which records of
 * Entries appear in Lvx.LvItems, the vector the model reads. The roots are stored at scan time and
 * every later action uses those stored roots, not the edit boxes, so Scan must come before
 * Compare, delete, date change or export.
 */
#include "gui/compare/CompareDirectoriesPage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/compare/DirectoryCompareRows.h"
#include "core/duplicates/FileCompare.h"
#include "core/fileops/DeletedFilesLog.h"
#include "core/fileops/Deletion.h"
#include "core/model/Core.h"
#include "core/model/JobRunner.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"
#include "gui/JobProgress.h"
#include "gui/OperationGuard.h"
#include "gui/QtBridge.h"
#include "gui/ViewHost.h"
#include "gui/compare/CompareDirectoriesModel.h"
#include "gui/compare/CompareList.h"
#include "gui/compare/EmptyFoldersPanel.h"
#include "gui/widgets/DesktopShell.h"
#include "gui/widgets/PleaseWait.h"

namespace tarnfox {

namespace {

// A folder box that takes a folder dropped on it.
class TFolderEdit : public QLineEdit {
 public:
  // Without accepting drops, drag events never reach the handlers below.
  explicit TFolderEdit(QWidget* parent) : QLineEdit(parent) { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Only drags carrying URLs are accepted; anything else leaves the cursor showing no drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first dropped URL is used, and only when it is a local file; other drops leave the
    // text unchanged.
    if (!urls.isEmpty() && urls.front().isLocalFile()) setText(urls.front().toLocalFile());
  }
};

// The subfolder and outcome boxes start ticked, so every outcome is shown until the user narrows
// it.
QCheckBox* TickedBox(const char* text, const char* name, QWidget* parent) {
  auto* box = Named(new QCheckBox(text, parent), name);
  box->setChecked(true);
  return box;
}

// The short size form, then the exact count; callers append the word "bytes".
std::string SizeTexts(int64_t bytes) { return SizeToGBMB(bytes) + ", " + IntToStrN(bytes); }

}  // namespace

TFormCompareDirectories::TFormCompareDirectories(IViewHost& host, QWidget* parent)
    : QWidget(parent), Host(host) {
  setObjectName("tsCompareDirectories");
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QHBoxLayout;
  bCompareDirectoriesBack = Named(new QPushButton("Back", this), "bCompareDirectoriesBack");
  // Back and the close button both ask the host for the same page, so they behave alike.
  connect(bCompareDirectoriesBack, &QPushButton::clicked, this,
          [this] { Host.ShowPage("bCompareDirectoriesBack"); });
  caption->addWidget(bCompareDirectoriesBack);
  auto* title = new QLabel("<b>Compare Directories</b>", this);
  caption->addWidget(title, 1);
  bCloseCompareDirectories = Named(new QPushButton("x", this), "bCloseCompareDirectories");
  bCloseCompareDirectories->setFlat(true);
  bCloseCompareDirectories->setFixedWidth(24);
  connect(bCloseCompareDirectories, &QPushButton::clicked, this,
          [this] { Host.ShowPage("bCompareDirectoriesBack"); });
  caption->addWidget(bCloseCompareDirectories);
  layout->addLayout(caption);
  layout->addWidget(BuildFolderRows());
  layout->addWidget(BuildScanRow());
  layout->addWidget(BuildStatusRow());

  // LvItems will hold raw pointers into Entries, so ShowRows must empty the view before Entries is
  // cleared.
  lvFilesList = NewCompareListView("lvFilesList", this);
  lvFilesList->horizontalHeader()->setSortIndicatorShown(false);
  Lvx.lv = lvFilesList;
  Model = new TCompareDirectoriesModel(Lvx, lvFilesList);
  // The page's IconForFile is read at each call, so it can be set or replaced after construction;
  // when it is unset an empty icon is returned.
  Model->IconForFile = [this](const QString& name) {
    return IconForFile ? IconForFile(name) : QIcon();
  };
  lvFilesList->setModel(Model);
  // Five widths for the five columns in TColumn order; the loop runs kColumnCount times over this
  // array.
  const int widths[] = {300, 75, 320, 150, 100};
  for (int column = 0; column < TCompareDirectoriesModel::kColumnCount; ++column)
    lvFilesList->setColumnWidth(column, widths[column]);
  lvFilesList->horizontalHeader()->setStretchLastSection(true);
  // The double-click sets the current index, and piWinMergeClick acts on that row.
  connect(lvFilesList, &QTableView::doubleClicked, this, [this] { piWinMergeClick(); });
  layout->addWidget(lvFilesList, 1);
  BuildContextMenu();

  panelEmptyFolders = new TEmptyFoldersPanel(Host, this);

  // Confirm, ComparisonProgram, StartExternal and AskExportFile are replaceable members that get
  // their defaults here.
  Confirm = [this](const QString& question) {
    return QMessageBox::question(this, "Tarnfox", question,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  // The empty-folder panel calls the page's Confirm at call time, so replacing Confirm later
  // reaches the panel too.
  panelEmptyFolders->Confirm = [this](const QString& question) { return Confirm(question); };
  // piWinMergeClick splits this text into a program and its options.
  ComparisonProgram = [] { return QString("meld"); };
  StartExternal = [](const QString& program, const QStringList& arguments) {
    return StartProgram(program, arguments);
  };
  AskExportFile = [this] {
    return QFileDialog::getSaveFileName(this, "Export", "compare_directories.txt",
                                        "Text files (*.txt);;All files (*)");
  };
  // Starts idle: Scan and Compare enabled, Cancel hidden.
  SetBusy(false);
}

TFormCompareDirectories::~TFormCompareDirectories() = default;

QWidget* TFormCompareDirectories::BuildFolderRows() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  edLeftCompareDirectory = Named(new TFolderEdit(box), "edLeftCompareDirectory");
  edRightCompareDirectory = Named(new TFolderEdit(box), "edRightCompareDirectory");
  QLineEdit* boxes[] = {edLeftCompareDirectory, edRightCompareDirectory};
  const char* labels[] = {"Left directory:", "Right directory:"};
  for (int row = 0; row < 2; ++row) {
    grid->addWidget(new QLabel(labels[row], box), row, 0);
    grid->addWidget(boxes[row], row, 1);
    auto* browse = new QPushButton("...", box);
    browse->setFixedWidth(32);
    QLineEdit* target = boxes[row];
    connect(browse, &QPushButton::clicked, this, [this, target] {
      // The dialog opens at the box's current text; cancelling returns an empty string and leaves
      // the box unchanged.
      const QString folder = QFileDialog::getExistingDirectory(this, "Choose a folder", target->text());
      if (!folder.isEmpty()) target->setText(folder);
    });
    grid->addWidget(browse, row, 2);
  }
  labelSwapFolders = Named(new QLabel("<a href=\"swap\">swap</a>", box), "labelSwapFolders");
  connect(labelSwapFolders, &QLabel::linkActivated, this, [this] { labelSwapFoldersClick(); });
  grid->addWidget(labelSwapFolders, 0, 3, 2, 1);

  grid->addWidget(new QLabel("Filter:", box), 2, 0);
  auto* masks = new QHBoxLayout;
  edCompareFilter = Named(new QLineEdit("*.*", box), "edCompareFilter");
  masks->addWidget(edCompareFilter, 1);
  masks->addWidget(new QLabel("Exclusions:", box));
  edCompareFilter_Exclude = Named(new QLineEdit(box), "edCompareFilter_Exclude");
  masks->addWidget(edCompareFilter_Exclude, 1);
  cb_subdirs_directorycompare = TickedBox("subdirectories", "cb_subdirs_directorycompare", box);
  masks->addWidget(cb_subdirs_directorycompare);
  masks->addWidget(new QLabel("File Size >=", box));
  edMinSize = Named(new QSpinBox(box), "edMinSize");
  // The value is read with the unit chosen in cbMin and both go through DecodeSize when scanning.
  edMinSize->setRange(0, 2147483647);
  edMinSize->setGroupSeparatorShown(true);
  masks->addWidget(edMinSize);
  cbMin = Named(new QComboBox(box), "cbMin");
  cbMin->addItems({"bytes", "KB", "MB", "GB"});
  cbMin->setCurrentText("MB");
  masks->addWidget(cbMin);
  grid->addLayout(masks, 2, 1, 1, 3);
  return box;
}

QWidget* TFormCompareDirectories::BuildScanRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  btnScanSource = Named(new QPushButton("Scan", row), "btnScanSource");
  bCompareFolders = Named(new QPushButton("Compare", row), "bCompareFolders");
  bCancelCompareDirectories = Named(new QPushButton("Cancel", row), "bCancelCompareDirectories");
  bDeleteFromDisk =
      Named(new QPushButton("Delete identical (left directory)", row), "bDeleteFromDisk");
  btnChangeFileDates = Named(new QPushButton("Change file dates (left)", row), "btnChangeFileDates");
  bExport = Named(new QPushButton("Export", row), "bExportCompareDirectories");
  for (QPushButton* button : {btnScanSource, bCompareFolders, bCancelCompareDirectories})
    layout->addWidget(button);
  layout->addStretch(1);
  for (QPushButton* button : {bDeleteFromDisk, btnChangeFileDates, bExport}) layout->addWidget(button);
  connect(btnScanSource, &QPushButton::clicked, this, &TFormCompareDirectories::btnScanSourceClick);
  connect(bCompareFolders, &QPushButton::clicked, this, &TFormCompareDirectories::bCompareFoldersClick);
  // Cancel only sets the shared flag in core.Control; the running job has to notice it itself.
  connect(bCancelCompareDirectories, &QPushButton::clicked, this,
          [this] { Host.Core().Control.CancelRequested = true; });
  connect(bDeleteFromDisk, &QPushButton::clicked, this, &TFormCompareDirectories::bDeleteFromDiskClick);
  connect(btnChangeFileDates, &QPushButton::clicked, this,
          &TFormCompareDirectories::btnChangeFileDatesClick);
  connect(bExport, &QPushButton::clicked, this, &TFormCompareDirectories::bExportClick);
  // Delete and date buttons stay hidden until a comparison finishes; SetDebug can show the date
  // button earlier.
  bDeleteFromDisk->hide();
  btnChangeFileDates->hide();
  return row;
}

QWidget* TFormCompareDirectories::BuildStatusRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel("Status:", row));
  cbShowIdentical = TickedBox("Identical", "cbShowIdentical", row);
  cbShowLeftOnly = TickedBox("Left-only", "cbShowLeftOnly", row);
  cbDifferentSize = TickedBox("Different size", "cbDifferentSize", row);
  cbLooseCopy = TickedBox("Loose copy", "cbLooseCopy", row);
  cbOther = TickedBox("Other", "cbOther", row);
  for (QCheckBox* box : {cbShowIdentical, cbShowLeftOnly, cbDifferentSize, cbLooseCopy, cbOther}) {
    layout->addWidget(box);
    // Each toggle, like each keystroke in edFilter, rebuilds the shown rows from all of Entries.
    connect(box, &QCheckBox::toggled, this, [this] { cbStatusFilterChange(); });
  }
  layout->addSpacing(20);
  layout->addWidget(new QLabel("Filter:", row));
  edFilter = Named(new QLineEdit(row), "edFilter");
  connect(edFilter, &QLineEdit::textChanged, this, [this] { cbStatusFilterChange(); });
  layout->addWidget(edFilter, 1);
  return row;
}

void TFormCompareDirectories::BuildContextMenu() {
  pmFilesList = Named(new QMenu(this), "pmFilesList");
  // Each action gets an object name so it can be found later with findChild, as SetDebug does.
  const auto add = [this](QMenu* menu, const char* text, const char* name, auto action) {
    QAction* item = menu->addAction(text);
    item->setObjectName(name);
    connect(item, &QAction::triggered, this, action);
    return item;
  };
  // The same four actions are built for each side under a disabled header item, named for the
  // side, such as piLeftOpenFile and piRightOpenFile.
  for (bool right : {false, true}) {
    pmFilesList->addAction(right ? "---- RIGHT ---- ----" : "---- LEFT ---- ----")->setEnabled(false);
    const QString side = right ? "Right" : "Left";
    add(pmFilesList, "Open file", qPrintable("pi" + side + "OpenFile"), [this, right] { OpenFile(right); });
    add(pmFilesList, "Open folder", qPrintable("pi" + side + "OpenFolder"),
        [this, right] { OpenFolder(right); });
    add(pmFilesList, "Copy filenames", qPrintable("pi" + side + "CopyFilenames"),
        [this, right] { CopyFilenames(right); });
    add(pmFilesList, "Shell properties", qPrintable("pi" + side + "ShellProperties"),
        [this, right] { ShellProperties(right); });
  }
  pmFilesList->addSeparator();
  add(pmFilesList, "Winmerge", "piWinMerge", [this] { piWinMergeClick(); });
  add(pmFilesList, "Copy Left + Right filenames", "piCopyLeftRightFilenames",
      [this] { CopyLeftAndRightFilenames(); });
  QMenu* reset = pmFilesList->addMenu("Reset");
  add(reset, "Reset failed", "piResetFailed", [this] { ResetFailed(); });
  add(reset, "Reset selected", "piResetSelected", [this] { ResetSelected(); });
  // Forces the selected records to FC_SIZE_DIFFERENT; it is hidden until SetDebug(true).
  QAction* debugItem = add(reset, "Debug - set selected to DIFFERENT-SIZE", "piDebugSetDifferentSize", [this] {
    for (TFileEntryCompare* row : SelectedRows()) row->SetStatus(FC_SIZE_DIFFERENT);
    Model->Refresh();
  });
  debugItem->setVisible(false);
  connect(lvFilesList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The request gives viewport coordinates, which are mapped to screen coordinates for the
    // popup.
    pmFilesList->popup(lvFilesList->viewport()->mapToGlobal(at));
  });
}

void TFormCompareDirectories::SetDebug(bool debug) {
  // Turning debug on shows the date button at once; turning it off does not hide it here.
  Debug = debug;
  if (debug) btnChangeFileDates->show();
  pmFilesList->findChild<QAction*>("piDebugSetDifferentSize")->setVisible(debug);
}

void TFormCompareDirectories::SetNavigationVisible(bool visible) {
  bCompareDirectoriesBack->setVisible(visible);
  bCloseCompareDirectories->setVisible(visible);
}

void TFormCompareDirectories::SetBusy(bool busy) {
  // While a job runs, Scan and Compare are disabled and only then is Cancel visible.
  btnScanSource->setEnabled(!busy);
  bCompareFolders->setEnabled(!busy);
  bCancelCompareDirectories->setVisible(busy);
}

void TFormCompareDirectories::labelSwapFoldersClick() {
  const QString left = edLeftCompareDirectory->text();
  edLeftCompareDirectory->setText(edRightCompareDirectory->text());
  edRightCompareDirectory->setText(left);
}

void TFormCompareDirectories::IconsReady() { lvFilesList->viewport()->update(); }

// ---- scan and compare ----

void TFormCompareDirectories::btnScanSourceClick() {
  // Refused outright while another operation runs, so Entries is not rebuilt under it.
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  TTarnfoxCore& core = Host.Core();
  const std::string leftText = S(edLeftCompareDirectory->text());
  const std::string rightText = S(edRightCompareDirectory->text());
  // The existence checks use the trimmed text, but the messages show the text as typed.
  if (!core.Platform.DirectoryExists(std::string(TrimBlanks(leftText)))) {
    core.UI.ShowMessage("Left directory not found: " + leftText);
    return;
  }
  if (!core.Platform.DirectoryExists(std::string(TrimBlanks(rightText)))) {
    core.UI.ShowMessage("Right directory not found: " + rightText);
    return;
  }
  // Roots are stored trimmed and passed through ForceTrailingBackslash, then written back so the
  // boxes show exactly the roots in use.
  scannedDirectoryLEFT = ForceTrailingBackslash(std::string(TrimBlanks(leftText)));
  scannedDirectoryRIGHT = ForceTrailingBackslash(std::string(TrimBlanks(rightText)));
  edLeftCompareDirectory->setText(Q(scannedDirectoryLEFT));
  edRightCompareDirectory->setText(Q(scannedDirectoryRIGHT));
  // The same folder by another path (a link, a bind mount, "..") counts as the same.
  if (!Debug && IsSameLocation(core.Platform, scannedDirectoryLEFT, scannedDirectoryRIGHT)) {
    core.UI.ShowMessage("Directories point to the same location");
    return;
  }

  TJobRunner runner(core.Control);
  TJobProgress job(Host, runner);
  // The view is emptied before Entries is cleared, so the model never reads records that are being
  // freed.
  ShowRows({});
  Entries.Clear();
  SetBusy(true);
  bDeleteFromDisk->hide();
  if (!Debug) btnChangeFileDates->hide();
  Host.SetStatus(nullptr, "Building files list");
  Host.SetStatus2(nullptr, "");

  // Only the left folder is scanned; right paths are derived later from the stored roots.
  TThreadScanX scan(core.Platform, core.Control);
  TScanControl& control = core.Control;
  scan.Init(scannedDirectoryLEFT, cb_subdirs_directorycompare->isChecked(),
            [&control](const std::string& folder) { control.SetThreadStatusA(folder); },
            S(edCompareFilter->text()), S(edCompareFilter_Exclude->text()),
            DecodeSize(S(cbMin->currentText()), edMinSize->value()), 0);
  scan.SetOneFolder(true);
  // The results are read right after Run, so the scan has finished by then.
  job.Run([&scan] { scan.Execute(); });

  // A stopped scan, or one with no result list, leaves the page empty.
  if (!core.Control.StopRequested() && scan.tempFilesAr) {
    AppendCompareEntries(*scan.tempFilesAr, &Entries);
    std::vector<TFileEntryCompare*> all;
    for (const auto& entry : Entries) all.push_back(entry.get());
    const TCompareRowTotals totals = SumCompareRows(all);
    Host.SetStatus2(nullptr, Q("Total files: " + IntToStrN(totals.Count) +
                               " Size: " + SizeTexts(totals.Bytes) + "bytes"));
    // After a scan every record is shown; the outcome boxes and text filter are applied only after
    // Compare or when a box or the filter text changes.
    ShowRows(std::move(all));
  }
  SetBusy(false);
  Host.SetStatus(nullptr, "Ready");
}

void TFormCompareDirectories::bCompareFoldersClick() {
  // Unlike Scan, Compare returns without a message when another operation runs.
  if (Host.Operations().OperationInProgress()) return;
  TTarnfoxCore& core = Host.Core();
  std::vector<TFileEntryCompare*> chosen = SelectedRows();
  // With no selection, every shown row is a candidate.
  if (chosen.empty()) chosen = Lvx.LvItems;
  std::vector<TFileEntryCompare*> toCompare;
  for (TFileEntryCompare* entry : chosen)
    if (entry->Status() == FC_EMPTY || entry->Status() == FC_CANCELLED) toCompare.push_back(entry);

  TJobRunner runner(core.Control);
  TJobProgress job(Host, runner);
  Host.SetStatus(nullptr, "Comparing files");
  SetBusy(true);
  flagComparing = true;
  // A cache that fails to load is logged, and the comparison still goes ahead.
  if (TStatus s = core.CompareCache.EnsureLoaded(); !s.ok()) Host.AddErrorLine(Q(s.Message()));
  core.Control.SetThreadStatusA("");
  core.Control.SetThreadStatusB("");
  TContentComparer comparer(core.Platform, core.Control);
  TThreadCompareX worker(core.Platform, core.Control, comparer, &core.CompareCache);
  worker.Workers = ContentWorkerCount();
  // The worker writes outcomes into the same records the view shows.
  worker.Init(std::move(toCompare), scannedDirectoryLEFT, scannedDirectoryRIGHT);
  // The second callback copies status B into the progress window while it exists and repaints
  // every cell.
  job.Run([&worker] { worker.Execute(); }, [&] {
    if (job.Window()) Host.SetStatus2(job.Window(), Q(core.Control.GetThreadStatusB()));
    Model->Refresh();
  });

  Host.SetStatus(nullptr, "Ready");
  flagComparing = false;
  SetBusy(false);
  // After a comparison both action buttons appear, and reapplying the filter also refreshes the
  // totals in the status line.
  bDeleteFromDisk->show();
  btnChangeFileDates->show();
  cbStatusFilterChange();
}

// ---- rows ----

void TFormCompareDirectories::ShowRows(std::vector<TFileEntryCompare*> rows) {
  // The selection is saved and restored around the reset, so a rebuilt list keeps it as far as
  // those helpers can match it.
  Lvx.SaveSelectionEx();
  Lvx.LvItems = std::move(rows);
  // A full reset is needed here because the row count can change; Refresh only suits outcome
  // changes.
  Model->Reset();
  Lvx.RestoreSelectionEx();
}

void TFormCompareDirectories::cbStatusFilterChange() {
  TCompareOutcomeFilter filter;
  filter.Identical = cbShowIdentical->isChecked();
  filter.LeftOnly = cbShowLeftOnly->isChecked();
  filter.DifferentSize = cbDifferentSize->isChecked();
  filter.LooseCopy = cbLooseCopy->isChecked();
  filter.Other = cbOther->isChecked();
  // Rows are chosen from all of Entries, not from the rows now shown, so ticking a box again
  // brings its rows back.
  ShowRows(ShownCompareEntries(Entries, filter, S(edFilter->text())));
  const TCompareRowTotals totals = SumCompareRows(Lvx.LvItems);
  Host.SetStatus(nullptr, Q("Total files: " + IntToStrN(totals.Count) +
                            ", Size: " + SizeTexts(totals.Bytes) + " bytes"));
}

TFileEntryCompare* TFormCompareDirectories::FocusedRow() const {
  // The focused row is used, not the selection; nullptr when nothing is current or the row is past
  // the end.
  const QModelIndex current = lvFilesList->currentIndex();
  if (!current.isValid() || current.row() >= static_cast<int>(Lvx.LvItems.size())) return nullptr;
  return Lvx.LvItems[current.row()];
}

std::vector<TFileEntryCompare*> TFormCompareDirectories::SelectedRows() const {
  std::vector<int> indexes;
  for (const QModelIndex& index : lvFilesList->selectionModel()->selectedRows())
    if (index.row() < static_cast<int>(Lvx.LvItems.size())) indexes.push_back(index.row());
  // Selected rows come in click order and are sorted into view order, so selecting row 5 and then
  // row 2 gives rows 2 and 5.
  std::sort(indexes.begin(), indexes.end());
  std::vector<TFileEntryCompare*> rows;
  rows.reserve(indexes.size());
  for (int index : indexes) rows.push_back(Lvx.LvItems[index]);
  return rows;
}

std::string TFormCompareDirectories::LeftPath(const TFileEntryCompare& entry) const {
  // The left path comes from the record itself, while the right path is derived from the stored
  // roots, so editing the boxes after a scan changes neither.
  return entry.FullFileName();
}

std::string TFormCompareDirectories::RightPath(const TFileEntryCompare& entry) const {
  return RightFileName(entry, scannedDirectoryLEFT, scannedDirectoryRIGHT);
}

void TFormCompareDirectories::ResetFailed() {
  // This covers hidden records as well: every outcome other than identical, left-only included,
  // goes back to waiting and is compared again by the next Compare.
  for (const auto& entry : Entries)
    if (entry->Status() != FC_IDENTICAL) entry->SetStatus(FC_EMPTY);
  Model->Refresh();
}

void TFormCompareDirectories::ResetSelected() {
  // Selected records go back to waiting even when they were identical.
  for (TFileEntryCompare* row : SelectedRows()) row->SetStatus(FC_EMPTY);
  Model->Refresh();
}

// ---- context menu ----

void TFormCompareDirectories::OpenFile(bool right) {
  const TFileEntryCompare* row = FocusedRow();
  if (!row) return;
  const std::string path = right ? RightPath(*row) : LeftPath(*row);
  // Existence is checked first, so a missing copy gives a message rather than a silent failure of
  // the desktop call.
  if (!Host.Core().Platform.FileExists(path)) {
    Host.Core().UI.ShowMessage("File not found: " + path);
    return;
  }
  OpenWithDesktop(Q(path));
}

void TFormCompareDirectories::OpenFolder(bool right) {
  const TFileEntryCompare* row = FocusedRow();
  if (!row) return;
  const std::string path = right ? RightPath(*row) : LeftPath(*row);
  const std::string folder = ExtractFileDir(path);
  if (!Host.Core().Platform.DirectoryExists(folder)) {
    Host.Core().UI.ShowMessage("Directory not found: " + folder);
    return;
  }
  // The folder is checked, but the file's full path is what goes to ShowInFileManager.
  ShowInFileManager(Q(path));
}

void TFormCompareDirectories::CopyFilenames(bool right) {
  QStringList lines;
  for (const TFileEntryCompare* row : SelectedRows())
    lines << Q(right ? RightPath(*row) : LeftPath(*row));
  // One path per line in view order; with no selection the clipboard is set to empty text.
  QApplication::clipboard()->setText(lines.join("\n"));
}

void TFormCompareDirectories::ShellProperties(bool right) {
  const TFileEntryCompare* row = FocusedRow();
  if (!row) return;
  const std::string path = right ? RightPath(*row) : LeftPath(*row);
  if (!Host.Core().Platform.FileExists(path)) {
    Host.Core().UI.ShowMessage("File not found: " + path);
    return;
  }
  ShowItemProperties(this, Q(path));
}

void TFormCompareDirectories::CopyLeftAndRightFilenames() {
  QStringList lines;
  for (const TFileEntryCompare* row : SelectedRows())
    lines << Q(LeftPath(*row) + "\t" + RightPath(*row));
  QApplication::clipboard()->setText(lines.join("\n"));
}

void TFormCompareDirectories::piWinMergeClick() {
  const TFileEntryCompare* row = FocusedRow();
  if (!row) return;
  TTarnfoxCore& core = Host.Core();
  const std::string left = LeftPath(*row);
  const std::string right = RightPath(*row);
  if (!core.Platform.FileExists(left)) {
    core.UI.ShowMessage("left file not found\n\n" + left);
    return;
  }
  if (!core.Platform.FileExists(right)) {
    core.UI.ShowMessage("right file not found\n\n" + right);
    return;
  }
  // The setting may carry options of its own ("meld --newtab"); it is split into words as a
  // command line is, and the two files follow as arguments of their own, never through a shell.
  QStringList words = QProcess::splitCommand(ComparisonProgram().trimmed());
  // An empty program setting does nothing and shows no message.
  if (words.isEmpty()) return;
  const QString program = words.takeFirst();
  words << Q(left) << Q(right);
  // The program starts directly with the split words as arguments; a failed start is only logged.
  if (!StartExternal(program, words)) Host.AddErrorLine("Could not start " + program);
}

// ---- delete, dates, export ----

bool TFormCompareDirectories::RefuseSameRoots() {
  if (scannedDirectoryLEFT.empty()) return true;  // nothing scanned, nothing to act on
  // The plain string match is tried first; IsSameLocation also catches one folder reached by two
  // different paths.
  if (scannedDirectoryLEFT == scannedDirectoryRIGHT ||
      IsSameLocation(Host.Core().Platform, scannedDirectoryLEFT, scannedDirectoryRIGHT)) {
    Host.Core().UI.ShowMessage(kSameRootsMessage);
    return true;
  }
  return false;
}

TFormPleaseWait* TFormCompareDirectories::OpenWalkWindow() {
  TTarnfoxCore& core = Host.Core();
  auto* window = new TFormPleaseWait(Host.HostWindow(), core.Control);
  // The walk runs on the GUI thread with processEvents, so pausing is not offered.
  window->bPause->hide();
  Host.Operations().RegisterProgressWindow(window);
  window->ShowCentered();
  return window;
}

// The window is held in a QPointer because the user can close it during processEvents; it is
// checked before each use.
void TFormCompareDirectories::bDeleteFromDiskClick() {
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  if (RefuseSameRoots()) return;
  if (!Confirm(Q("You are about to delete identical files from " + scannedDirectoryLEFT + "?")))
    return;
  TTarnfoxCore& core = Host.Core();
  QPointer<TFormPleaseWait> window = OpenWalkWindow();
  TDeletedFilesLog log(core.Platform, core.AppSettingsPath);
  TContentComparer comparer(core.Platform, core.Control);
  // A copy of the shown pointers is walked, since processEvents lets the filter replace
  // Lvx.LvItems during the loop.
  const std::vector<TFileEntryCompare*> rows = Lvx.LvItems;
  const std::string count = IntToStrN(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    TFileEntryCompare& row = *rows[i];
    if (row.Status() != FC_IDENTICAL) continue;
    const std::string left = LeftPath(row);
    if (window) {
      Host.SetStatus(window, Q("Deleting item " + IntToStrN(i + 1) + " of " + count));
      Host.SetStatus2(window, Q(left));
    }
    // Stop is checked after processing events and before each deletion, so the file in hand when
    // the stop arrives is kept.
    QApplication::processEvents();
    if (core.Control.StopRequested()) break;
    // The outcome may be minutes old: the right copy is confirmed once more, so that the left
    // file is never the last copy.
    const TStatus s = DeleteIdenticalLeftFile(core.Platform, comparer, &core.CompareCache, row,
                                              scannedDirectoryLEFT, scannedDirectoryRIGHT, &log);
    // A failed deletion is logged and the walk moves on to the next row.
    if (!s.ok()) Host.AddErrorLine(Q(WithReason("Could not delete file: " + left, s)));
  }
  Model->Refresh();
  if (window) window->close();
  // Only when the left root has empty folders is the panel shown, offering them for removal.
  ShowEmptyFolders();
}

void TFormCompareDirectories::ShowEmptyFolders() {
  const std::vector<std::string> empty = GetEmptyFolders(Host.Core().Platform, scannedDirectoryLEFT);
  // Nothing is shown when the left root has no empty folders.
  if (!empty.empty()) panelEmptyFolders->ShowFolders(scannedDirectoryLEFT, empty);
}

void TFormCompareDirectories::btnChangeFileDatesClick() {
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  if (RefuseSameRoots()) return;
  if (!Confirm(Q("You are about to change file dates from " + scannedDirectoryLEFT +
                 " to match file dates from " + scannedDirectoryRIGHT)))
    return;
  TTarnfoxCore& core = Host.Core();
  QPointer<TFormPleaseWait> window = OpenWalkWindow();
  const std::vector<TFileEntryCompare*> rows = Lvx.LvItems;
  const std::string count = IntToStrN(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const TFileEntryCompare& row = *rows[i];
    // Only identical rows get the right file's modification time.
    if (row.Status() != FC_IDENTICAL) continue;
    const std::string left = LeftPath(row);
    const std::string right = RightPath(row);
    TFileState leftState, rightState;
    // If either file's state cannot be read, the message is shown and the whole walk stops, unlike
    // deletion, which continues past failures.
    if (!core.Platform.GetFileState(left, &leftState).ok()) {
      core.UI.ShowMessage("left file not found\n\n" + left);
      break;
    }
    if (!core.Platform.GetFileState(right, &rightState).ok()) {
      core.UI.ShowMessage("right file not found\n\n" + right);
      break;
    }
    if (window) {
      Host.SetStatus(window, Q("Changing date " + IntToStrN(i + 1) + " of " + count));
      Host.SetStatus2(window, Q(left));
    }
    QApplication::processEvents();
    if (core.Control.StopRequested()) break;
    if (TStatus s = core.Platform.SetLastWriteTime(left, rightState.LastWriteTime); !s.ok())
      Host.AddErrorLine(Q(s.Message()));
  }
  Model->Refresh();
  if (window) window->close();
}

void TFormCompareDirectories::bExportClick() {
  const QString file = AskExportFile();
  // A cancelled dialog returns an empty name and nothing is written.
  if (file.isEmpty()) return;
  TTarnfoxCore& core = Host.Core();
  const std::string text =
      CompareRowsExportText(Lvx.LvItems, scannedDirectoryLEFT, scannedDirectoryRIGHT);
  std::unique_ptr<TWritableFile> out;
  TStatus s = core.Platform.OpenForReplace(S(file), &out);
  // Each step runs only while the last one succeeded, so the message gives the first failure.
  if (s.ok()) s = out->Write(text.data(), text.size());
  if (s.ok()) s = out->Close();
  if (!s.ok()) core.UI.ShowMessage(WithReason("Could not export to " + S(file), s));
}

}  // namespace tarnfox
