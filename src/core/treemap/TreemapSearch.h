// Name search over the current tree: which entries hold every word of the search text in
// their full path and name, marked in the tree (SearchResult) and listed in registry order.
//
// The list holds plain entry pointers, but never hands out one of a freed tree: it remembers
// the registry's ClearCount when it was filled and reads as empty once the registry has been
// cleared since. Entries removed from a live tree keep their slot; Rerun after such a change
// drops them from the list.
//
// Threads: main thread. Every operation REQUIRES TreeLock of the tree it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/support/Text.h"

namespace tarnfox {

// Search texts shorter than this start no search.
inline constexpr size_t kMinSearchTermLength = 3;

// Columns of the result list, for sorting.
enum TSearchResultColumn : int32_t {
  SearchColumn_Name = 0,
  SearchColumn_Size = 1,
  SearchColumn_Path = 2,
};

class TTreemapSearch {
 public:
  // Searches the tree for `text` (split with SplitFilterWords, matched with the IsMatch rule
  // against the lower-cased "full path + ' ' + Name" of each entry). Sets SearchResult of
  // every entry to whether it matched and lists the matches in registry order. The free-space
  // entry takes part only while it is drawn (a child of the root). Returns the count.
  int32_t Run(TTreeModel& tree, std::string_view text);
  // Runs the text of the last Run again over the tree as it is now; nothing (false) when no
  // search is active (none run since the last Clear).
  bool Rerun(TTreeModel& tree);
  // Clears the marks of the tree and empties the list; the search is no longer active.
  void Clear(TTreeModel& tree);

  // The results in row order; empty when the tree they were found in has been cleared.
  const std::vector<TDiskTreeMapEntry*>& Results(const TTreeModel& tree) const;
  int32_t Count(const TTreeModel& tree) const { return static_cast<int32_t>(Results(tree).size()); }
  bool Active() const { return IsActive; }
  const std::string& Text() const { return SearchText; }

  // Sorts the results by a column: name A to Z ignoring case, size largest first, full path A
  // to Z ignoring case; `inverse` reverses the order. Not stable.
  void Sort(const TTreeModel& tree, int32_t column, bool inverse);

 private:
  std::vector<TDiskTreeMapEntry*> Items;
  uint64_t ItemsClearCount = 0;
  std::string SearchText;
  bool IsActive = false;
};

// The row order of two results by `column`, negative when `lhs` goes first; `inverse`
// negates it. Any other column compares as 1. `lhsPath` and `rhsPath` are the full paths,
// used by the path column only.
int32_t TDiskTreeMapSearchResults_ListCompare(const TDiskTreeMapEntry& lhs,
                                              const TDiskTreeMapEntry& rhs,
                                              std::string_view lhsPath, std::string_view rhsPath,
                                              int32_t column, bool inverse);

}  // namespace tarnfox
