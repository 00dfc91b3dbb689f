// The "File Statistics" page: the files of the current tree that pass word, size and date
// filters, in a sortable list whose selection survives refiltering and re-sorting.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "core/stats/FileStatistics.h"
#include "gui/widgets/ListViewX.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tarnfox {

class TTarnfoxCore;

class TFileStatisticsView : public QWidget {
  Q_OBJECT

 public:
  // `core` must outlive the view.
  explicit TFileStatisticsView(TTarnfoxCore& core, QWidget* parent = nullptr);

  // After a scan or a load: runs the filter as it stands.
  void Refresh() { FilterFiles(); }
  // Lists the files that pass the filter controls, sorted by the sort column (largest first
  // until the user picks one), keeping the selected files selected. An unknown unit leaves
  // the list empty and its message goes to the core's user interface. Takes TreeLock
  // (callers may already hold it).
  void FilterFiles();
  // Forgets the rows; call before the tree is reset, since they point into it.
  void Clear();
  // The header rule: a new column sorts in its first order, the sort column again inverts.
  void lvFileStatisticsColumnClick(int section);
  // "Last N days": "after:" ticked at midnight N days ago, "before:" today but unticked.
  // Does not filter.
  void ApplyLastDays(int days);
  // The filter as the controls set it.
  TFileFilter CurrentFilter() const;
  // Full path of the selected row's file (the current row when several are selected);
  // empty without a selection. Takes TreeLock.
  QString SelectedFilePath();
  // Repaints the list when the page is showing; for the icon cache's "icons ready" callback.
  void IconsReady();

  QLineEdit* edFilename = nullptr;
  QLineEdit* edDirectory = nullptr;
  QSpinBox* edtSizeFrom = nullptr;
  QSpinBox* edtSizeTo = nullptr;
  QComboBox* cbbByteUnit = nullptr;
  QComboBox* cbbDateMode = nullptr;  // shown for completeness: the tree keeps one date only
  QCheckBox* chkDateAfter = nullptr;
  QDateEdit* dtpDateAfter = nullptr;
  QCheckBox* chkDateBefore = nullptr;
  QDateEdit* dtpDateBefore = nullptr;
  QPushButton* bFilterFiles = nullptr;
  QTableView* lvFileStatistics = nullptr;
  QMenu* popupDates = nullptr;
  QMenu* popupFile = nullptr;

  // The icon for a file's full path, or a null pixmap while it is not ready (no icon drawn).
  // Unset: no icons.
  std::function<QPixmap(const QString& path)> IconForFile;
  // Opens a file or folder with its associated program (default: the desktop, DesktopShell.h).
  std::function<void(const QString& path)> ShellOpen;
  // Shows an existing file selected in the file manager (default: DesktopShell.h); while
  // unset, "Locate in explorer"
  // opens the containing folder with ShellOpen.
  std::function<void(const QString& path)> LocateInExplorer;
  // "Shell Properties" (default: DesktopShell.h); its menu item is disabled while unset.
  std::function<void(const QString& path)> ShellProperties;

  TFileStatistics Stats;        // the rows and the sort state
  TLvX<TDiskTreeMapEntry> Lvx;  // the rows as the list shows them

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowRows();
  void PaintCell(QPainter& painter, const QRect& cell, int row, int column, bool selected);
  void ShowFileMenu(const QPoint& pos);
  void LocateSelected();

  TTarnfoxCore& Core;
  TLvXTableModel<TDiskTreeMapEntry>* Model = nullptr;
};

}  // namespace tarnfox
