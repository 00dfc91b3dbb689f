/*
 * Builds the "File Statistics" page: a grid of filter controls over a table of the tree's files.
 * FilterFiles reads the controls into a TFileFilter, lets Stats compute and sort the rows under
 * TreeLock, and ShowRows hands them to Lvx and the table model. A header click follows the same
 * save-selection, change, show sequence. Cell text and painting also read the entries under
 * TreeLock, because the rows point into the tree. Context menus, Enter in the text and size boxes,
 * and the "Last N days" presets all feed back into these controls and methods.
 */
#include "gui/stats/FileStatisticsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <mutex>

#include "core/model/Core.h"
#include "core/support/DateTime.h"
#include "gui/stats/StatsList.h"
#include "gui/widgets/ColumnFit.h"
#include "gui/widgets/DesktopShell.h"

namespace tarnfox {

namespace {

// Only the day count is kept, so the result always lies at midnight of that date; ToDate maps it
// back to the same date.
TDateTime ToDateTime(const QDate& date) {
  return static_cast<TDateTime>(DaysFromCivil(date.year(), date.month(), date.day()));
}

// Floors first so the time of day is dropped: a value of 100.75 decodes to the same date as 100.
QDate ToDate(TDateTime value) {
  const TDateParts parts = DecodeDateTime(std::floor(value));
  return QDate(parts.Year, parts.Month, parts.Day);
}

// A size bound from 0 to INT_MAX with group separators, so large numbers read in thousands; the
// minimum width keeps such numbers visible.
QSpinBox* SizeBox(QWidget* parent, const char* name, int value) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(0, INT_MAX);
  box->setGroupSeparatorShown(true);
  box->setValue(value);
  box->setMinimumWidth(90);
  return box;
}

// The date is picked from a calendar popup, shown as year-month-day and starts at today. The
// matching checkbox, not the date, decides whether a bound applies.
QDateEdit* DateBox(QWidget* parent, const char* name) {
  auto* box = new QDateEdit(parent);
  box->setObjectName(name);
  box->setCalendarPopup(true);
  box->setDisplayFormat("yyyy-MM-dd");
  box->setDate(QDate::currentDate());
  return box;
}

}  // namespace

