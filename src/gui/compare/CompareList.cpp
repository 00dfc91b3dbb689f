/*
 * Builds the table views of the compare lists and implements TCompareList for both kinds of merged
 * entry. Each list keeps its rows in a TLvX whose LvItems vector the model reads by reference, so
 * every change to the rows is followed by Model->Reset(). Rebuild and ColumnClick save the
 * selection before the rows change and restore it after the reset, so selected records stay
 * selected through a reorder. Sorting goes by the sort column's key, except that file lists with a
 * path key sort by a parent path built once per row.
 */
#include "gui/compare/CompareList.h"

#include <QHeaderView>
#include <QPalette>
#include <QTableView>
#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "core/support/Compare.h"
#include "gui/widgets/ColumnFit.h"

namespace tarnfox {

namespace {

// A parent path is built from the folder chain on every call: build each one once.
void SortFilesByPath(std::vector<TMergedFileEntry*>& rows, bool withName, bool inverse) {
  // Each row is paired with its parent path up front, so the comparator only compares strings and
  // n rows cost n path builds instead of one per comparison.
  std::vector<std::pair<std::string, TMergedFileEntry*>> keyed;
  keyed.reserve(rows.size());
  for (TMergedFileEntry* r : rows) keyed.emplace_back(r->GetFileParentPathX2(), r);
  std::sort(keyed.begin(), keyed.end(), [inverse, withName](const auto& a, const auto& b) {
    int c = CompareStringCI_101(a.first, b.first);
    // Equal parent paths fall back to the file name only when withName; for BareName, rows with
    // equal paths keep no defined order, since std::sort is not stable.
    if (c == 0 && withName) c = CompareStringCI_101(a.second->FileName, b.second->FileName);
    return (inverse ? -c : c) < 0;
  });
  // Writes the sorted order back into the caller's vector, which is the list's LvItems.
  for (size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].second;
}

}  // namespace

QTableView* NewCompareListView(const char* objectName, QWidget* parent) {
  auto* view = new QTableView(parent);
  view->setObjectName(objectName);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setShowGrid(false);
  view->setWordWrap(false);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(20);
  view->horizontalHeader()->setSectionsClickable(true);
  view->horizontalHeader()->setSortIndicatorShown(true);
  // Section -1 shows no arrow, matching SortColumn = -1 until a header is clicked.
  view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view->horizontalHeader()->setHighlightSections(false);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 128));
  palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(170, 170, 170));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  view->setPalette(palette);
  return view;
}

template <typename TRecord>
TCompareList<TRecord>::TCompareList(QTableView* view, TCompareColumns columns, bool grouped,
                                    typename TCompareListModel<TRecord>::TDecoration decoration)
    : View(view), Columns(std::move(columns)) {
  // Must be set before the model is built, since the model is given this TLvX.
  Lvx.lv = view;
  // The model is parented to the view, so the view deletes it; the list keeps only a raw pointer.
  Model = new TCompareListModel<TRecord>(Lvx, Columns, grouped, std::move(decoration), view);
  view->setModel(Model);
  for (size_t i = 0; i < Columns.size(); ++i)
    view->setColumnWidth(static_cast<int>(i), Columns[i].Width);
  FitColumnsOnFirstFill(view);
}

template <typename TRecord>
void TCompareList<TRecord>::Rebuild(std::vector<TRecord*> rows, bool sort) {
  // The selection is saved while the old rows are still in LvItems and restored only after Reset,
  // so the order of these steps matters.
  Lvx.SaveSelectionEx();
  Lvx.LvItems = std::move(rows);
  if (sort) Sort();
  Model->Reset();
  Lvx.RestoreSelectionEx();
}

template <typename TRecord>
void TCompareList<TRecord>::Sort() {
  // Without a clicked column the rows keep the order they were given.
  if (SortColumn < 0) return;
  const TCompareKey key = Columns[SortColumn].Key;
  const bool inverse = Inverse;
  // Only file lists have a path sort; folder lists always go through CompareByKey.
  if constexpr (std::is_same_v<TRecord, TMergedFileEntry>) {
    if (SortsByPath(key)) {
      // withName is false only for BareName, which sorts by parent path alone.
      SortFilesByPath(Lvx.LvItems, key != TCompareKey::BareName, inverse);
      return;
    }
  }
  Lvx.SortX([key, inverse](TRecord* a, TRecord* b) {
    const int c = CompareByKey(*a, *b, key);
    // The signed comparison is negated when Inverse, reversing the order.
    return inverse ? -c : c;
  });
}

template <typename TRecord>
void TCompareList<TRecord>::ColumnClick(int column) {
  if (column < 0 || column >= static_cast<int>(Columns.size())) return;
  // Example: a click on column 2 sets SortColumn 2, Inverse false; a second click on 2 sets
  // Inverse true; a click on column 3 then resets Inverse to false.
  if (column == SortColumn) {
    Inverse = !Inverse;
  } else {
    SortColumn = column;
    Inverse = false;
  }
  // The arrow is the key's first-click direction flipped when Inverse: a key that is descending
  // first shows DescendingOrder on the first click and AscendingOrder on the second.
  const bool descending = DescendingFirst(Columns[column].Key) != Inverse;
  View->horizontalHeader()->setSortIndicator(column,
                                             descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  Lvx.SaveSelectionEx();
  Sort();
  Model->Reset();
  Lvx.RestoreSelectionEx();
}

template <typename TRecord>
void TCompareList<TRecord>::Clear() {
  Lvx.LvItems.clear();
  // The remembered selection goes too, so no selection from earlier rows is left to restore.
  Lvx.selectedRecordId.clear();
  Model->Reset();
}

// The members are defined here, so only these two record types can be used with TCompareList.
template class TCompareList<TMergedFileEntry>;
template class TCompareList<TMergedFolderEntry>;

}  // namespace tarnfox
