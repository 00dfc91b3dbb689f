// The table model of one compare list: the texts of its columns, a background by kind of
// change and an icon in the first column.
#pragma once

#include <QVariant>
#include <functional>

#include "gui/compare/CompareColumns.h"
#include "gui/widgets/ListViewX.h"

namespace tarnfox {

// TRecord is TMergedFileEntry or TMergedFolderEntry.
template <typename TRecord>
class TCompareListModel : public TLvXTableModel<TRecord> {
 public:
  // The first column's icon of a record; may be empty.
  using TDecoration = std::function<QVariant(TRecord*)>;

  // `lvx` must outlive the model. `grouped`: see CompareCellText.
  TCompareListModel(TLvX<TRecord>& lvx, const TCompareColumns& columns, bool grouped,
                    TDecoration decoration, QObject* parent);

  // Rows only on the right are blue, only on the left red; rows on both sides green when the
  // size differs, a lighter green when only the date does (by more than a second), else white.
  // Numbers are right-aligned.
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const std::vector<TRecord*>& Items;
  TCompareColumns Columns;
  TDecoration Decoration;
};

}  // namespace tarnfox
