/*
 * Serves the duplicate finder's rows to a table view. Reset copies the finder's LvItems into Rows
 * and marks every row's disk state as unknown, and Clear empties both vectors. data paints a
 * separator row pale blue with no text, and paints a member on white with red text once OnDisk
 * finds its file gone. OnDisk asks the platform only the first time a row needs it and keeps the
 * answer in Present until the next Reset.
 */
#include "gui/duplicates/DuplicatesModel.h"

#include <QBrush>
#include <QColor>

#include "core/support/DateTime.h"
#include "core/support/Text.h"
#include "gui/QtBridge.h"

namespace tarnfox {

TDuplicatesModel::TDuplicatesModel(TPlatform& platform, TDuplicateFinder& finder, QObject* parent)
    : QAbstractTableModel(parent), Platform(platform), Finder(finder) {}

void TDuplicatesModel::Reset() {
  beginResetModel();
  Rows = Finder.LvItems;
  // Present always has the same length as Rows, so an index that passes the bounds test in OnDisk
  // is valid in Rows as well.
  Present.assign(Rows.size(), -1);
  endResetModel();
}

void TDuplicatesModel::Clear() {
  beginResetModel();
  Rows.clear();
  Present.clear();
  endResetModel();
}

int TDuplicatesModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent index stands for a child level, which never has rows.
  return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TDuplicatesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : colCount;
}

TFileEntryDuplicates* TDuplicatesModel::Row(int row) const {
  // An out-of-range row gives null, so IsSeparatorRow and data need only test the pointer.
  if (row < 0 || row >= static_cast<int>(Rows.size())) return nullptr;
  return Rows[row];
}

bool TDuplicatesModel::IsSeparatorRow(int row) const {
  const TFileEntryDuplicates* entry = Row(row);
  return entry && Finder.IsSeparator(entry);
}

bool TDuplicatesModel::OnDisk(int row) const {
  if (row < 0 || row >= static_cast<int>(Present.size())) return false;
  // Only a -1 entry is computed; the bool result is stored as 0 or 1, so each row asks the disk at
  // most once per Reset.
  if (Present[row] < 0) {
    const TFileEntryDuplicates* entry = Rows[row];
    // A separator counts as present so it is never painted red, and an entry with an empty
    // FileName counts as gone without a disk lookup.
    Present[row] = Finder.IsSeparator(entry) ||
                   (!entry->FileName.empty() && Platform.FileExists(entry->FullFileName()));
  }
  return Present[row] == 1;
}

QVariant TDuplicatesModel::data(const QModelIndex& index, int role) const {
  const TFileEntryDuplicates* entry = Row(index.row());
  if (!entry) return {};
  if (Finder.IsSeparator(entry)) {
    if (role == Qt::BackgroundRole) return QBrush(QColor(221, 221, 255));
    return {};
  }
  switch (role) {
    case Qt::BackgroundRole:
      return QBrush(Qt::white);
    case Qt::ForegroundRole:
      return QBrush(OnDisk(index.row()) ? QColor(Qt::black) : QColor(255, 0, 0));
    case Qt::TextAlignmentRole:
      if (index.column() == colSize) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::DisplayRole:
      switch (index.column()) {
        case colFilename: return Q(entry->FileName);
        case colPath: return Q(entry->Path);
        case colSize: return Q(IntToStrN(entry->Size));
        // A DateM of 0 gives an empty cell instead of a formatted zero date.
        case colDate: return entry->DateM == 0 ? QString() : Q(DateTimeToStrX_noms(entry->DateM));
        case colGroup: return entry->DuplicateGroupId;
        default: return {};
      }
    default:
      return {};
  }
}

QVariant TDuplicatesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const captions[] = {"Filename", "Path", "Size", "Date", "Group"};
  // Any section outside 0..colCount-1 gives an empty QVariant rather than reading past the
  // captions array.
  return section >= 0 && section < colCount ? QString(captions[section]) : QVariant();
}

}  // namespace tarnfox
