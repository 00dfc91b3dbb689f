/*
 * Builds the dialog where the user picks the source of a scan or comparison, and keeps its two
 * pages feeding one path box. On the Directory page, a click on a drive writes the drive text into
 * DirectoryEdit1 and roots the folder tree there through ShowDrive; the current folder in the tree
 * then overwrites the box. On the Snapshot page, choosing a drive rewrites the filter, and filter
 * edits rebuild the list through ListSnapshots once the dialog is visible. showEvent presets the
 * drive and filter with the filter's signals blocked, then lists once. Rows owns the row objects,
 * Snapshots.LvItems holds them in display order and SnapshotModel serves them to lvSnapshots. OK
 * goes through bOKClick before accepting.
 */
#include "gui/widgets/SelectVolumes.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/snapshot/SnapshotNames.h"
#include "core/stats/Overview.h"
#include "core/support/Compare.h"
#include "core/support/DateTime.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"
#include "gui/QtBridge.h"
#include "gui/widgets/ColumnFit.h"

namespace tarnfox {
namespace {

// Index of the "Date taken" cell; ListSnapshots writes it as text and later parses it back to
// order the rows.
constexpr int kDateColumn = 2;
// Columns 5 to 7 (Files, Folders, Size) are right-aligned; columns 0 to 4 are left-aligned.
constexpr int kFirstRightAlignedColumn = 5;
// lbDrives items keep their raw mount point under this role, and DriveListClick reads it back from
// there rather than from the caption.
constexpr int kMountRole = Qt::UserRole;


// The counts and the size read better right-aligned; TLvXTableModel serves display texts only.
class TSnapshotListModel : public TLvXTableModel<TSnapshotRow> {
 public:
  using TLvXTableModel::TLvXTableModel;
  // Only the alignment role is answered here; for example, column 4 (Description) gets left and
  // column 6 (Folders) gets right, and every other role goes to the base model.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::TextAlignmentRole) {
      return index.column() >= kFirstRightAlignedColumn
                 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return TLvXTableModel::data(index, role);
  }
};

// Text after the last '/', or the whole string when there is none: "dir/a" gives "a" and "a" stays
// "a".
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mount point after ForceTrailingBackslash; this one form serves as the path box text, as the
// filter text and as the prefix PresetDriveFromFilter tests.
std::string DriveText(const std::string& mountPoint) { return ForceTrailingBackslash(mountPoint); }

// RAM disks hold nothing worth a snapshot, so the snapshot page does not offer them.
bool IsRamDisk(const TMountedFileSystem& mount) {
  return mount.FileSystemType == "tmpfs" || mount.FileSystemType == "ramfs";
}

// A mount with an empty type shows its bare mount point; otherwise the type and device follow in
// parentheses.
QString DriveCaption(const TMountedFileSystem& mount) {
  if (mount.FileSystemType.empty()) return Q(mount.MountPoint);
  return Q(mount.MountPoint + "  (" + mount.FileSystemType + ", " + mount.Device + ")");
}

}  // namespace

// Members are set up in declaration order, so AllMounts is filled before the page builders below
// iterate it.
TFormSelectVolumes::TFormSelectVolumes(TPlatform& platform, IUserInterface& ui,
                                       TSnapshotCatalogue& catalogue, std::string snapshotsFolder,
                                       QWidget* parent)
    : QDialog(parent),
      Platform(platform),
      UI(ui),
      Catalogue(catalogue),
      SnapshotsFolder(std::move(snapshotsFolder)),
      AllMounts(ListMountedFileSystems(platform)) {
  setObjectName("FormSelectVolumes");
  setWindowTitle("Select volumes / directories / snapshots");
  resize(820, 520);

  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  tsDirectory = BuildDirectoryPage();
  tsSnapshot = BuildSnapshotPage();
  PageControl1->addTab(tsDirectory, "Directory");
  PageControl1->addTab(tsSnapshot, "Snapshot");

  // The path box is created after both pages, so page building must not reach it; in
  // BuildDirectoryPage, the signal blocker in ShowDrive keeps the tree's currentChanged handler
  // from running.
  DirectoryEdit1 = Named(new QLineEdit(this), "DirectoryEdit1");
  // The filter routes Return and Enter in this box to bOKClick and Escape to reject.
  DirectoryEdit1->installEventFilter(this);
  bOK = Named(new QPushButton("OK", this), "bOK");
  bOK->setDefault(true);
  bCancel = Named(new QPushButton("Cancel", this), "bCancel");
  connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
  // Cancel skips bOKClick's checks; ChosenText then returns an empty string because the result is
  // not Accepted.
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* bottom = new QHBoxLayout();
  bottom->addWidget(DirectoryEdit1, 1);
  bottom->addWidget(bOK);
  bottom->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1, 1);
  layout->addLayout(bottom);
}

