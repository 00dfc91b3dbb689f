// A virtual list over a vector of record pointers: row i of the view shows LvItems[i]. The
// selection is remembered by record, not by row, so that it survives sorting and refreshing:
//   SaveSelectionEx(); rebuild or sort LvItems; model.Reset(); RestoreSelectionEx();
#pragma once

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarnfox {

template <typename TRecord>
class TLvX {
 public:
  std::vector<TRecord*> LvItems;                 // the records shown, in row order; not owned
  std::unordered_set<TRecord*> selectedRecordId;  // the selection as last saved
  QAbstractItemView* lv = nullptr;               // the view served; its model shows LvItems

  // Sorts LvItems; `compare(a, b)` returns a negative number when a goes first, 0 for equal
  // records and a positive number otherwise. Equal records may change places.
  template <typename Compare>
  void SortX(Compare compare) {
    std::sort(LvItems.begin(), LvItems.end(),
              [&compare](TRecord* a, TRecord* b) { return compare(a, b) < 0; });
  }

  // Replaces selectedRecordId with the records of the selected rows.
  void SaveSelectionEx() {
    selectedRecordId.clear();
    QItemSelectionModel* selection = SelectionModel();
    if (!selection) return;
    for (const QItemSelectionRange& range : selection->selection()) {
      const int last = std::min(range.bottom(), static_cast<int>(LvItems.size()) - 1);
      for (int row = std::max(range.top(), 0); row <= last; ++row) {
        selectedRecordId.insert(LvItems[row]);
      }
    }
  }

  // Selects exactly the rows whose records are in selectedRecordId, makes the first of them
  // the current row and scrolls the current row into view. No selection or current-row signal
  // is emitted: listeners see the same records selected as before.
  void RestoreSelectionEx() {
    QItemSelectionModel* selection = SelectionModel();
    if (!selection) return;
    QAbstractItemModel* model = lv->model();
    const int rows = std::min(model->rowCount(), static_cast<int>(LvItems.size()));
    const int lastColumn = std::max(model->columnCount() - 1, 0);
    QItemSelection wanted;
    int firstRow = -1;
    for (int row = 0; row < rows;) {
      if (!selectedRecordId.count(LvItems[row])) {
        ++row;
        continue;
      }
      int end = row;  // one range per run of selected rows keeps large selections cheap
      while (end + 1 < rows && selectedRecordId.count(LvItems[end + 1])) ++end;
      wanted.select(model->index(row, 0), model->index(end, lastColumn));
      if (firstRow < 0) firstRow = row;
      row = end + 1;
    }
    {
      const QSignalBlocker blocker(selection);
      selection->select(wanted, QItemSelectionModel::ClearAndSelect);
      if (firstRow >= 0) {
        selection->setCurrentIndex(model->index(firstRow, 0), QItemSelectionModel::NoUpdate);
      }
    }
    // The view learns of selection changes through the blocked signals; repaint it ourselves.
    lv->viewport()->update();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid()) lv->scrollTo(current);
  }

  // Makes `record` the only selected record, restores that selection and scrolls its row to
  // the middle of the view.
  void SelectItemIdxCentered(TRecord* record) {
    selectedRecordId.clear();
    selectedRecordId.insert(record);
    RestoreSelectionEx();
    const int row = IndexOfRecord(record);
    if (row >= 0 && lv && lv->model()) {
      lv->scrollTo(lv->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
    }
  }

  // Whether the row showing `record` is selected; false when the record is not shown.
  bool IsSelectedSlow(const TRecord* record) const {
    const int row = IndexOfRecord(record);
    QItemSelectionModel* selection = SelectionModel();
    return row >= 0 && selection && selection->rowIntersectsSelection(row, QModelIndex());
  }

  // The row of `record` (compared by identity), or -1.
  int IndexOfRecord(const TRecord* record) const {
    const auto it = std::find(LvItems.begin(), LvItems.end(), record);
    return it == LvItems.end() ? -1 : static_cast<int>(it - LvItems.begin());
  }

 private:
  QItemSelectionModel* SelectionModel() const {
    return lv && lv->model() ? lv->selectionModel() : nullptr;
  }
};

// Serves the rows of a TLvX to a view, one text per cell from `columnText`. Call Reset after
// LvItems changed (the rows are read on demand, never copied).
template <typename TRecord>
class TLvXTableModel : public QAbstractTableModel {
 public:
  using TColumnText = std::function<QString(TRecord*, int column)>;

  // `lvx` must outlive the model; one column per header.
  TLvXTableModel(TLvX<TRecord>& lvx, QStringList headers, TColumnText columnText,
                 QObject* parent = nullptr)
      : QAbstractTableModel(parent),
        Lvx(lvx),
        Headers(std::move(headers)),
        ColumnText(std::move(columnText)) {}

  // Tells the views that LvItems was rebuilt or reordered; the selection is cleared, so
  // bracket it with SaveSelectionEx and RestoreSelectionEx.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(Lvx.LvItems.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(Headers.size());
  }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (role != Qt::DisplayRole || !index.isValid() ||
        index.row() >= static_cast<int>(Lvx.LvItems.size())) {
      return {};
    }
    return ColumnText(Lvx.LvItems[index.row()], index.column());
  }
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < Headers.size()) {
      return Headers[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
  }

 private:
  TLvX<TRecord>& Lvx;
  QStringList Headers;
  TColumnText ColumnText;
};

}  // namespace tarnfox
