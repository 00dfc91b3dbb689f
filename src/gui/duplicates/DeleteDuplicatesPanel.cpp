/*
 * Runs the panel that deletes surplus copies from the duplicate finder's list, using two pages in
 * one stack. The group page lists every named entry sharing one checksum, with checkboxes and an
 * on-disk status. The path page lists given entries of one folder, and below them the existing
 * copies of the current row. Rows keep raw pointers to the finder's entries in Qt::UserRole, so
 * those entries must outlive the rows; Clear drops them. Every deletion goes through DeleteCopy
 * (to the trash, logged, failures as error lines), and each delete action ends by calling
 * OnDeleted through Deleted.
 */
#include "gui/duplicates/DeleteDuplicatesPanel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/duplicates/DuplicateCleanup.h"
#include "core/fileops/DeletedFilesLog.h"
#include "core/model/Core.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"
#include "gui/QtBridge.h"
#include "gui/ViewHost.h"

namespace tarnfox {

namespace {

constexpr const char* kOnDisk = "On disk";
constexpr const char* kDeleted = "<deleted>";

// Reads back the entry pointer that AddEntryRow stored in column 0 as a quintptr. The item does
// not own the entry.
TFileEntryDuplicates* EntryOf(const QTreeWidgetItem* item) {
  return reinterpret_cast<TFileEntryDuplicates*>(item->data(0, Qt::UserRole).value<quintptr>());
}

QTreeWidgetItem* AddEntryRow(QTreeWidget* list, TFileEntryDuplicates* entry, const QString& status) {
  auto* item = new QTreeWidgetItem(list, {Q(entry->FullFileName()), status});
  item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
  return item;
}

// Builds a two-column, single-selection list with no tree decoration. The path page's lower list
// is cut to one column afterwards.
QTreeWidget* EntryList(QWidget* parent, const char* name, const QString& statusCaption) {
  auto* list = Named(new QTreeWidget(parent), name);
  list->setColumnCount(2);
  list->setHeaderLabels({"Filename", statusCaption});
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

QPushButton* Button(QBoxLayout* layout, QWidget* parent, const char* caption, const char* name) {
  auto* button = Named(new QPushButton(caption, parent), name);
  layout->addWidget(button);
  return button;
}

}  // namespace

TDeleteDuplicatesPanel::TDeleteDuplicatesPanel(IViewHost& host, TDuplicateFinder& finder,
                                               TCompareCache* cache, QWidget* parent)
    : QFrame(parent), Host(host), Finder(finder), Cache(cache) {
  setObjectName("cpanelDeleteDuplicates");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Delete duplicates", this));
  pages = new QStackedWidget(this);
  pages->addWidget(BuildGroupPage());
  pages->addWidget(BuildPathPage());
  layout->addWidget(pages, 1);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::hide);
  // Default Yes/No question. The delete actions call Confirm without a null check, so any
  // replacement must stay set.
  Confirm = [this](const QString& question) {
    return QMessageBox::question(this, "Tarnfox", question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  OpenFile = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
  hide();
}

QWidget* TDeleteDuplicatesPanel::BuildGroupPage() {
  auto* page = Named(new QWidget(this), "tsDuplicates1a");
  auto* layout = new QVBoxLayout(page);
  lblGroupKey = new QLabel(page);
  layout->addWidget(lblGroupKey);
  lvDuplicates1 = EntryList(page, "lvDuplicates1", "Status");
  layout->addWidget(lvDuplicates1, 1);
  // WidgetShortcut makes Delete act only while the group list has focus, so the key does nothing
  // elsewhere on the panel.
  auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), lvDuplicates1, nullptr, nullptr,
                            Qt::WidgetShortcut);
  connect(del, &QShortcut::activated, this, &TDeleteDuplicatesPanel::bDeleteSelectedClick);
  auto* buttons = new QHBoxLayout;
  connect(Button(buttons, page, "Refresh", "bRefreshGroup"), &QPushButton::clicked, this,
          &TDeleteDuplicatesPanel::bRefreshGroupClick);
  bDeleteSelected = Button(buttons, page, "Delete selected", "bDeleteSelected1");
  connect(bDeleteSelected, &QPushButton::clicked, this,
          &TDeleteDuplicatesPanel::bDeleteSelectedClick);
  bDeleteChecked = Button(buttons, page, "Delete checked", "bDeleteChecked");
  connect(bDeleteChecked, &QPushButton::clicked, this,
          &TDeleteDuplicatesPanel::bDeleteCheckedClick);
  connect(Button(buttons, page, "Close", "bCloseGroup"), &QPushButton::clicked, this,
          &QWidget::hide);
  layout->addLayout(buttons);
  return page;
}

QWidget* TDeleteDuplicatesPanel::BuildPathPage() {
  auto* page = Named(new QWidget(this), "tsDuplicates1b");
  auto* layout = new QVBoxLayout(page);
  lblFilesInPath = new QLabel("Files in path:", page);
  lblPathFiles = new QLabel("Files: ", page);
  layout->addWidget(lblFilesInPath);
  layout->addWidget(lblPathFiles);
  lvDuplicates2 = EntryList(page, "lvDuplicates2", "Status");
  layout->addWidget(lvDuplicates2, 2);
  lvDuplicates3 = EntryList(page, "lvDuplicates3", "Status");
  lvDuplicates3->setColumnCount(1);
  layout->addWidget(lvDuplicates3, 1);
  // Each change of the current row refills the copies list. A null item, as when the list is
  // cleared, just empties it.
  connect(lvDuplicates2, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { ShowCopiesOf(item ? EntryOf(item) : nullptr); });
  auto* buttons = new QHBoxLayout;
  connect(Button(buttons, page, "Refresh", "bRefreshPath"), &QPushButton::clicked, this,
          &TDeleteDuplicatesPanel::bRefreshPathClick);
  bDeleteFiles = Button(buttons, page, "Delete files", "bDeleteFiles");
  connect(bDeleteFiles, &QPushButton::clicked, this, &TDeleteDuplicatesPanel::bDeleteFilesClick);
  connect(Button(buttons, page, "Export", "bExportPath"), &QPushButton::clicked, this,
          &TDeleteDuplicatesPanel::bExportPathClick);
  connect(Button(buttons, page, "Close", "bClosePath"), &QPushButton::clicked, this,
          &QWidget::hide);
  layout->addLayout(buttons);
  return page;
}

// Hides the panel first, then drops every row and the stored path rows, so no pointer into the
// finder's list remains.
void TDeleteDuplicatesPanel::Clear() {
  hide();
  lvDuplicates1->clear();
  lvDuplicates2->clear();
  lvDuplicates3->clear();
  PathRows.clear();
}

// ---- group page ----

void TDeleteDuplicatesPanel::StageGroup(const std::string& key,
                                        const TFileEntryDuplicates* selected, bool checkOthers) {
  // Rows are the entries whose Checksum equals key and that still have a FileName. With
  // checkOthers every row except `selected` starts checked: three copies with the second selected
  // leave rows 1 and 3 checked. The panel itself is not shown here.
  pages->setCurrentIndex(0);
  lblGroupKey->setText(Q("Files having checksum: " + key));
  lvDuplicates1->clear();
  for (auto& entry : Finder.DuplicateFiles) {
    if (entry.Checksum != key || entry.FileName.empty()) continue;
    QTreeWidgetItem* item = AddEntryRow(lvDuplicates1, &entry, "");
    const bool isSelected = &entry == selected;
    item->setCheckState(0, checkOthers && !isSelected ? Qt::Checked : Qt::Unchecked);
    if (isSelected) lvDuplicates1->setCurrentItem(item);
  }
  // Fills the status column, which GroupRowsOnDisk and the checked-delete loop read.
  bRefreshGroupClick();
}

std::vector<TFileEntryDuplicates*> TDeleteDuplicatesPanel::GroupRows() const {
  std::vector<TFileEntryDuplicates*> rows;
  for (int i = 0; i < lvDuplicates1->topLevelItemCount(); ++i)
    rows.push_back(EntryOf(lvDuplicates1->topLevelItem(i)));
  return rows;
}

void TDeleteDuplicatesPanel::bRefreshGroupClick() {
  TPlatform& platform = Host.Core().Platform;
  for (int i = 0; i < lvDuplicates1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvDuplicates1->topLevelItem(i);
    const TFileEntryDuplicates* entry = EntryOf(item);
    // An entry with an empty FileName counts as deleted without asking the platform.
    const bool present = !entry->FileName.empty() && platform.FileExists(entry->FullFileName());
    item->setText(1, present ? kOnDisk : kDeleted);
  }
}

// Counts by the status text, so the result reflects the last bRefreshGroupClick rather than the
// disk now.
int TDeleteDuplicatesPanel::GroupRowsOnDisk() const {
  int count = 0;
  for (int i = 0; i < lvDuplicates1->topLevelItemCount(); ++i)
    if (lvDuplicates1->topLevelItem(i)->text(1) == kOnDisk) ++count;
  return count;
}

// Returns true, after showing the message, when FirstReferredTwice reports a name among the
// group's full paths; callers then stop.
bool TDeleteDuplicatesPanel::RefuseReferredTwice() {
  std::vector<std::string> names;
  for (const TFileEntryDuplicates* entry : GroupRows()) names.push_back(entry->FullFileName());
  const std::string twice = FirstReferredTwice(Host.Core().Platform, names);
  if (twice.empty()) return false;
  Host.Core().UI.ShowMessage(ReferredTwiceMessage(twice));
  return true;
}

bool TDeleteDuplicatesPanel::DeleteCopy(TFileEntryDuplicates& entry) {
  TTarnfoxCore& core = Host.Core();
  TDeletedFilesLog log(core.Platform, core.AppSettingsPath);
  // Every copy is sent to the trash and recorded in the log. A failed status is written as an
  // error line, and its ok() is the result.
  TDuplicateCleaner cleaner(core.Platform, core.Control, Cache, log, TDeletion::ToTrash);
  const TStatus s = cleaner.DeleteSurplusCopy(Finder.DuplicateFiles, entry);
  if (!s.ok()) Host.AddErrorLine(Q(s.Message()));
  return s.ok();
}

void TDeleteDuplicatesPanel::bDeleteSelectedClick() {
  QTreeWidgetItem* current = lvDuplicates1->currentItem();
  if (!current) return;
  // Refreshing before counting catches files removed outside the panel. Fewer than 2 copies on
  // disk stops the deletion.
  bRefreshGroupClick();
  if (GroupRowsOnDisk() < 2) {
    Host.Core().UI.ShowMessage("There must be at least 2 files left on the disk, to perform this action");
    return;
  }
  if (RefuseReferredTwice()) return;
  TFileEntryDuplicates* entry = EntryOf(current);
  if (!Confirm(Q("Are you sure you want to delete duplicate file: \n\n" + entry->FullFileName() +
                 "?")))
    return;
  // The result is not used here, because failures are already error lines and the refresh that
  // follows shows what is left.
  DeleteCopy(*entry);
  bRefreshGroupClick();
  Deleted();
}

void TDeleteDuplicatesPanel::bDeleteCheckedClick() {
  bRefreshGroupClick();
  if (GroupRowsOnDisk() < 2) {
    Host.Core().UI.ShowMessage("There must be at least 2 files left on the disk, to perform this action");
    return;
  }
  if (RefuseReferredTwice()) return;
  std::vector<TFileEntryDuplicates*> checked;
  // At least one unchecked row must still be on disk. For example, a group of 3 rows with all of
  // them checked is refused with the message below.
  bool uncheckedOnDisk = false;
  std::string names;
  for (int i = 0; i < lvDuplicates1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvDuplicates1->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) {
      checked.push_back(EntryOf(item));
      names += "\n" + EntryOf(item)->FullFileName();
    } else if (item->text(1) == kOnDisk) {
      uncheckedOnDisk = true;
    }
  }
  if (!uncheckedOnDisk) {
    Host.Core().UI.ShowMessage("You have to leave one copy of the file unchecked");
    return;
  }
  if (checked.empty()) return;
  // substr(1) drops the newline that precedes the first name.
  if (!Confirm(Q("Are you sure you want to delete duplicate files: \n\n" + names.substr(1) + "?")))
    return;
  for (TFileEntryDuplicates* entry : checked)
    if (!entry->FileName.empty()) DeleteCopy(*entry);
  bRefreshGroupClick();
  Deleted();
}

