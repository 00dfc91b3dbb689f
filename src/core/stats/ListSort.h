// Column bookkeeping shared by the sortable statistics lists. Columns are named by an enum, not
// by their position, so a list that hides some columns still sorts each remaining one by its
// own key.
#pragma once

#include <optional>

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

}  // namespace tarnfox