TFormSelectVolumes::~TFormSelectVolumes() {
  // The model serves Snapshots and Rows, which die before QWidget's destructor hides (and
  // repaints) the views: let it go first.
  lvSnapshots->setModel(nullptr);
  delete SnapshotModel;
}

QWidget* TFormSelectVolumes::BuildDirectoryPage() {
  auto* page = Named(new QWidget(), "tsDirectory");
  lbDrives = Named(new QListWidget(page), "lbDrives");
  // Every mount is listed here, RAM disks included, unlike the snapshot drive selector.
  for (const TMountedFileSystem& mount : AllMounts) {
    auto* item = new QListWidgetItem(DriveCaption(mount), lbDrives);
    item->setData(kMountRole, Q(mount.MountPoint));
  }
  // A mouse click and keyboard or double-click activation both go to DriveListClick.
  connect(lbDrives, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { DriveListClick(item); });
  connect(lbDrives, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { DriveListClick(item); });

  FolderStack = Named(new QStackedWidget(page), "FolderStack");
  tvFolders = Named(new QTreeView(FolderStack), "tvFolders");
  lbFoldersUnavailable = Named(new QListWidget(FolderStack), "lbFoldersUnavailable");
  FolderStack->addWidget(tvFolders);
  FolderStack->addWidget(lbFoldersUnavailable);

  FolderModel = new QFileSystemModel(this);
  // Only folders are listed, without the "." and ".." entries.
  FolderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  FolderModel->setReadOnly(true);
  tvFolders->setModel(FolderModel);
  // Only the name column stays; size, type and date columns from index 1 on are hidden.
  for (int column = 1; column < FolderModel->columnCount(); ++column)
    tvFolders->setColumnHidden(column, true);
  tvFolders->setHeaderHidden(true);
  connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // An invalid current index leaves the path box unchanged.
            if (current.isValid()) DirectoryEdit1->setText(FolderModel->filePath(current));
          });

  auto* splitter = new QSplitter(Qt::Horizontal, page);
  splitter->addWidget(lbDrives);
  splitter->addWidget(FolderStack);
  // The folder pane gets stretch factor 2, so it takes the larger share of the extra width.
  splitter->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(splitter);

  // The tree starts on the first drive; the path box stays empty until the user chooses.
  if (!AllMounts.empty()) {
    lbDrives->setCurrentRow(0);
    ShowDrive(AllMounts.front().MountPoint);
  }
  return page;
}

