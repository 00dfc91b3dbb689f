/*
 * Builds a two-column, read-only table of description and value rows from BuildOverviewRows, which
 * is given the core's platform, tree, scan source and the current time. The rows are built while
 * TreeLock is held and copied into the widget after the lock is released. Every showing of the
 * page rebuilds them, and Refresh does the same on demand.
 */
#include "gui/stats/OverviewView.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <mutex>

#include "core/model/Core.h"
#include "core/stats/Overview.h"

namespace tarnfox {

TOverviewView::TOverviewView(TTarnfoxCore& core, QWidget* parent) : QWidget(parent), Core(core) {
  setObjectName("tsVolumeStatistics");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lvOverview = new QTableWidget(0, 2, this);
  lvOverview->setObjectName("lvOverview");
  lvOverview->setHorizontalHeaderLabels({"Description", "Value"});
  lvOverview->setColumnWidth(0, 300);
  lvOverview->setColumnWidth(1, 500);
  lvOverview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvOverview->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvOverview->setShowGrid(false);
  lvOverview->verticalHeader()->hide();
  lvOverview->horizontalHeader()->setSectionsClickable(false);
  layout->addWidget(lvOverview);
}

void TOverviewView::bShowOverviewClick() {
  std::vector<TOverviewRow> rows;
  {
    std::lock_guard lock(Core.Tree.TreeLock);
    // Only the row building runs under the lock, so other holders of TreeLock never wait for the
    // widget work below.
    rows = BuildOverviewRows(Core.Platform, Core.Tree, Core.ScanSource, NowDateTime(Core.Platform));
  }
  lvOverview->setUpdatesEnabled(false);
  // Dropping to zero rows first deletes all old items before the new count is set.
  lvOverview->setRowCount(0);
  lvOverview->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    lvOverview->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(rows[i].Description)));
    lvOverview->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(rows[i].Value)));
  }
  lvOverview->setUpdatesEnabled(true);
  // With no rows, which happens when the tree has no folder records, the previous status text is
  // left as it is.
  if (!rows.empty() && ClearStatus) ClearStatus();
}

void TOverviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A rebuild on each show keeps the page in step with a tree that changed while the page was
  // hidden.
  bShowOverviewClick();
}

}  // namespace tarnfox