TFileStatisticsView::TFileStatisticsView(TTarnfoxCore& core, QWidget* parent)
    : QWidget(parent), Core(core) {
  setObjectName("tsFileStatistics");
  // The three shell hooks default to the desktop helpers. They may be replaced or cleared after
  // construction, which is why every use checks them first.
  ShellOpen = [](const QString& path) { OpenWithDesktop(path); };
  LocateInExplorer = [](const QString& path) { ShowInFileManager(path); };
  ShellProperties = [this](const QString& path) { ShowItemProperties(this, path); };
  // A default filter seeds the size boxes and the unit, so the page starts with that filter's
  // bounds.
  const TFileFilter initial;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* filters = new QGridLayout();
  filters->setContentsMargins(8, 4, 8, 4);

  edFilename = new QLineEdit(this);
  edFilename->setObjectName("edFilename");
  edDirectory = new QLineEdit(this);
  edDirectory->setObjectName("edDirectory");
  edtSizeFrom = SizeBox(this, "edtSizeFrom", static_cast<int>(initial.SizeFrom));
  edtSizeTo = SizeBox(this, "edtSizeTo", static_cast<int>(initial.SizeTo));
  cbbByteUnit = new QComboBox(this);
  cbbByteUnit->setObjectName("cbbByteUnit");
  for (std::string_view unit : kByteUnits)
    cbbByteUnit->addItem(QString::fromUtf8(unit.data(), static_cast<int>(unit.size())));
  cbbByteUnit->setCurrentText(QString::fromStdString(initial.Unit));
  cbbDateMode = new QComboBox(this);
  cbbDateMode->setObjectName("cbbDateMode");
  cbbDateMode->addItems({"modified", "created"});
  chkDateAfter = new QCheckBox("after:", this);
  chkDateAfter->setObjectName("chkDateAfter");
  dtpDateAfter = DateBox(this, "dtpDateAfter");
  chkDateBefore = new QCheckBox("before:", this);
  chkDateBefore->setObjectName("chkDateBefore");
  dtpDateBefore = DateBox(this, "dtpDateBefore");
  bFilterFiles = new QPushButton("Filter", this);
  bFilterFiles->setObjectName("bFilterFiles");

  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  // The grid has two rows. Names and folders take columns 1 to 3, size bounds columns 4 and 5, the
  // unit column 6, and the date mode and date bounds columns 7 and 8. The Filter button spans both
  // rows in column 9, and column 1 takes the spare width.
  filters->addWidget(label("Filename:", edFilename), 0, 0);
  filters->addWidget(edFilename, 0, 1, 1, 3);
  filters->addWidget(label("Directory:", edDirectory), 1, 0);
  filters->addWidget(edDirectory, 1, 1, 1, 3);
  filters->addWidget(label("Size more than:", edtSizeFrom), 0, 4);
  filters->addWidget(edtSizeFrom, 0, 5);
  filters->addWidget(label("Size less than:", edtSizeTo), 1, 4);
  filters->addWidget(edtSizeTo, 1, 5);
  filters->addWidget(cbbByteUnit, 0, 6);
  filters->addWidget(label("Date:", cbbDateMode), 0, 7);
  filters->addWidget(cbbDateMode, 0, 8);
  auto* dates = new QHBoxLayout();
  dates->addWidget(chkDateAfter);
  dates->addWidget(dtpDateAfter);
  dates->addWidget(chkDateBefore);
  dates->addWidget(dtpDateBefore);
  filters->addLayout(dates, 1, 7, 1, 2);
  filters->addWidget(bFilterFiles, 0, 9, 2, 1);
  filters->setColumnStretch(1, 1);
  layout->addLayout(filters);

  lvFileStatistics = NewStatsTable(this, "lvFileStatistics");
  layout->addWidget(lvFileStatistics, 1);
  Lvx.lv = lvFileStatistics;
  const auto& columns = FileStatisticsColumns();
  QStringList captions;
  for (const auto& c : columns) captions << QString::fromUtf8(c.Caption);
  // Each text request locks TreeLock itself, because the entry pointers reach into the tree and
  // the model can ask for text at any repaint.
  Model = new TLvXTableModel<TDiskTreeMapEntry>(
      Lvx, captions,
      [this](TDiskTreeMapEntry* entry, int column) {
        std::lock_guard lock(Core.Tree.TreeLock);
        return QString::fromStdString(
            FileCellText(FileStatisticsColumns()[column].Column, entry, Core.Tree.PathSeparator,
                         Core.Tree.SizeMode));
      },
      this);
  lvFileStatistics->setModel(Model);
  // Starting widths come from the column table.
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    lvFileStatistics->setColumnWidth(i, columns[i].Width);
  FitColumnsOnFirstFill(lvFileStatistics);
  // Cells are painted by PaintCell; the delegate is handed TreeLock as well.
  lvFileStatistics->setItemDelegate(
      new TStatsRowDelegate(lvFileStatistics, &Core.Tree.TreeLock,
                            [this](QPainter& p, const QRect& cell, int row, int column,
                                   bool selected) { PaintCell(p, cell, row, column, selected); }));

  popupDates = new QMenu(this);
  popupDates->setObjectName("popupDates");
  // One menu entry per preset: 1 gives "Last day", and a preset of 7 would give "Last 7 days".
  for (int days : kLastDaysPresets) {
    const QString caption = days == 1 ? QString("Last day") : QString("Last %1 days").arg(days);
    popupDates->addAction(caption, this, [this, days] { ApplyLastDays(days); });
  }
  // The date editor's inner line edit receives right-clicks over the text, so both it and the
  // editor open the preset menu at the click point. Without the inner one, right-clicking the text
  // would not show the menu.
  for (QDateEdit* box : {dtpDateAfter, dtpDateBefore}) {
    QList<QWidget*> targets{box};
    if (auto* edit = box->findChild<QLineEdit*>()) targets << edit;
    for (QWidget* target : targets) {
      target->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(target, &QWidget::customContextMenuRequested, this,
              [this, target](const QPoint& pos) { popupDates->popup(target->mapToGlobal(pos)); });
    }
  }
  // Changing a date turns its bound on, so picking a date is enough to filter by it.
  connect(dtpDateAfter, &QDateEdit::dateChanged, this, [this] { chkDateAfter->setChecked(true); });
  connect(dtpDateBefore, &QDateEdit::dateChanged, this,
          [this] { chkDateBefore->setChecked(true); });

  popupFile = new QMenu(this);
  popupFile->setObjectName("popupFile");
  popupFile->addAction("Locate in explorer", this, [this] { LocateSelected(); });
  popupFile->addSeparator();
  popupFile->addAction("Copy filename", this, [this] {
    if (const QString path = SelectedFilePath(); !path.isEmpty())
      QApplication::clipboard()->setText(path);
  });
  // Kept so that its enabled state can be set each time the menu opens, since ShellProperties may
  // be set or cleared after construction.
  QAction* properties = popupFile->addAction("Shell Properties", this, [this] {
    if (const QString path = SelectedFilePath(); !path.isEmpty() && ShellProperties)
      ShellProperties(path);
  });
  connect(popupFile, &QMenu::aboutToShow, this,
          [this, properties] { properties->setEnabled(static_cast<bool>(ShellProperties)); });

  // Enter in these four boxes runs the filter (see eventFilter); the date boxes and combos are not
  // watched.
  for (QWidget* box :
       std::initializer_list<QWidget*>{edFilename, edDirectory, edtSizeFrom, edtSizeTo})
    box->installEventFilter(this);
  connect(bFilterFiles, &QPushButton::clicked, this, [this] { FilterFiles(); });
  connect(lvFileStatistics->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { lvFileStatisticsColumnClick(section); });
  connect(lvFileStatistics, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowFileMenu(pos); });
}