QWidget* TFormSelectVolumes::BuildSnapshotPage() {
  auto* page = Named(new QWidget(), "tsSnapshot");
  cbSnapshotDrive = Named(new QComboBox(page), "cbSnapshotDrive");
  for (const TMountedFileSystem& mount : AllMounts) {
    // Each item's data is its raw mount point; RAM disks are skipped, so combo indices need not
    // match AllMounts indices.
    if (!IsRamDisk(mount)) cbSnapshotDrive->addItem(DriveCaption(mount), Q(mount.MountPoint));
  }
  // `activated` fires for the user's choice only, not for the preset of FlagCustomVolumeX.
  connect(cbSnapshotDrive, &QComboBox::activated, this,
          [this](int index) { SnapshotDriveChosen(index); });

  edFilter = Named(new QLineEdit(page), "edFilter");
  // Up and Down in the filter box move the snapshot selection through eventFilter.
  edFilter->installEventFilter(this);
  // The caller may preset the filter before showing; showing lists once for all of that.
  connect(edFilter, &QLineEdit::textChanged, this, [this] {
    // Before the dialog is visible, a filter change does not list; showEvent lists once for all
    // such changes.
    if (isVisible()) ListSnapshots();
  });

  lvSnapshots = Named(new QTreeView(page), "lvSnapshots");
  lvSnapshots->setRootIsDecorated(false);
  lvSnapshots->setUniformRowHeights(true);
  lvSnapshots->setItemsExpandable(false);
  lvSnapshots->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSnapshots->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvSnapshots->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSnapshots->setSortingEnabled(false);
  Snapshots.lv = lvSnapshots;
  SnapshotModel = new TSnapshotListModel(
      Snapshots,
      {"Snapshot", "Root path", "Date taken", "Age", "Description", "Files", "Folders", "Size"},
      [](TSnapshotRow* row, int column) {
        // Any column outside 0 to 7 gets an empty string.
        return column >= 0 && column < 8 ? row->Cells[column] : QString();
      },
      this);
  lvSnapshots->setModel(SnapshotModel);
  // The file name column is kept for the row's identity but not shown.
  lvSnapshots->setColumnHidden(0, true);
  // Indexed by column; entry 0 is unused because column 0 is hidden.
  const int widths[] = {0, 220, 130, 110, 160, 70, 70, 80};
  for (int column = 1; column < 8; ++column) lvSnapshots->setColumnWidth(column, widths[column]);
  FitColumnsOnFirstFill(lvSnapshots);
  connect(lvSnapshots->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { SnapshotRowSelected(); });
  connect(lvSnapshots, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // A double click accepts only when the clicked row is actually selected.
    if (lvSnapshots->selectionModel()->isRowSelected(index.row(), QModelIndex())) bOKClick();
  });

  auto* top = new QHBoxLayout();
  top->addWidget(new QLabel("Drive:", page));
  top->addWidget(cbSnapshotDrive, 1);
  top->addWidget(new QLabel("Filter:", page));
  top->addWidget(edFilter, 2);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addWidget(lvSnapshots, 1);
  return page;
}

std::string TFormSelectVolumes::ChosenText() const {
  // Reads result(), so it is meaningful only after the dialog has closed.
  return result() == QDialog::Accepted ? DirectoryEdit1->text().toStdString() : std::string();
}

void TFormSelectVolumes::SetDirectoryPageVisible(bool visible) {
  PageControl1->setTabVisible(PageControl1->indexOf(tsDirectory), visible);
}

void TFormSelectVolumes::SetSnapshotPageVisible(bool visible) {
  PageControl1->setTabVisible(PageControl1->indexOf(tsSnapshot), visible);
}

void TFormSelectVolumes::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system; only a show requested by the program re-presets
  // and relists.
  if (event->spontaneous()) return;  // restored from minimised: nothing to redo
  {
    // One listing below covers the filter change.
    const QSignalBlocker blocker(edFilter);
    // With FlagCustomVolumeX the caller has already put a path into the filter, and the drive
    // follows it. Otherwise the filter follows the drive; with an empty selector (index -1) the
    // filter is left alone.
    if (FlagCustomVolumeX) {
      PresetDriveFromFilter();
    } else if (cbSnapshotDrive->currentIndex() >= 0) {
      edFilter->setText(Q(DriveText(cbSnapshotDrive->currentData().toString().toStdString())));
    }
  }
  // Runs after the blocker is released, so one listing covers the preset filter.
  ListSnapshots();
  // The snapshot page is preferred whenever its tab is visible.
  if (PageControl1->isTabVisible(PageControl1->indexOf(tsSnapshot))) {
    PageControl1->setCurrentWidget(tsSnapshot);
    edFilter->setFocus();
  } else {
    PageControl1->setCurrentWidget(tsDirectory);
  }
}

