// Column bookkeeping shared by the sortable statistics lists. Columns are named by an enum, not
// by their position, so a list that hides some columns still sorts each remaining one by its
// own key.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

namespace tarnfox {

template <class TColumn>
struct TListColumnInfo {
  TColumn Column;
  const char* Caption;
  int Width;  // pixels; 0 for the toolkit's default width
  bool RightAligned;
  // The first click sorts largest first; the header shows the "down" arrow for it.
  bool DescendingFirst;
};

// The column clicked last (none until the first sort) and whether it was clicked again.
template <class TColumn>
struct TListSortState {
  std::optional<TColumn> Column;
  bool Inverse = false;  // negates every comparison, tie-breaks included

  // A new column sorts in its first order; clicking the sort column again reverses it.
  void Click(TColumn column) {
    if (Column == column) {
      Inverse = !Inverse;
    } else {
      Column = column;
      Inverse = false;
    }
  }
  void Clear() {
    Column.reset();
    Inverse = false;
  }
};

// Sorts rows by the state's column with compare(column, a, b) returning -1, 0 or 1; inverse
// negates it. Stable, so equal rows keep their order. Nothing happens without a column.
template <typename TColumn, typename TRecord, typename TCompare>
void SortRows(std::vector<TRecord*>& rows, const TListSortState<TColumn>& state,
              TCompare compare) {
  if (!state.Column) return;
  const TColumn column = *state.Column;
  const int sign = state.Inverse ? -1 : 1;
  std::stable_sort(rows.begin(), rows.end(), [&](const TRecord* a, const TRecord* b) {
    return sign * compare(column, a, b) < 0;
  });
}

}  // namespace tarnfox