// ---- path page ----

void TDeleteDuplicatesPanel::StagePath(const std::string& folder,
                                       const std::vector<TFileEntryDuplicates*>& rows) {
  // Keeps the rows for Delete files and Export. Only present files add to the size: rows of 10 MB
  // and 5 MB with the second missing show a size of 10 MB, while Files still counts 2.
  pages->setCurrentIndex(1);
  PathRows = rows;
  lblFilesInPath->setText(Q("Files in path: " + folder));
  lvDuplicates2->clear();
  lvDuplicates3->clear();
  TPlatform& platform = Host.Core().Platform;
  int64_t size = 0;
  for (TFileEntryDuplicates* entry : rows) {
    const bool present = platform.FileExists(entry->FullFileName());
    if (present) size += entry->Size;
    AddEntryRow(lvDuplicates2, entry, present ? "" : kDeleted);
  }
  lblPathFiles->setText(Q("Files: " + IntToStrN(rows.size()) + ", size: " + SizeToGBMB(size)));
  bRefreshPathClick();
  show();
  raise();
  lvDuplicates2->setFocus();
}

void TDeleteDuplicatesPanel::bRefreshPathClick() {
  TTarnfoxCore& core = Host.Core();
  for (int i = 0; i < lvDuplicates2->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvDuplicates2->topLevelItem(i);
    const TFileEntryDuplicates* entry = EntryOf(item);
    // Rows without a checksum keep their status. The others show the copy count that
    // FilesWithChecksumCount gives for their checksum.
    if (entry->Checksum.empty()) continue;
    item->setText(1, Q(IntToStrN(FilesWithChecksumCount(core.Platform, Finder.DuplicateFiles,
                                                         entry->Checksum)) +
                       " copies"));
  }
}