// Enter is consumed here, so it goes no further than starting the filter; every other event takes
// the normal path.
bool TFileStatisticsView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // A size box has not read its text yet when Enter arrives.
      if (auto* spin = qobject_cast<QSpinBox*>(watched)) spin->interpretText();
      FilterFiles();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Sizes go as the spin values in the chosen unit. Both dates go as day numbers at midnight and are
// read even when their box is unticked; the ticks travel separately. The date-mode combo is not
// read.
TFileFilter TFileStatisticsView::CurrentFilter() const {
  TFileFilter filter;
  filter.FileNameWords = edFilename->text().toStdString();
  filter.DirectoryWords = edDirectory->text().toStdString();
  filter.SizeFrom = edtSizeFrom->value();
  filter.SizeTo = edtSizeTo->value();
  filter.Unit = cbbByteUnit->currentText().toStdString();
  filter.DateAfterOn = chkDateAfter->isChecked();
  filter.DateAfter = ToDateTime(dtpDateAfter->date());
  filter.DateBeforeOn = chkDateBefore->isChecked();
  filter.DateBefore = ToDateTime(dtpDateBefore->date());
  return filter;
}

// The selection is saved before Stats replaces the rows and is restored in ShowRows, all under one
// lock. The status message is shown only after the lock is released.
void TFileStatisticsView::FilterFiles() {
  const TFileFilter filter = CurrentFilter();
  TStatus status;
  {
    std::lock_guard lock(Core.Tree.TreeLock);
    Lvx.SaveSelectionEx();
    status = Stats.FilterFiles(Core.Tree, filter);
    ShowRows();
  }
  if (!status.ok()) Core.UI.ShowMessage(status.Message());
}

// The caller must hold TreeLock and have saved the selection. The model reset makes the table
// reread its rows from Lvx.LvItems.
void TFileStatisticsView::ShowRows() {
  Lvx.LvItems = Stats.Rows;
  Model->Reset();
  Lvx.RestoreSelectionEx();
  ShowSortArrow(lvFileStatistics->horizontalHeader(), FileStatisticsColumns(), Stats.SortState);
}

// Forgetting the saved selection ids keeps a later restore from looking for rows of the old tree.
// This takes no lock.
void TFileStatisticsView::Clear() {
  Lvx.selectedRecordId.clear();
  Stats.Clear();
  Lvx.LvItems.clear();
  Model->Reset();
}

// Sections outside the column table, such as -1, are ignored.
void TFileStatisticsView::lvFileStatisticsColumnClick(int section) {
  const auto& columns = FileStatisticsColumns();
  if (section < 0 || section >= static_cast<int>(columns.size())) return;
  std::lock_guard lock(Core.Tree.TreeLock);
  Lvx.SaveSelectionEx();
  Stats.ColumnClick(columns[section].Column);
  ShowRows();
}

