// The categories a snapshot comparison is shown in: which merged entries are new, deleted,
// updated or moved, which of them the show flags and the filter words let through, and the
// totals under the file lists.
//
// Rows are pointers into the merged lists they were sorted from; they stay valid while those
// lists are neither changed nor destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/compare/SnapshotCompare.h"

namespace tarnfox {

// Which kinds of entries are shown; the defaults are the page's initial check boxes.
struct TCompareShowFlags {
  bool Identical = false;
  bool New = true;
  bool Deleted = true;
  bool Updated = true;
  bool Moved = true;
};

// The rows of one kind of entry, each list in merged order.
template <class TEntry>
struct TCompareCategories {
  std::vector<TEntry*> New;
  std::vector<TEntry*> Deleted;
  std::vector<TEntry*> Updated;
  std::vector<TEntry*> Moved;
  // Every entry shown, of any category, identical ones included when they are shown.
  std::vector<TEntry*> Mixed;
};

// A folder only on the right is new and one only on the left deleted, but only when its side
// holds bytes: an empty folder on one side only is never shown. A folder on both sides is
// updated when the sizes differ and identical otherwise. Moved folders are not detected, so
// Moved stays empty and the Moved flag plays no part. `filterText` (SplitFilterWords syntax,
// case ignored) is matched against the folder's path.
TCompareCategories<TMergedFolderEntry> SortFoldersIntoCategories(
    std::deque<TMergedFolderEntry>& folders, const TCompareShowFlags& show,
    std::string_view filterText);

// Files fall into the category of their Status. Both halves of a moved pair are shown in
// Mixed, only the right half (the file where it is now) in Moved. `filterText` is matched
// against the left and the right parent folder and the name, and for a moved half also the
// name of its partner, so that a word of the old name finds the pair.
TCompareCategories<TMergedFileEntry> SortFilesIntoCategories(std::deque<TMergedFileEntry>& files,
                                                             const TCompareShowFlags& show,
                                                             std::string_view filterText);

struct TCategoryTotal {
  size_t Files = 0;
  int64_t Size = 0;
};

// The totals of the file categories listed: new and moved files count their right size,
// deleted files their left size, updated files both.
struct TCompareFileTotals {
  TCategoryTotal New;
  TCategoryTotal Deleted;
  TCategoryTotal Moved;
  size_t UpdatedFiles = 0;
  int64_t UpdatedSizeLeft = 0;
  int64_t UpdatedSizeRight = 0;
};

TCompareFileTotals CompareFileTotals(const TCompareCategories<TMergedFileEntry>& files);

// "Total files: 2, total size: 75b"
std::string CategoryTotalText(const TCategoryTotal& total);
// "Total files: 1, total size (left): 10b, total size (right): 20b, difference: 10b, +100.00%".
// A shrink reads "difference: -10b"; the percentage is left out when the left size is 0.
std::string UpdatedTotalText(const TCompareFileTotals& totals);

}  // namespace tarnfox
