// The floating delete panel of the duplicates page. Its group page lists one group's files with
// check boxes ("Delete selected", "Delete checked"); its path page lists the grouped files under
// one folder with their number of copies ("Delete files", "Export"). Every deletion goes through
// TDuplicateCleaner, which confirms a kept copy right before, so the last copy of a group stays
// whatever is clicked here; a file it refuses is named in "Messages".
#pragma once

#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "core/duplicates/DuplicateFinder.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace tarnfox {

class IViewHost;
class TCompareCache;

class TDeleteDuplicatesPanel : public QFrame {
  Q_OBJECT

 public:
  TDeleteDuplicatesPanel(IViewHost& host, TDuplicateFinder& finder, TCompareCache* cache,
                         QWidget* parent);

  // Group page: every entry with `key`, in list order, the row of `selected` current; with
  // `checkOthers` every other row is checked.
  void StageGroup(const std::string& key, const TFileEntryDuplicates* selected, bool checkOthers);
  // Path page: the listed entries under the caption `folder`.
  void StagePath(const std::string& folder, const std::vector<TFileEntryDuplicates*>& rows);

  // Forgets the staged rows and hides: the entries they point to are about to go.
  void Clear();

  void bRefreshGroupClick();
  void bDeleteSelectedClick();
  void bDeleteCheckedClick();
  void bRefreshPathClick();
  void bDeleteFilesClick();
  void bExportPathClick();

  // A Yes/No question; true for Yes. Tests replace it.
  std::function<bool(const QString& question)> Confirm;
  // Opens a file with its associated program. Tests replace it.
  std::function<void(const QString& file)> OpenFile;
  // Files were deleted: the page rebuilds its rows.
  std::function<void()> OnDeleted;

  QStackedWidget* pages;
  QLabel* lblGroupKey;
  QTreeWidget* lvDuplicates1;
  QPushButton* bDeleteSelected;
  QPushButton* bDeleteChecked;
  QLabel* lblFilesInPath;
  QLabel* lblPathFiles;
  QTreeWidget* lvDuplicates2;
  QTreeWidget* lvDuplicates3;
  QPushButton* bDeleteFiles;

 private:
  QWidget* BuildGroupPage();
  QWidget* BuildPathPage();
  std::vector<TFileEntryDuplicates*> GroupRows() const;
  int GroupRowsOnDisk() const;
  // The staged rows name one file twice: shows the error and returns true.
  bool RefuseReferredTwice();
  // Deletes one copy through the cleaner; a refusal goes to "Messages". True when deleted.
  bool DeleteCopy(TFileEntryDuplicates& entry);
  void ShowCopiesOf(const TFileEntryDuplicates* entry);
  void Deleted();

  IViewHost& Host;
  TDuplicateFinder& Finder;
  TCompareCache* Cache;
  std::vector<TFileEntryDuplicates*> PathRows;
};

}  // namespace tarnfox