// The file system holding the filter's path: the longest mount point the path lies in. Paths
// are compared exactly, as the file system does.
void TFormSelectVolumes::PresetDriveFromFilter() {
  const std::string filter = edFilter->text().toStdString();
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < cbSnapshotDrive->count(); ++i) {
    const std::string mount = cbSnapshotDrive->itemData(i).toString().toStdString();
    const std::string drive = DriveText(mount);
    // A filter equal to the bare mount point also counts, even without the trailing separator
    // DriveText adds.
    const bool inside = filter == mount || filter.starts_with(drive);
    // The longest enclosing drive text wins: if drive texts of 1 and 6 characters both prefix the
    // filter, the 6-character one is kept. Because the test is a strict >, the earlier item wins a
    // tie.
    if (inside && (best < 0 || drive.size() > bestLength)) {
      best = i;
      bestLength = drive.size();
    }
  }
  // When no drive encloses the filter, the selector keeps its current item.
  if (best >= 0) cbSnapshotDrive->setCurrentIndex(best);
}

void TFormSelectVolumes::SnapshotDriveChosen(int index) {
  // Index -1 means no item and is ignored.
  if (index < 0) return;
  edFilter->setText(Q(DriveText(cbSnapshotDrive->itemData(index).toString().toStdString())));
}

void TFormSelectVolumes::DriveListClick(QListWidgetItem* item) {
  if (!item) return;
  const std::string mountPoint = item->data(kMountRole).toString().toStdString();
  DirectoryEdit1->setText(Q(DriveText(mountPoint)));
  ShowDrive(mountPoint);
}

void TFormSelectVolumes::ShowDrive(const std::string& mountPoint) {
  // The tree would only spin on a root it cannot read; an empty list says so plainly.
  const TStatus readable =
      Platform.ListDirectory(mountPoint, [](const TListingItem&) { return false; });
  if (!readable.ok()) {
    FolderStack->setCurrentWidget(lbFoldersUnavailable);
    return;
  }
  const QSignalBlocker blocker(tvFolders->selectionModel());  // showing is not choosing
  FolderModel->setRootPath(Q(mountPoint));
  tvFolders->setRootIndex(FolderModel->index(Q(mountPoint)));
  FolderStack->setCurrentWidget(tvFolders);
}

