#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/model/ScanJob.h"
#include "core/treemap/TreemapSearch.h"
#include "support/Fixture.h"
#include "support/TreeBuilder.h"

namespace tarnfox {
namespace {

using testing::AddTestEntry;

std::vector<std::string> Names(const std::vector<TDiskTreeMapEntry*>& entries) {
  std::vector<std::string> names;
  for (const TDiskTreeMapEntry* e : entries) names.emplace_back(e->Name());
  return names;
}

// The entries whose SearchResult mark is set, in registry order.
std::vector<std::string> Marked(const TTreeModel& tree) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < tree.TreeMapEntries.Count(); ++i)
    if (const TDiskTreeMapEntry* e = tree.TreeMapEntries[i]; e && e->SearchResult)
      names.emplace_back(e->Name());
  return names;
}

// /music (Rock/Live.mp3, Rock/studio.MP3, My Music/intro.mp3), /docs/notes "x".txt, free space.
class TreemapSearchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree.ResetEntries();
    TDiskTreeMapEntry* root = Tree.Root();
    Tree.TreeMapEntries.SetName(root, "/");
    TDiskTreeMapEntry* music = AddTestEntry(Tree, root, "music", 0, EntryType_Directory);
    TDiskTreeMapEntry* rock = AddTestEntry(Tree, music, "Rock", 0, EntryType_Directory);
    AddTestEntry(Tree, rock, "Live.mp3", 30);
    AddTestEntry(Tree, rock, "studio.MP3", 20);
    TDiskTreeMapEntry* mine = AddTestEntry(Tree, music, "My Music", 0, EntryType_Directory);
    AddTestEntry(Tree, mine, "intro.mp3", 10);
    TDiskTreeMapEntry* docs = AddTestEntry(Tree, root, "docs", 0, EntryType_Directory);
    AddTestEntry(Tree, docs, "notes \"x\".txt", 5);
  }

  TTreeModel Tree;
  TTreemapSearch Search;
};

TEST_F(TreemapSearchTree, WordsMatchTheLowerCasedPathAndName) {
  struct Case {
    const char* Text;
    std::vector<std::string> Expected;  // registry order
  };
  const Case cases[] = {
      {"mp3", {"Live.mp3", "studio.MP3", "intro.mp3"}},
      // A folder's name matches the folder and everything below it.
      {"rock", {"Rock", "Live.mp3", "studio.MP3"}},
      {"mp3 -live", {"studio.MP3", "intro.mp3"}},
      {"MUSIC -rock", {"music", "My Music", "intro.mp3"}},
      // Quoted words keep their blank; two quotes inside stand for one.
      {"\"my music\"", {"My Music", "intro.mp3"}},
      {"\"\"\"x\"\"\"", {"notes \"x\".txt"}},
      // Words may span components, and the blank between the path and the name.
      {"rock/studio", {"studio.MP3"}},
      {"/docs", {"docs", "notes \"x\".txt"}},
      {"mp3 live", {"Live.mp3"}},
      {"live.mp3 live", {"Live.mp3"}},
      {"txt notes", {"notes \"x\".txt"}},
      // The root "/" joins without a doubled separator.
      {"//", {}},
      {"nothing-like-this", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Search.Run(Tree, c.Text), static_cast<int32_t>(c.Expected.size()));
    EXPECT_EQ(Names(Search.Results(Tree)), c.Expected);
    EXPECT_EQ(Marked(Tree), c.Expected);
  }
}

TEST_F(TreemapSearchTree, FreeSpaceIsSearchedOnlyWhileDrawn) {
  EXPECT_EQ(Search.Run(Tree, "free space"), 0);
  Tree.Root()->ChildrenEntries.Add(Tree.TreeMapEntries[1]);
  EXPECT_EQ(Names(Search.Results(Tree)), std::vector<std::string>{});
  EXPECT_TRUE(Search.Rerun(Tree));
  EXPECT_EQ(Names(Search.Results(Tree)), std::vector<std::string>{"Free Space"});
}

