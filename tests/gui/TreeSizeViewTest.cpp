/*
 * Drives the tree-size page on a scanned fixture tree. The tests check the size-sorted folder
 * tree, the chart of the current folder's subfolders, chart column sorting, and that later
 * incremental passes touch only what changed. SetUp shows the page and calls
 * DirectoryAnalysis_Init before the scan runs. Each test then feeds the scanned tree to the page
 * with DirectoryAnalysis_ProcessIncremental, starting with a call that passes true. The helpers
 * read tree captions and chart cells through the views' models, and click chart header sections by
 * index.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "core/model/ScanJob.h"
#include "gui/stats/TreeSizeView.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

// data/            a.bin 1000
//   big/           b 5,000,000
//     inner/       c 100
//   empty/
//   small/         s 2,000,000
class TreeSizeViewTest : public ::testing::Test {
 protected:
  // Sizes: big holds 5,000,000 plus inner's 100, small holds 2,000,000, and the root adds a.bin's
  // 1000, for a total of 7,001,100 bytes.
  void SetUp() override {
    Dir.File("data/a.bin", 1000);
    Dir.File("data/big/b", 5000000);
    Dir.File("data/big/inner/c", 100);
    Dir.Dir("data/empty");
    Dir.File("data/small/s", 2000000);
    View.resize(1600, 500);
    View.show();
    View.ShellOpen = [this](const QString& path) { Opened.push_back(path.toStdString()); };
    // Init runs before the scan. The first test shows that a later Init empties the tree, the
    // chart and the core's directory entries.
    View.DirectoryAnalysis_Init();
    const TScanJobResult result = RunScanJob(Core, Root, {}, 5);
    ASSERT_TRUE(result.Started && result.FolderScan && !result.Cancelled);
  }
  // Captions of the children of `parent` with the padding in front removed.
  std::vector<std::string> Captions(const QModelIndex& parent) {
    std::vector<std::string> out;
    QAbstractItemModel* model = View.treeview1->model();
    for (int row = 0; row < model->rowCount(parent); ++row)
      out.push_back(model->index(row, 0, parent).data().toString().trimmed().toStdString());
    return out;
  }
  std::vector<std::string> ChartColumn(int column) {
    std::vector<std::string> out;
    QAbstractItemModel* model = View.lvDirectoryChart->model();
    for (int row = 0; row < model->rowCount(); ++row)
      out.push_back(model->index(row, column).data().toString().toStdString());
    return out;
  }
  void ClickHeader(int section) {
    QHeaderView* header = View.lvDirectoryChart->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
  }
  // The arrow shown: (section, down) or (-1, false) for none.
  std::pair<int, bool> Arrow() {
    QHeaderView* header = View.lvDirectoryChart->horizontalHeader();
    if (!header->isSortIndicatorShown()) return {-1, false};
    return {header->sortIndicatorSection(), header->sortIndicatorOrder() == Qt::DescendingOrder};
  }

  // Chart column indexes for the name, the bar, the total size and the full path. The columns in
  // between are not read by these tests.
  static constexpr int kPath = 0, kBar = 1, kTotalSize = 2, kFullPath = 10;
  TTempDir Dir;
  const std::string Root = Dir / "data";
  TRecordingUserInterface UI;
  // Dir and UI are declared before Core, which is built from both, and View is built from Core, so
  // this order must be kept.
  TTarnfoxCore Core{TPlatform::Default(), UI, Dir.Dir("settings") + "/", Dir.Dir("temp") + "/"};
  TFormDirectoryAnalysisTreeSize View{Core};
  std::vector<std::string> Opened;
};

TEST_F(TreeSizeViewTest, FinalPassBuildsTheSortedTreeAndSelectsTheRoot) {
  QSignalSpy status(&View, &TFormDirectoryAnalysisTreeSize::StatusText);
  View.DirectoryAnalysis_ProcessIncremental(true);
  // The pass emits exactly three status texts: the sorting message first and an empty text last.
  ASSERT_EQ(status.size(), 3);
  EXPECT_EQ(status[0][0].toString(), "Sorting treeview...");
  EXPECT_EQ(status[2][0].toString(), "");

  // 7,001,100 / 1,048,576 ≈ 6.68, shown with one decimal as 6.7 MB before the root's path.
  EXPECT_EQ(Captions({}), (std::vector<std::string>{"6.7 MB " + Root}));
  const QModelIndex root = View.treeview1->model()->index(0, 0);
  EXPECT_EQ(Captions(root),
            (std::vector<std::string>{"4.8 MB big", "1.9 MB small", "0.0 MB empty"}));
  // inner holds only 100 bytes, which rounds to 0.0 MB.
  EXPECT_EQ(Captions(root.model()->index(0, 0, root)), (std::vector<std::string>{"0.0 MB inner"}));
  EXPECT_TRUE(View.treeview1->isExpanded(root));
  EXPECT_EQ(View.treeview1->currentIndex(), root);
  EXPECT_EQ(View.panelTreesizeTop->text().toStdString(), Root);

  // The root's subfolders, largest share first, on 40-pixel rows.
  EXPECT_EQ(ChartColumn(kPath), (std::vector<std::string>{"big", "small", "empty"}));
  EXPECT_EQ(ChartColumn(kTotalSize), (std::vector<std::string>{"5,000,100", "2,000,000", "0"}));
  EXPECT_EQ(ChartColumn(kFullPath)[0], Root + "/big");
  // Maximum equals the largest listed total, big's 5,000,100.
  EXPECT_EQ(View.Chart.Maximum, 5000100);
  EXPECT_EQ(Arrow(), std::make_pair(kBar, true));
  EXPECT_EQ(View.lvDirectoryChart->rowHeight(0), 40);

  // Choosing another folder in the tree lists its subfolders.
  View.treeview1->setCurrentIndex(root.model()->index(0, 0, root));
  // Making "big" current refills the chart with its only subfolder and puts its path in the top
  // panel.
  EXPECT_EQ(ChartColumn(kPath), (std::vector<std::string>{"inner"}));
  EXPECT_EQ(View.panelTreesizeTop->text().toStdString(), Root + "/big");
  EXPECT_TRUE(UI.TakeMessages().empty());

  View.DirectoryAnalysis_Init();
  EXPECT_EQ(View.treeview1->model()->rowCount(), 0);
  EXPECT_EQ(View.lvDirectoryChart->model()->rowCount(), 0);
  // Init also empties the core's directory entries, not just the two views.
  EXPECT_EQ(Core.Tree.DirectoryEntries.Count(), 0);
}

TEST_F(TreeSizeViewTest, ColumnClicksAndUnchangedPassesKeepSortAndSelection) {
  View.DirectoryAnalysis_ProcessIncremental(true);
  QTableView* chart = View.lvDirectoryChart;

  ClickHeader(kPath);
  // A first click on the name column sorts ascending with the up arrow, and a second click
  // reverses it.
  EXPECT_EQ(ChartColumn(kPath), (std::vector<std::string>{"big", "empty", "small"}));
  EXPECT_EQ(Arrow(), std::make_pair(kPath, false));
  ClickHeader(kPath);
  EXPECT_EQ(ChartColumn(kPath), (std::vector<std::string>{"small", "empty", "big"}));
  EXPECT_EQ(Arrow(), std::make_pair(kPath, true));
  chart->selectRow(0);  // small

  // A pass over an unchanged tree does no work, tells the tree view nothing, and keeps the
  // chart's sort and selected row.
  View.ResetCounters();
  QAbstractItemModel* tree = View.treeview1->model();
  QSignalSpy reset(tree, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(tree, &QAbstractItemModel::rowsInserted);
  QSignalSpy layout(tree, &QAbstractItemModel::layoutChanged);
  View.DirectoryAnalysis_ProcessIncremental(false);
  const TTreeSizeCounters& work = View.Counters();
  // Every counter must stay at 0: no node created, captioned, placed or moved, and no child list
  // sorted.
  EXPECT_EQ(work.NodesCreated + work.CaptionsBuilt + work.NodesPlaced + work.NodesMoved +
                work.ChildListsSorted,
            0);
  EXPECT_EQ(reset.size() + inserted.size() + layout.size(), 0);
  EXPECT_EQ(ChartColumn(kPath), (std::vector<std::string>{"small", "empty", "big"}));
  EXPECT_EQ(Arrow(), std::make_pair(kPath, true));
  EXPECT_EQ(View.SelectedChartRowPath(true).toStdString(), Root + "/small");

  View.lvDirectoryChartDblClick();
  EXPECT_EQ(Opened, (std::vector<std::string>{Root + "/small"}));

  // Choosing a node again starts from "Bar".
  View.treeview1Change(true, View.SelectedNode());
  EXPECT_EQ(Arrow(), std::make_pair(kBar, true));

  // A cancelled scan stops further passes.
  Core.Control.CancelRequested = true;
  QSignalSpy done(&View, &TFormDirectoryAnalysisTreeSize::IncrementalPassDone);
  View.DirectoryAnalysis_ProcessIncremental(true);
  EXPECT_EQ(done.size(), 0);
  Core.Control.CancelRequested = false;
}

TEST_F(TreeSizeViewTest, LaterPassesInsertAndMoveNodesInPlace) {
  View.DirectoryAnalysis_ProcessIncremental(true);
  QAbstractItemModel* tree = View.treeview1->model();
  // A persistent index follows the row when its parent's children are reordered. The plain index
  // would keep pointing at row 1.
  const QPersistentModelIndex small = tree->index(1, 0, tree->index(0, 0));
  View.treeview1->setCurrentIndex(small);

  // A folder found late that outgrows its siblings, as a running scan records it.
  {
    // The entry is built under TreeLock, in the way a running scan records it: created, linked
    // under the root and queued as pending. Then 9 << 20 = 9,437,184 bytes are added to it and to
    // each ancestor.
    std::lock_guard lock(Core.Tree.TreeLock);
    TDirectoryEntry* root = Core.Tree.DirectoryEntries[0];
    TDirectoryEntry* late = Core.Tree.DirectoryEntries.Add("late");
    late->ParentIdx = root;
    root->ChildrenEntries.Add(late);
    Core.Tree.AppendPending(late);
    for (TDirectoryEntry* r = late; r; r = r->ParentIdx) r->TotalSize += 9 << 20;
    Core.Tree.RaiseModifiedCounts(late);
  }
  QSignalSpy inserted(tree, &QAbstractItemModel::rowsInserted);
  QSignalSpy layout(tree, &QAbstractItemModel::layoutChanged);
  View.DirectoryAnalysis_ProcessIncremental(false);
  // The late folder brings one row insertion, and its move to the top brings one layout change.
  EXPECT_EQ(inserted.size(), 1);
  EXPECT_EQ(layout.size(), 1);
  const QModelIndex root = tree->index(0, 0);
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"9.0 MB late", "4.8 MB big", "1.9 MB small",
                                                       "0.0 MB empty"}));
  // 7,001,100 + 9,437,184 = 16,438,284 bytes ≈ 15.68 MB, shown as 15.7 MB.
  EXPECT_EQ(Captions({}), (std::vector<std::string>{"15.7 MB " + Root}));
  // The selected node follows its folder to its new row.
  EXPECT_EQ(small.row(), 2);
  EXPECT_EQ(View.treeview1->currentIndex(), QModelIndex(small));
  EXPECT_EQ(View.SelectedNodePath(false).toStdString(), Root + "/small");
}

}  // namespace
}  // namespace tarnfox
