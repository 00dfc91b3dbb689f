// The result rows of the duplicate finder as a table: for every shown group a separator row
// (pale blue) and then its members. A member whose file has gone since is painted in red.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "core/duplicates/DuplicateFinder.h"

namespace tarnfox {

class TDuplicatesModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { colFilename, colPath, colSize, colDate, colGroup, colCount };

  TDuplicatesModel(TPlatform& platform, TDuplicateFinder& finder, QObject* parent);

  // The finder's rows changed: takes them again. Whether a member is still on the disk is
  // asked when its row is first painted, so a large result list is not asked all at once.
  void Reset();
  // Shows no rows: the finder's entries are about to change on a worker or be replaced.
  void Clear();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  TFileEntryDuplicates* Row(int row) const;
  bool IsSeparatorRow(int row) const;
  bool OnDisk(int row) const;

 private:
  TPlatform& Platform;
  TDuplicateFinder& Finder;
  // The rows as last taken from the finder, so that painting never reads the finder's list
  // while a worker changes it.
  std::vector<TFileEntryDuplicates*> Rows;
  // Per row: -1 not asked yet, 0 gone, 1 on the disk.
  mutable std::vector<signed char> Present;
};

}  // namespace tarnfox