TEST_F(TreemapSearchTree, RemovedEntriesLeaveOnRerunAndClearUnmarksEverything) {
  EXPECT_FALSE(Search.Rerun(Tree)) << "no search has run";
  ASSERT_EQ(Search.Run(Tree, "music"), 6);
  // A change removes the Rock folder with its two files.
  TDiskTreeMapEntry* music = Tree.TreeMapEntries[2];
  TDiskTreeMapEntry* rock = Tree.TreeMapEntries[3];
  ASSERT_STREQ(rock->Name(), "Rock");
  music->ChildrenEntries.Remove(rock);
  rock->FreeSubtree(Tree.TreeMapEntries);
  EXPECT_TRUE(Search.Rerun(Tree));
  EXPECT_EQ(Names(Search.Results(Tree)), (std::vector<std::string>{"music", "My Music", "intro.mp3"}));
  EXPECT_EQ(Search.Text(), "music");

  Search.Clear(Tree);
  EXPECT_FALSE(Search.Active());
  EXPECT_EQ(Search.Count(Tree), 0);
  EXPECT_EQ(Marked(Tree), std::vector<std::string>{});
}

TEST_F(TreemapSearchTree, ResultsOfAClearedTreeReadAsNone) {
  ASSERT_EQ(Search.Run(Tree, "mp3"), 3);
  Tree.ResetEntries();  // frees every entry the list pointed at
  EXPECT_TRUE(Search.Results(Tree).empty());
  Search.Sort(Tree, SearchColumn_Name, false);  // nothing to touch
  Search.Clear(Tree);
  EXPECT_TRUE(Search.Results(Tree).empty());
}

TEST_F(TreemapSearchTree, SortByNameSizeAndPath) {
  ASSERT_EQ(Search.Run(Tree, "mp3"), 3);
  struct Case {
    int32_t Column;
    bool Inverse;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {SearchColumn_Name, false, {"intro.mp3", "Live.mp3", "studio.MP3"}},
      {SearchColumn_Name, true, {"studio.MP3", "Live.mp3", "intro.mp3"}},
      {SearchColumn_Size, false, {"Live.mp3", "studio.MP3", "intro.mp3"}},
      {SearchColumn_Size, true, {"intro.mp3", "studio.MP3", "Live.mp3"}},
      {SearchColumn_Path, false, {"intro.mp3", "Live.mp3", "studio.MP3"}},  // "my music" < "rock"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Column * 2 + c.Inverse);
    Search.Sort(Tree, c.Column, c.Inverse);
    EXPECT_EQ(Names(Search.Results(Tree)), c.Expected);
  }
}

// A real scan, a search, a rescan with one more matching file and one fewer: the search run
// again on the new tree marks and lists exactly the new matches.
TEST(TreemapSearchScan, MarksAndResultsFollowARescan) {
  testing::TTempDir dir;
  dir.File("data/album/one.flac", 100);
  dir.File("data/album/two.flac", 200);
  dir.File("data/other/readme.txt", 10);
  TRecordingUserInterface ui;
  TTarnfoxCore core(TPlatform::Default(), ui, dir.Dir("settings") + "/", dir.Dir("temp") + "/");
  ASSERT_TRUE(RunScanJob(core, dir / "data", {}, 5).Started);
  TTreemapSearch search;
  ASSERT_EQ(search.Run(core.Tree, ".flac"), 2);  // no job runs: this thread owns the tree

  dir.File("data/other/three.FLAC", 300);
  ASSERT_EQ(::unlink((dir / "data/album/one.flac").c_str()), 0);
  ASSERT_TRUE(RunScanJob(core, dir / "data", {}, 5).Started);
  EXPECT_TRUE(search.Results(core.Tree).empty()) << "the old tree's entries are gone";
  EXPECT_EQ(Marked(core.Tree), std::vector<std::string>{});
  ASSERT_TRUE(search.Rerun(core.Tree));
  std::vector<std::string> found = Names(search.Results(core.Tree));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"three.FLAC", "two.flac"}));
  std::vector<std::string> marked = Marked(core.Tree);
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, found);
  for (const TDiskTreeMapEntry* e : search.Results(core.Tree))
    EXPECT_EQ(e->GetNodeFullPath().rfind(dir / "data/", 0), 0u) << e->GetNodeFullPath();
}

}  // namespace
}  // namespace tarnfox
