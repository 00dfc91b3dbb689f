// Column widths that follow the contents: the first time a list gets rows, each column is
// widened so that its header and the texts of its first rows show whole (sizes such as
// "1,234,567,890" are never elided). Columns only grow, and only up to a limit, so that one
// long path does not push the others out of sight; the user's own widths are kept after that.
#pragma once

class QAbstractItemView;

namespace tarnfox {

inline constexpr int kFittedColumnLimit = 320;  // pixels

void FitColumnsOnFirstFill(QAbstractItemView* view);

// Widens the columns of `view` to its current contents now.
void FitColumnsToContents(QAbstractItemView* view);

}  // namespace tarnfox
