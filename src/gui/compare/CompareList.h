// One sortable list of merged entries on a table view: the rows, their model and the sort
// state. Rows point into the merged lists of a comparison run and are never owned.
#pragma once

#include <vector>

#include "gui/compare/CompareColumns.h"
#include "gui/compare/CompareListModel.h"
#include "gui/widgets/ListViewX.h"

class QTableView;
class QWidget;

namespace tarnfox {

// A table view set up as the compare lists look: whole rows selected, several at once, no
// grid, clickable headers with a sort arrow, a context menu signal and a navy selection.
QTableView* NewCompareListView(const char* objectName, QWidget* parent);

// TRecord is TMergedFileEntry or TMergedFolderEntry.
template <typename TRecord>
class TCompareList {
 public:
  // Gives `view` a model of its own (owned by the view) and the columns' widths.
  TCompareList(QTableView* view, TCompareColumns columns, bool grouped,
               typename TCompareListModel<TRecord>::TDecoration decoration);

  // Shows `rows`, sorted by the sort column when `sort`; the records selected before stay
  // selected when they are still shown.
  void Rebuild(std::vector<TRecord*> rows, bool sort);
  // Sorts the rows by the sort column, nothing without one. Does not reset the model.
  void Sort();
  // A click on a column header: a new column sorts in its first-click order, the sort column
  // again reverses it; the header shows the arrow of the order.
  void ColumnClick(int column);
  // No rows, no selection remembered.
  void Clear();

  TLvX<TRecord> Lvx;
  QTableView* const View;

 private:
  TCompareColumns Columns;
  TCompareListModel<TRecord>* Model;
  int SortColumn = -1;
  bool Inverse = false;
};

}  // namespace tarnfox
