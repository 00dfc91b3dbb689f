// The five lists of one kind of entry on the "Compare Snapshots" page: one per category and
// the mixed list of every entry shown.
#pragma once

#include <array>
#include <memory>
#include <utility>

#include "core/compare/CompareCategories.h"
#include "gui/compare/CompareList.h"

namespace tarnfox {

template <typename TRecord>
class TCompareListSet {
 public:
  using TList = TCompareList<TRecord>;

  std::unique_ptr<TList> New, Deleted, Updated, Moved, Mixed;

  // Shows the rows of one pass. With `sortCategories` the category lists are sorted again by
  // their sort column; the mixed list keeps the merged order.
  void Show(TCompareCategories<TRecord> rows, bool sortCategories) {
    New->Rebuild(std::move(rows.New), sortCategories);
    Deleted->Rebuild(std::move(rows.Deleted), sortCategories);
    Updated->Rebuild(std::move(rows.Updated), sortCategories);
    Moved->Rebuild(std::move(rows.Moved), sortCategories);
    Mixed->Rebuild(std::move(rows.Mixed), false);
  }

  void Clear() {
    for (TList* list : All()) list->Clear();
  }

  // The list shown on `view`; null when none of these is.
  TList* ListOf(const QTableView* view) const {
    for (TList* list : All())
      if (list->View == view) return list;
    return nullptr;
  }

 private:
  std::array<TList*, 5> All() const {
    return {New.get(), Deleted.get(), Updated.get(), Moved.get(), Mixed.get()};
  }
};

}  // namespace tarnfox
