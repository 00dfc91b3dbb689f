// The columns of the compare lists: what each shows, how wide it starts and how it sorts.
#pragma once

#include <string>
#include <vector>

#include "core/compare/SnapshotCompare.h"

namespace tarnfox {

// What a column shows and sorts by. Name is the full path, Partner the full path of the
// other half of a moved pair, BareName a file's name alone (a folder's path).
enum class TCompareKey { Name, Partner, BareName, SizeL, SizeR, DateL, DateR, Diff, Perc, Empty };

// The keys that sort by parent path: A to Z on the first click.
bool SortsByPath(TCompareKey key);
// Sizes, dates and differences sort largest first on the first click.
bool DescendingFirst(TCompareKey key);
bool RightAligned(TCompareKey key);

struct TCompareColumn {
  const char* Caption;
  int Width;
  TCompareKey Key;
};

using TCompareColumns = std::vector<TCompareColumn>;

// The name, size and date of one side: `size` and `date` pick the side.
TCompareColumns SideColumns(const char* first, TCompareKey size, TCompareKey date);
// The first column, then size and date of the left and of the right side, the difference and
// its percentage.
TCompareColumns BothSidesColumns(const char* first, TCompareKey firstKey, int firstWidth,
                                 int dateWidth);
TCompareColumns MovedFileColumns();
TCompareColumns MovedFolderColumns();

// The full path of a merged file: the left one when there is a left file, with that side's
// separator.
std::string MergedFilePath(const TMergedFileEntry& e);

// The text of a cell; `grouped` shows sizes as whole bytes in thousands groups instead of
// the short size form.
std::string CompareCellText(const TMergedFileEntry& e, TCompareKey key, bool grouped);
std::string CompareCellText(const TMergedFolderEntry& e, TCompareKey key, bool grouped);

// The first-click order of a column: negative when `a` goes first. Names compare by parent
// path, then by name, ignoring case; a file's bare name sorts by its parent path alone.
int CompareByKey(const TMergedFileEntry& a, const TMergedFileEntry& b, TCompareKey key);
int CompareByKey(const TMergedFolderEntry& a, const TMergedFolderEntry& b, TCompareKey key);

}  // namespace tarnfox
