#include "core/stats/TreeSize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/UserInterface.h"

namespace tarnfox {
namespace {

// A folder tree grown by hand the way the scanner grows it: records queued parent first,
// sizes and ModifiedCount raised along the ancestors for each file added.
class TreeSizeTreeTest : public ::testing::Test {
 protected:
  TDirectoryEntry* AddFolder(const char* name, TDirectoryEntry* parent) {
    TDirectoryEntry* e = Model.DirectoryEntries.Add(name);
    e->ParentIdx = parent;
    if (parent) parent->ChildrenEntries.Add(e);
    Model.AppendPending(e);
    return e;
  }
  void AddFile(TDirectoryEntry* folder, int64_t size) {
    for (TDirectoryEntry* r = folder; r; r = r->ParentIdx) {
      ++r->ModifiedCount;
      r->TotalSize += size;
    }
  }
  // One pass as the view runs it.
  void Pass() {
    TDirectoryEntry* root = Model.DirectoryEntries[0];
    Tree.SortDirectoryAnalysisData(Model, root);
    Tree.CreatePendingNodes(Model);
    Tree.CheckNodeMoveUp_Recursive(Model, root);
  }
  std::vector<std::string> Captions(const TDirectoryEntry* folder) {
    std::vector<std::string> out;
    for (const TTreeSizeNode* n : Tree.NodeOf(folder)->Children) out.push_back(n->Caption);
    return out;
  }
  std::vector<std::string> Order(const TDirectoryEntry* folder) {
    std::vector<std::string> out;
    const auto& children = Tree.NodeOf(folder)->Children;
    for (size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(children[i]->Row, static_cast<int32_t>(i));
      out.push_back(children[i]->Entry->FolderName());
    }
    return out;
  }

