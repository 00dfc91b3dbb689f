// What the sortable statistics lists share: a report-style table, the row colours, and the
// header arrow of the sort column.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <mutex>
#include <vector>

#include "core/stats/ListSort.h"

class QHeaderView;

namespace tarnfox {

inline const QColor kRowSelectedFocused(0, 0, 128);
inline const QColor kRowSelectedUnfocused(170, 170, 170);
inline constexpr int kStatsRowHeight = 18;

// A read-only, whole-row-selecting table without a grid, with clickable headers that only
// show the arrow the owner sets (the table itself never sorts). Cells are painted by a
// TStatsRowDelegate.
QTableView* NewStatsTable(QWidget* parent, const char* objectName);

// Paints every cell of a row on the shared background: white with black text, or, on a
// selected row, navy (grey when the list has not the focus) with white text. The cell
// content comes from `paintCell`, called with the pen already set and, when `lock` is given,
// with that lock held, since the rows point into a tree another thread may be growing.
class TStatsRowDelegate : public QStyledItemDelegate {
 public:
  using TPaintCell =
      std::function<void(QPainter& painter, const QRect& cell, int row, int column, bool selected)>;

  TStatsRowDelegate(QAbstractItemView* view, std::recursive_mutex* lock, TPaintCell paintCell);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  QAbstractItemView* View;
  std::recursive_mutex* Lock;
  TPaintCell PaintCell;
};

// The arrow of a sort state on the header: "down" (Qt::DescendingOrder) when the column sorts
// largest first, that is a descending-first column in its first order or any other column
// inverted; no arrow without a sort column or when that column is not shown.
template <class TColumn>
void ShowSortArrow(QHeaderView* header, const std::vector<TListColumnInfo<TColumn>>& columns,
                   const TListSortState<TColumn>& state);

// Implementation detail of ShowSortArrow.
void SetHeaderArrow(QHeaderView* header, int section, bool down);

template <class TColumn>
void ShowSortArrow(QHeaderView* header, const std::vector<TListColumnInfo<TColumn>>& columns,
                   const TListSortState<TColumn>& state) {
  for (int i = 0; state.Column && i < static_cast<int>(columns.size()); ++i) {
    if (columns[i].Column == *state.Column) {
      SetHeaderArrow(header, i, columns[i].DescendingFirst != state.Inverse);
      return;
    }
  }
  SetHeaderArrow(header, -1, false);
}

// Draws `text` in `cell` with the list's margins: 6 pixels from the right edge for
// right-aligned columns, 2 from the left edge otherwise, vertically centred, elided.
void DrawCellText(QPainter& painter, const QRect& cell, const QString& text, bool rightAligned);

}  // namespace tarnfox