// The preset is applied to a copy of the filter against the platform's current time. The signal
// blockers stop the dateChanged handlers from re-ticking the boxes, so an unticked "before:" stays
// unticked.
void TFileStatisticsView::ApplyLastDays(int days) {
  TFileFilter filter = CurrentFilter();
  ApplyLastDaysPreset(filter, days, NowDateTime(Core.Platform));
  const QSignalBlocker blockAfter(dtpDateAfter);
  const QSignalBlocker blockBefore(dtpDateBefore);
  dtpDateAfter->setDate(ToDate(filter.DateAfter));
  chkDateAfter->setChecked(filter.DateAfterOn);
  dtpDateBefore->setDate(ToDate(filter.DateBefore));
  chkDateBefore->setChecked(filter.DateBeforeOn);
}

// The current row wins when it is selected; otherwise the first row that selectedRows reports is
// used. With rows 2 and 5 selected and the current index on 5, row 5 is used. With the current
// index on unselected row 3, the first reported selected row is used.
QString TFileStatisticsView::SelectedFilePath() {
  QItemSelectionModel* selection = lvFileStatistics->selectionModel();
  int row = -1;
  if (const QModelIndex current = selection->currentIndex();
      current.isValid() && selection->isRowSelected(current.row()))
    row = current.row();
  else if (const QModelIndexList rows = selection->selectedRows(); !rows.isEmpty())
    row = rows.first().row();
  // Rows outside the current list, as after Clear has emptied it, give an empty path.
  if (row < 0 || row >= static_cast<int>(Lvx.LvItems.size())) return {};
  std::lock_guard lock(Core.Tree.TreeLock);
  return QString::fromStdString(Lvx.LvItems[row]->GetNodeFullPath(Core.Tree.PathSeparator));
}

// Reveals the file when LocateInExplorer is set and the file still exists; otherwise opens its
// containing folder with ShellOpen.
void TFileStatisticsView::LocateSelected() {
  const QString path = SelectedFilePath();
  if (path.isEmpty()) return;
  if (LocateInExplorer && Core.Platform.FileExists(path.toStdString())) {
    LocateInExplorer(path);
    return;
  }
  // The folder is everything before the last separator: "/home/a/b.txt" cuts at 7 and gives
  // "/home/a", while "/b.txt" cuts at 0 and gives "/".
  const int cut = path.lastIndexOf(QChar(Core.Tree.PathSeparator));
  const QString folder = cut <= 0 ? path.left(1) : path.left(cut);
  if (ShellOpen) ShellOpen(folder);
}

// The menu opens only over a selected file.
void TFileStatisticsView::ShowFileMenu(const QPoint& pos) {
  if (SelectedFilePath().isEmpty()) return;
  popupFile->popup(lvFileStatistics->viewport()->mapToGlobal(pos));
}

// A hidden page skips the repaint and draws the new icons when it is next shown.
void TFileStatisticsView::IconsReady() {
  if (isVisible()) lvFileStatistics->viewport()->update();
}

void TFileStatisticsView::PaintCell(QPainter& painter, const QRect& cell, int row, int column,
                                    bool /*selected*/) {
  const auto& columns = FileStatisticsColumns();
  // Cells outside the current rows or columns draw nothing.
  if (row >= static_cast<int>(Lvx.LvItems.size()) || column >= static_cast<int>(columns.size()))
    return;
  const TDiskTreeMapEntry* entry = Lvx.LvItems[row];
  const TListColumnInfo<TFileColumn>& info = columns[column];
  // The name column draws the file's icon 3 px in when IconForFile returns one, and the name 25 px
  // in, past the icon's space. A null pixmap just leaves that space empty.
  if (info.Column == TFileColumn::Filename) {
    if (IconForFile) {
      const QPixmap icon =
          IconForFile(QString::fromStdString(entry->GetNodeFullPath(Core.Tree.PathSeparator)));
      if (!icon.isNull()) painter.drawPixmap(cell.left() + 3, cell.top(), icon);
    }
    painter.drawText(cell.adjusted(25, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromUtf8(entry->Name()));
    return;
  }
  // Every other column draws its text with the column table's alignment.
  DrawCellText(painter, cell,
               QString::fromStdString(
                   FileCellText(info.Column, entry, Core.Tree.PathSeparator, Core.Tree.SizeMode)),
               info.RightAligned);
}

}  // namespace tarnfox