  TTreeModel Model;
  TRecordingUserInterface UI;
  // Every character counts 10 pixels, so sizes pad to five characters.
  TTreeSizeTree Tree{UI, [](const std::string& text) { return static_cast<int>(text.size()) * 10; }};
};

TEST_F(TreeSizeTreeTest, GrowingSiblingsMoveForwardAndEqualOnesKeepTheirPlace) {
  TDirectoryEntry* root = AddFolder("/data", nullptr);
  TDirectoryEntry* a = AddFolder("a", root);
  TDirectoryEntry* b = AddFolder("b", root);
  TDirectoryEntry* c = AddFolder("c", root);
  AddFile(a, 1 << 20);
  AddFile(b, 3 << 20);
  AddFile(c, 1 << 20);
  Pass();
  ASSERT_EQ(Tree.RootNode()->Entry, root);
  EXPECT_EQ(Tree.RootNode()->Caption, "  5.0 MB /data");
  EXPECT_EQ(Order(root), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Captions(root)[0], "  3.0 MB b");

  // A later folder bigger than all, and "c" catching up with "b" (equal: stays behind it).
  TDirectoryEntry* d = AddFolder("d", root);
  TDirectoryEntry* deep = AddFolder("deep", d);
  AddFile(deep, 5 << 20);
  AddFile(c, 2 << 20);
  Pass();
  EXPECT_EQ(Order(root), (std::vector<std::string>{"d", "b", "c", "a"}));
  EXPECT_EQ(Captions(d), (std::vector<std::string>{"  5.0 MB deep"}));
  EXPECT_EQ(Tree.RootNode()->Caption, " 12.0 MB /data");

  // Nothing added: the pass looks at the root record only.
  Tree.Counters = {};
  Pass();
  EXPECT_EQ(Tree.Counters.NodesCreated + Tree.Counters.CaptionsBuilt + Tree.Counters.NodesPlaced +
                Tree.Counters.NodesMoved + Tree.Counters.ChildListsSorted,
            0);

  // A file under one branch re-places only that branch and its ancestors.
  AddFile(a, 10 << 20);
  Pass();
  EXPECT_EQ(Order(root), (std::vector<std::string>{"a", "d", "b", "c"}));
  EXPECT_EQ(Tree.Counters.NodesPlaced, 2);  // the root and "a"
  EXPECT_EQ(Tree.Counters.NodesMoved, 1);
  EXPECT_TRUE(UI.TakeMessages().empty());
}

TEST_F(TreeSizeTreeTest, NewNodesAreReportedParentsFirstAndInconsistenciesAreShown) {
  TDirectoryEntry* root = AddFolder("/r", nullptr);
  TDirectoryEntry* x = AddFolder("x", root);
  AddFolder("y", x);
  const std::vector<TTreeSizeNode*> grown = Tree.CreatePendingNodes(Model);
  EXPECT_EQ(grown, (std::vector<TTreeSizeNode*>{&Tree.Top(), Tree.NodeOf(root),
                                                Tree.NodeOf(x)}));
  Tree.ShowAllChildren();

  // Only parents that got nodes beyond the ones already shown are reported.
  AddFolder("z", root);
  EXPECT_EQ(Tree.CreatePendingNodes(Model),
            (std::vector<TTreeSizeNode*>{Tree.NodeOf(root)}));

  Model.AppendPending(x);  // queued twice
  TDirectoryEntry* orphan = Model.DirectoryEntries.Add("orphan");
  orphan->ParentIdx = Model.DirectoryEntries.Add("never-queued");
  Model.AppendPending(orphan);
  EXPECT_TRUE(Tree.CreatePendingNodes(Model).empty());
  EXPECT_EQ(UI.TakeMessages(), (std::vector<std::string>{"x14", "x13"}));
  EXPECT_EQ(Tree.NodeOf(orphan), nullptr);
  EXPECT_EQ(Tree.NodeCount(), 4);
}

TEST(TreeSizeChartTest, SortsByKeyThenNameAndFollowsTheClickRule) {
  TDirectoryEntries records;
  TDirectoryEntry* parent = records.Add("p");
  parent->TotalSize = 400;
  const auto add = [&](const char* name, int64_t size, int32_t files) {
    TDirectoryEntry* e = records.Add(name);
    e->ParentIdx = parent;
    e->TotalSize = size;
    e->TotalFiles = files;
    parent->ChildrenEntries.Add(e);
  };
  add("beta", 100, 1);
  add("Alpha", 100, 5);
  add("gamma", 200, 1);
  add("delta", 0, 1);

  TTreeSizeChart chart;
  chart.Fill(parent);
  EXPECT_EQ(chart.Maximum, 200);
  const auto names = [&] {
    std::vector<std::string> out;
    for (const TDirectoryEntry* e : chart.Rows) out.push_back(e->FolderName());
    return out;
  };
  chart.SortOrDefault();  // "Bar": share of the parent, largest first, ties by name
  EXPECT_EQ(chart.SortState.Column, TFolderColumn::Bar);
  EXPECT_EQ(names(), (std::vector<std::string>{"gamma", "Alpha", "beta", "delta"}));
  chart.ColumnClick(TFolderColumn::Bar);  // inverted, the name fallback with it
  EXPECT_EQ(names(), (std::vector<std::string>{"delta", "beta", "Alpha", "gamma"}));
  chart.ColumnClick(TFolderColumn::TotalFiles);
  EXPECT_FALSE(chart.SortState.Inverse);
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "beta", "delta", "gamma"}));
  chart.ColumnClick(TFolderColumn::Path);
  chart.ColumnClick(TFolderColumn::Path);
  EXPECT_TRUE(chart.SortState.Inverse);
  EXPECT_EQ(names(), (std::vector<std::string>{"gamma", "delta", "beta", "Alpha"}));

  EXPECT_EQ(TreeSizeBarLength(478, 100, 200), 239);
  EXPECT_EQ(TreeSizeBarLength(478, 0, 200), 0);
  EXPECT_EQ(TreeSizeBarLength(478, 0, 0), 0);
  EXPECT_EQ(TreeSizeBarLength(478, int64_t{1} << 50, int64_t{1} << 51), 239);  // no overflow
}

}  // namespace
}  // namespace tarnfox
