// The rows of the folder comparison page: name (with the file type's icon), size, folder,
// date and outcome, each row's background telling its outcome. The rows point into the page's
// records, whose outcomes the comparison worker changes while the view paints; Refresh repaints
// them without resetting the view.
#pragma once

#include <QColor>
#include <QIcon>
#include <functional>

#include "core/compare/DirectoryCompare.h"
#include "gui/widgets/ListViewX.h"

namespace tarnfox {

class TCompareDirectoriesModel : public TLvXTableModel<TFileEntryCompare> {
 public:
  enum TColumn { kFilename, kSize, kPath, kDate, kStatus, kColumnCount };

  TCompareDirectoriesModel(TLvX<TFileEntryCompare>& lvx, QObject* parent);

  // The background of a row with this outcome.
  static QColor OutcomeColor(TFileCompareResult status);

  QVariant data(const QModelIndex& index, int role) const override;
  // Every cell's text and colour may have changed (the rows themselves did not).
  void Refresh();

  // The icon of a file name (not the full path); may return an empty icon.
  std::function<QIcon(const QString& fileName)> IconForFile;

 private:
  const std::vector<TFileEntryCompare*>& Items;
};

}  // namespace tarnfox
