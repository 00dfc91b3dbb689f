/*
 * Supplies the table model for the folder comparison list. The base table model gets the five
 * captions and a cell-text function, while this class adds a background colour per row from its
 * outcome, right alignment for the size column and a file-type icon in the name column. Rows are
 * read through a reference to the list's item vector, so the model always sees whichever vector
 * the page has installed. Refresh signals that every cell changed without resetting rows.
 */
#include "gui/compare/CompareDirectoriesModel.h"

#include "core/support/DateTime.h"
#include "core/support/Text.h"
#include "gui/QtBridge.h"

namespace tarnfox {

namespace {

QString CellText(const TFileEntryCompare& entry, int column) {
  switch (column) {
    case TCompareDirectoriesModel::kFilename: return Q(entry.FileName);
    case TCompareDirectoriesModel::kSize: return Q(IntToStrN(entry.Size));
    case TCompareDirectoriesModel::kPath: return Q(entry.Path);
    case TCompareDirectoriesModel::kDate:
      // A zero modification time shows as an empty cell rather than a formatted date.
      return entry.DateM == 0 ? QString() : Q(DateTimeToStrX_noms(entry.DateM));
    case TCompareDirectoriesModel::kStatus: return Q(CompareStatusToString(entry.Status()));
    default: return {};
  }
}

}  // namespace

TCompareDirectoriesModel::TCompareDirectoriesModel(TLvX<TFileEntryCompare>& lvx, QObject* parent)
    : TLvXTableModel<TFileEntryCompare>(
          lvx, {"Filename", "Size", "Path", "Date", "Status"},
          [](TFileEntryCompare* entry, int column) { return CellText(*entry, column); }, parent),
      Items(lvx.LvItems) {}

// Waiting and identical rows stay white, each other listed outcome gets its own tint, and every
// outcome not listed falls to the pale blue default.
QColor TCompareDirectoriesModel::OutcomeColor(TFileCompareResult status) {
  switch (status) {
    case FC_EMPTY:
    case FC_IDENTICAL: return Qt::white;
    case FC_LOOSE_COPY: return QColor(255, 221, 221);
    case FC_ACCESS_VIOLATION: return QColor(255, 170, 170);
    case FC_RIGHT_MISSING: return QColor(221, 255, 221);
    default: return QColor(221, 221, 255);
  }
}

QVariant TCompareDirectoriesModel::data(const QModelIndex& index, int role) const {
  // A row past the end of Items yields no data instead of indexing out of range.
  if (!index.isValid() || index.row() >= static_cast<int>(Items.size())) return {};
  const TFileEntryCompare& entry = *Items[index.row()];
  switch (role) {
    case Qt::BackgroundRole: return OutcomeColor(entry.Status());
    // Text is forced to black so it stays readable on the fixed light backgrounds whatever the
    // palette.
    case Qt::ForegroundRole: return QColor(Qt::black);
    case Qt::TextAlignmentRole:
      if (index.column() == kSize) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::DecorationRole:
      // IconForFile may be unset; then the name cell has no icon.
      if (index.column() == kFilename && IconForFile) return IconForFile(Q(entry.FileName));
      return {};
    // Display text goes to the base model, which calls CellText.
    default: return TLvXTableModel<TFileEntryCompare>::data(index, role);
  }
}

void TCompareDirectoriesModel::Refresh() {
  // With no rows, index(0, 0) and the last index would be invalid, so nothing is signalled.
  if (Items.empty()) return;
  emit dataChanged(index(0, 0), index(static_cast<int>(Items.size()) - 1, kColumnCount - 1));
}

}  // namespace tarnfox