void TDeleteDuplicatesPanel::ShowCopiesOf(const TFileEntryDuplicates* entry) {
  lvDuplicates3->clear();
  if (!entry) return;
  for (TFileEntryDuplicates* copy :
       ExistingMembers(Host.Core().Platform, Finder.DuplicateFiles, entry->Checksum))
    AddEntryRow(lvDuplicates3, copy, "");
}

void TDeleteDuplicatesPanel::bDeleteFilesClick() {
  if (!Confirm("Are you sure you want to delete all shown duplicate files?")) return;
  TTarnfoxCore& core = Host.Core();
  // The total is taken once, so progress reads "i of N" over all path rows, skipped ones included.
  const std::string count = IntToStrN(PathRows.size());
  for (size_t i = 0; i < PathRows.size(); ++i) {
    TFileEntryDuplicates& entry = *PathRows[i];
    if (entry.Checksum.empty()) continue;
    const std::string name = entry.FullFileName();
    Host.SetStatus(nullptr, Q("Deleting file " + IntToStrN(i + 1) + " of " + count + ": " + name));
    // The count is taken again before each deletion. Deleting earlier rows of the same checksum
    // can therefore leave this one as the last copy, and it is then kept and reported.
    if (FilesWithChecksumCount(core.Platform, Finder.DuplicateFiles, entry.Checksum) <= 1) {
      Host.AddErrorLine(Q("File " + name + " will not be deleted. Not enough mirror Items left"));
      continue;
    }
    if (core.Platform.FileExists(name)) DeleteCopy(entry);
    // Lets the status text repaint and the interface respond during a long run of deletions.
    QApplication::processEvents();
  }
  hide();
  Deleted();
  Host.SetStatus(nullptr, "Ready");
}

void TDeleteDuplicatesPanel::bExportPathClick() {
  TTarnfoxCore& core = Host.Core();
  // The text starts with the UTF-8 byte order mark, and each path ends with CRLF.
  std::string text = "\xEF\xBB\xBF";
  for (const TFileEntryDuplicates* entry : PathRows) text += entry->FullFileName() + "\r\n";
  // The file is written to the per-user temp folder. A failed write shows the reason and opens
  // nothing.
  const std::string file = DTFilename(MakeFn(core.PerUserTempFolder, "export.txt"), core.Platform);
  if (TStatus s = WriteWholeFile(core.Platform, file, text); !s.ok()) {
    core.UI.ShowMessage(WithReason("Could not export to " + file, s));
    return;
  }
  OpenFile(Q(file));
}

// OnDeleted is optional; when it is unset nothing is called.
void TDeleteDuplicatesPanel::Deleted() {
  if (OnDeleted) OnDeleted();
}

}  // namespace tarnfox