void TFormSelectVolumes::ListSnapshots() {
  // Matching ignores case: the lowercased filter is searched as a substring of the lowercased root
  // path and description.
  const std::string filter = LowerCaseUtf8(edFilter->text().toStdString());

  std::vector<std::string> names;
  if (!SnapshotsFolder.empty()) {
    // A missing or unreadable folder simply lists nothing.
    (void)Platform.ListDirectory(SnapshotsFolder, [&names](const TListingItem& item) {
      // Folders and names that IsSnapshotFileName rejects are skipped.
      if (!(item.Attributes & faDirectory) && IsSnapshotFileName(item.Name))
        names.emplace_back(item.Name);
      return true;
    });
  }
  // Case-insensitive name order sets the base order; the insertion below then reorders by date.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareStringCI_101(a, b) < 0;
  });

  const TDateTime now = NowDateTime(Platform);
  std::vector<std::unique_ptr<TSnapshotRow>> rows;
  std::vector<TSnapshotRow*> order;
  for (const std::string& name : names) {
    const TSnapshotDetails* details = Catalogue.GetSnapshotDetails(MakeFn(SnapshotsFolder, name));
    // An empty filter keeps every snapshot; otherwise the filter must occur in the root path or
    // the description.
    if (!filter.empty() && LowerCaseUtf8(details->RootPath).find(filter) == std::string::npos &&
        LowerCaseUtf8(details->Description).find(filter) == std::string::npos) {
      continue;
    }
    auto row = std::make_unique<TSnapshotRow>();
    row->Details = details;
    row->Cells[0] = Q(FileNamePart(name));
    row->Cells[1] = Q(details->RootPath);
    row->Cells[kDateColumn] = Q(DateTimeToStrX_noms(details->SnapshotCreatedDt));
    // The age is passed as a moment as far after now as the snapshot was taken before it: taken 3
    // days ago gives now + 3 days.
    row->Cells[3] = Q(DateTimeToFreeText(false, now + (now - details->SnapshotCreatedDt), now));
    row->Cells[4] = Q(details->Description);
    row->Cells[5] = Q(IntToStrN(details->FilesCount));
    row->Cells[6] = Q(IntToStrN(details->FoldersCount));
    row->Cells[7] = Q(SizeToGBMB(details->SizeInBytes));

    // Newest first, judged as the rows show it: a row's shown date (whole seconds) against the
    // new file's modification time.
    auto before = std::find_if(order.begin(), order.end(), [&](TSnapshotRow* existing) {
      TDateTime shown = 0;
      // The new row goes before the first row whose shown date parses and is older. For rows shown
      // at 10:00 and 08:00, a 09:00 file lands between them; a tie lands after the earlier row,
      // and rows whose text fails to parse are never passed.
      return StrToDateTimeX(existing->Cells[kDateColumn].toStdString(), &shown) &&
             shown < details->SnapshotFnDt;
    });
    order.insert(before, row.get());
    rows.push_back(std::move(row));
  }

  Snapshots.LvItems = std::move(order);
  // The reset makes the view drop its indexes into the old rows before they are freed on the next
  // line.
  SnapshotModel->Reset();
  Rows = std::move(rows);  // the old rows die only after the view stopped showing them
}

void TFormSelectVolumes::SnapshotRowSelected() {
  const QModelIndexList selected = lvSnapshots->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  const int row = selected.front().row();
  if (row < 0 || row >= static_cast<int>(Snapshots.LvItems.size())) return;
  // Column 0 holds the file name, which is hidden in the view but still stored.
  const QString& name = Snapshots.LvItems[row]->Cells[0];
  // A name containing "no snapshot" clears the box instead of choosing it.
  DirectoryEdit1->setText(name.contains("no snapshot") ? QString() : name);
}

void TFormSelectVolumes::MoveSnapshotSelection(int step) {
  const int count = static_cast<int>(Snapshots.LvItems.size());
  if (count == 0) return;
  const QModelIndex current = lvSnapshots->selectionModel()->currentIndex();
  // With no current row, Down gives row 0 and Up is clamped to row 0; at the last row, Down stays
  // there.
  const int row = std::clamp((current.isValid() ? current.row() : -1) + step, 0, count - 1);
  // Column 1 is targeted because column 0 is hidden.
  const QModelIndex target = SnapshotModel->index(row, 1);
  lvSnapshots->selectionModel()->setCurrentIndex(
      target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lvSnapshots->scrollTo(target);
}

bool TFormSelectVolumes::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == edFilter && (key == Qt::Key_Down || key == Qt::Key_Up)) {
      MoveSnapshotSelection(key == Qt::Key_Down ? 1 : -1);
      return true;
    }
    if (watched == DirectoryEdit1 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      // Return in the path box goes through bOKClick, so the snapshot check also applies to typed
      // text.
      bOKClick();
      return true;
    }
    if (watched == DirectoryEdit1 && key == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormSelectVolumes::bOKClick() {
  // Without this flag, any text is accepted, including an empty one.
  if (FlagForceSelectSnapshot) {
    const std::string text = DirectoryEdit1->text().toStdString();
    // An existing folder or drive is refused first with its own message; the dialog stays open.
    if (Platform.DirectoryExists(text)) {
      UI.ShowMessage("Please select a snapshot, not a folder or drive");
      return;
    }
    // The text must then name an existing file in the snapshots folder.
    if (!Platform.FileExists(MakeFn(SnapshotsFolder, text))) {
      UI.ShowMessage("Please select a snapshot");
      return;
    }
  }
  accept();
}

}  // namespace tarnfox
