// The developer's view of the duplicate groups per pair of folders ("[by path]", debug mode
// only): for each pair, both folders' files within the size range and how many bytes and files
// of them have a copy in the other folder.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "core/duplicates/FolderPairStats.h"

class QSpinBox;
class QTableWidget;

namespace tarnfox {

class TFolderPairStatsView : public QWidget {
  Q_OBJECT

 public:
  // `process` computes the pairs of the rows shown now.
  TFolderPairStatsView(std::function<std::vector<FileGroupStats>()> process, QWidget* parent);

  void bProcessClick();
  // Shows the pairs reaching the threshold, sorted by the column.
  void ShowPairs();
  const std::vector<FileGroupStats>& ShownPairs() const { return Shown; }

  // Opens a folder with its associated program; starts a program with an argument list.
  std::function<void(const QString& folder)> OpenFolder;
  std::function<bool(const QString& program, const QStringList& arguments)> StartExternal;

  QSpinBox* edThreshold;
  QTableWidget* lvStats;

 private:
  const FileGroupStats* SelectedPair() const;

  std::function<std::vector<FileGroupStats>()> Process;
  std::vector<FileGroupStats> All;
  std::vector<FileGroupStats> Shown;
  int SortColumn = 6;
};

}  // namespace tarnfox
