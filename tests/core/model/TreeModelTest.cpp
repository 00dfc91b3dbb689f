#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/support/UserInterface.h"
#include "support/TreeBuilder.h"

namespace tarnfox {
namespace {

// A root with the given children sizes, built directly in a registry.
class TreeFixture : public ::testing::Test {
 protected:
  TDiskTreeMapEntry* Add(TDiskTreeMapEntry* parent, const char* name, int64_t size,
                         TEntryType type = EntryType_File) {
    return testing::AddTestEntry(Tree, parent, name, size, type);
  }
  std::vector<std::string> ChildNames(const TDiskTreeMapEntry* e) {
    std::vector<std::string> names;
    for (const TDiskTreeMapEntry* c : e->ChildrenEntries) names.push_back(c->Name());
    return names;
  }
  TTreeModel Tree;
  TRecordingUserInterface UI;
};

TEST_F(TreeFixture, ChildrenSortBySizeThenNameDescendingIgnoringCase) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 0, EntryType_Root);
  Add(root, "alpha", 5);
  Add(root, "Beta", 5);
  Add(root, "small", 1);
  Add(root, "big", 9);
  root->SortDiskTreeMapChildren();  // not modified: nothing moves
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"alpha", "Beta", "small", "big"}));
  root->Modified = true;
  root->SortDiskTreeMapChildren();
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"big", "Beta", "alpha", "small"}));
}

TEST_F(TreeFixture, MiddleChildAndByteSums) {
  struct Case {
    std::vector<int64_t> sizes;
    int32_t from, to, expected;
  };
  const Case cases[] = {
      {{10, 1, 1}, 0, 2, 1},  // the first child alone reaches half: the next position
      {{1, 1, 10}, 0, 2, 2},
      {{7}, 0, 0, 1},         // a run of one
      {{4, 4, 4, 4}, 1, 3, 2},
  };
  for (const Case& c : cases) {
    TTreeModel tree;
    TDiskTreeMapEntry* root = tree.TreeMapEntries.Add();
    for (int64_t size : c.sizes) {
      TDiskTreeMapEntry* e = tree.TreeMapEntries.Add();
      e->SizeTotal = size;
      root->ChildrenEntries.Add(e);
    }
    EXPECT_EQ(root->FindMiddleChildrenIdxBasedOnSize(c.from, c.to, UI), c.expected);
  }
  TDiskTreeMapEntry* root = Add(nullptr, "r", 0, EntryType_Root);
  for (int i = 0; i < 4; ++i) Add(root, "f", 1);
  EXPECT_EQ(root->FindMiddleChildrenIdxBasedOnSize(3, 2, UI), -1);
  EXPECT_EQ(UI.TakeMessages(),
            std::vector<std::string>{"undefined value in FindMiddleChildrenIdxBasedOnSize"});
  EXPECT_EQ(root->GetChildrenBytesSize(2, 1), 0);
  EXPECT_EQ(root->GetChildrenBytesSize(1, 3), 3);
}

TEST_F(TreeFixture, PathsUseTheTreeSeparatorWithoutDoubling) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 0, EntryType_Root);
  TDiskTreeMapEntry* etc = Add(root, "etc", 0, EntryType_Directory);
  TDiskTreeMapEntry* file = Add(etc, "a b ü.txt", 1);
  EXPECT_EQ(Tree.GetNodeFullPath(file, UI), "/etc/a b ü.txt");
  EXPECT_EQ(Tree.GetNodeFullPath(root, UI), "/");
  EXPECT_EQ(Tree.GetNodeFullPath(nullptr, UI), "");

  TTreeModel windows;
  windows.PathSeparator = '\\';
  TDiskTreeMapEntry* c = windows.TreeMapEntries.Add();
  windows.TreeMapEntries.SetName(c, "C:");
  TDiskTreeMapEntry* w = windows.TreeMapEntries.Add();
  windows.TreeMapEntries.SetName(w, "Windows");
  w->ParentNodeIdx = c;
  TDiskTreeMapEntry* a = windows.TreeMapEntries.Add();
  windows.TreeMapEntries.SetName(a, "a.txt");
  a->ParentNodeIdx = w;
  EXPECT_EQ(windows.GetNodeFullPath(a, UI), "C:\\Windows\\a.txt");
  EXPECT_TRUE(UI.TakeMessages().empty());

  TDirectoryEntries records;
  TDirectoryEntry* drive = records.Add("C:");
  EXPECT_EQ(drive->CalcPath('\\'), "C:\\");
  EXPECT_EQ(records.Add("D:\\Data")->CalcPath('\\'), "D:\\Data");
  TDirectoryEntry* slash = records.Add("/");
  TDirectoryEntry* usr = records.Add("usr");
  usr->ParentIdx = slash;
  EXPECT_EQ(usr->CalcPath(), "/usr");
  EXPECT_EQ(records.AddFilesPseudoEntry(usr)->CalcPath(), "/usr/[files]");
  EXPECT_FALSE(records.Add("[files]")->IsFilesPseudoEntry());  // a real folder of that name
}

// Records refer to each other and to their names by numbers inside their registry: a move of
// the registry (a comparison side handed over) must keep every link, name and list readable,
// and a name outside the entries' shared area is copied, not referred to.
TEST(FolderRecordsTest, LinksNamesAndListsSurviveAMoveOfTheRegistry) {
  TTreeModel tree;
  TDiskTreeMapEntry* entry = tree.TreeMapEntries.Add();
  tree.TreeMapEntries.SetName(entry, "shared");
  TDirectoryEntries& records = tree.DirectoryEntries;
  TDirectoryEntry* top = records.AddSharingName(entry->Name());
  std::string elsewhere = "copied";
  TDirectoryEntry* copied = records.AddSharingName(elsewhere.c_str());
  elsewhere = "changed";
  copied->ParentIdx = top;
  top->ChildrenEntries.Add(copied);
  std::vector<TDirectoryEntry*> subs;
  for (int i = 0; i < 40; ++i) {
    TDirectoryEntry* sub = records.Add("sub" + std::to_string(i));
    sub->ParentIdx = copied;
    sub->TotalSize = i;
    copied->ChildrenEntries.Add(sub);
    subs.push_back(sub);
  }
  copied->ChildrenEntries.ShrinkToFit();
  TDirectoryEntry* files = records.AddFilesPseudoEntry(copied);

  TDirectoryEntries moved(std::move(records));
  ASSERT_EQ(moved.Count(), 43);
  EXPECT_EQ(moved[0]->FolderName(), std::string("shared"));
  EXPECT_EQ(moved[1]->FolderName(), std::string("copied"));
  EXPECT_EQ(files->CalcPath(), "shared/copied/[files]");
  EXPECT_EQ(files->Level(), 2);
  EXPECT_EQ(files->Idx(), 43);
  ASSERT_EQ(copied->ChildrenEntries.Count(), 40u);
  EXPECT_EQ(copied->ChildrenEntries[39], subs[39]);
  EXPECT_EQ(subs[7]->ParentIdx->ParentIdx, top);
  copied->ChildrenEntries.Add(moved.Add("late"));  // a finished list grows in the new owner
  EXPECT_EQ(copied->ChildrenEntries[40]->FolderName(), std::string("late"));

  // The registry left behind is empty and usable.
  EXPECT_EQ(records.Count(), 0);
  TDirectoryEntry* fresh = records.Add("fresh");
  TDirectoryEntry* child = records.Add("child");
  child->ParentIdx = fresh;
  fresh->ChildrenEntries.Add(child);
  EXPECT_EQ(fresh->ChildrenEntries[0]->CalcPath(), "fresh/child");
}

TEST_F(TreeFixture, IncreaseSizeOfParentsChangesAncestorsOnly) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 150, EntryType_Root);
  TDiskTreeMapEntry* dir = Add(root, "d", 150, EntryType_Directory);
  dir->SetSizeRoot(150);
  root->SetSizeRoot(0);
  TDiskTreeMapEntry* file = Add(dir, "f", 100);
  Add(dir, "g", 50);
  file->SizeTotal = 0;  // the caller sets the entry's own size first
  file->IncreaseSizeOfParents(-100);
  EXPECT_EQ(dir->SizeTotal, 50);
  EXPECT_EQ(dir->SizeRoot(), 50);
  EXPECT_EQ(root->SizeTotal, 50);
  EXPECT_EQ(root->SizeRoot(), 0);
  EXPECT_TRUE(dir->Modified && root->Modified);
  EXPECT_EQ(ChildNames(dir), (std::vector<std::string>{"g", "f"}));  // re-sorted at once
  EXPECT_EQ(file->SizeRoot(), 0);  // a file's own bytes are its size
}

TEST_F(TreeFixture, HitTestsIncludeTheEdges) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 10, EntryType_Root);
  root->BoxInfo() = new TBoxInfo();
  root->BoxInfo()->AbsRect = {10, 20, 110, 70};
  root->BoxInfo()->PixelsW = 100;
  root->BoxInfo()->PixelsH = 50;
  root->BigW() = 100;
  root->BigH() = 50;
  TDiskTreeMapEntry* child = Add(root, "c", 10);
  child->BoxInfo() = new TBoxInfo();
  child->BoxInfo()->AbsRect = {15, 40, 35, 60};
  child->BoxInfo()->PixelsW = 20;
  child->BoxInfo()->PixelsH = 20;
  EXPECT_TRUE(root->IsPointInRectangle(110, 70));
  EXPECT_FALSE(root->IsPointInRectangle(110.5f, 70));
  EXPECT_EQ(root->GetInnermostRectangleAt(35, 60), child);
  EXPECT_EQ(root->GetInnermostRectangleAt(50, 30), root);
  EXPECT_EQ(root->GetInnermostRectangleAt(5, 5), nullptr);
}

TEST_F(TreeFixture, HitTestsUseThePixelBoxNotTheLayoutArea) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 10, EntryType_Root);
  root->BoxInfo() = new TBoxInfo();
  root->BoxInfo()->AbsRect = {10, 20, 110, 70};
  root->BoxInfo()->PixelsW = 100;
  root->BoxInfo()->PixelsH = 50;
  root->BigW() = 4096;  // the layout's own units, far larger than the box on the canvas
  root->BigH() = 2048;
  const struct {
    float X, Y;
    bool Inside;
  } cases[] = {
      {10, 20, true}, {110, 70, true}, {60, 45, true},   {111, 45, false}, {60, 71, false},
      {9, 45, false}, {60, 19, false}, {500, 45, false}, {60, 500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    EXPECT_EQ(root->IsPointInRectangle(c.X, c.Y), c.Inside);
    EXPECT_EQ(root->GetInnermostRectangleAt(c.X, c.Y) == root, c.Inside);
  }
}

TEST_F(TreeFixture, FreeSubtreeEmptiesTheSlotsOfEveryDescendant) {
  Tree.ResetEntries();
  TDiskTreeMapEntry* root = Tree.Root();
  TDiskTreeMapEntry* dir = Add(root, "d", 0, EntryType_Directory);
  Add(Add(dir, "sub", 0, EntryType_Directory), "deep", 1);
  TDiskTreeMapEntry* keep = Add(root, "keep", 1);
  const int32_t count = Tree.TreeMapEntries.Count();
  root->ChildrenEntries.Remove(dir);
  dir->FreeSubtree(Tree.TreeMapEntries);
  EXPECT_EQ(Tree.TreeMapEntries.Count(), count);  // positions stay stable
  int live = 0;
  for (int32_t i = 0; i < Tree.TreeMapEntries.Count(); ++i) live += Tree.TreeMapEntries[i] != nullptr;
  EXPECT_EQ(live, 3);  // root, free space, keep
  EXPECT_EQ(ChildNames(root), std::vector<std::string>{"keep"});
  EXPECT_EQ(Tree.TreeMapEntries[1]->Name(), std::string("Free Space"));
  (void)keep;
}

// Children lists live in blocks that are recycled as lists grow and shrink, and names of
// different entries may share storage: neither may leak into another entry.
TEST_F(TreeFixture, ChildListsAndSharedNamesStayApartThroughGrowthShrinkAndRemoval) {
  Tree.ResetEntries();
  Tree.TreeMapEntries.ShareRepeatedNames(true);
  TDiskTreeMapEntry* root = Tree.Root();
  TDiskTreeMapEntry* a = Add(root, "a", 0, EntryType_Directory);
  TDiskTreeMapEntry* b = Add(root, "b", 0, EntryType_Directory);
  std::vector<std::string> expectA, expectB;
  for (int i = 0; i < 300; ++i) {
    // Interleaved growth: both lists move through the block sizes at once. Names repeat, and a
    // long name follows a short one that a repeat may have left in the recent-names table.
    const std::string nameA = i % 3 ? "same" : "a" + std::to_string(i);
    const std::string nameB = i % 7 ? std::string(200 + i, 'x') : "same";
    Add(a, nameA.c_str(), 1);
    Add(b, nameB.c_str(), 1);
    expectA.push_back(nameA);
    expectB.push_back(nameB);
    if (i == 150) a->ChildrenEntries.ShrinkToFit();  // a finished list that grows again
  }
  b->ChildrenEntries.ShrinkToFit();
  EXPECT_EQ(ChildNames(a), expectA);
  EXPECT_EQ(ChildNames(b), expectB);

  // Removing from one list and clearing another leaves the rest as they were; a cleared list's
  // block is reused by the next one that grows.
  ASSERT_TRUE(a->ChildrenEntries.Remove(a->ChildrenEntries[0]));
  expectA.erase(expectA.begin());
  a->ChildrenEntries.Delete(10);
  expectA.erase(expectA.begin() + 10);
  b->ChildrenEntries.Clear();
  TDiskTreeMapEntry* c = Add(root, "c", 0, EntryType_Directory);
  for (int i = 0; i < 40; ++i) Add(c, "c", 1);
  EXPECT_EQ(ChildNames(a), expectA);
  EXPECT_TRUE(b->ChildrenEntries.Empty());
  EXPECT_EQ(c->ChildrenEntries.Count(), 40u);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b", "c"}));

  // A folder that becomes a file has no children; parents are read back through the links.
  a->SetFileType(EntryType_File);
  EXPECT_TRUE(a->ChildrenEntries.Empty());
  EXPECT_EQ(c->ChildrenEntries[39]->ParentNodeIdx, c);
  EXPECT_EQ(c->ChildrenEntries[39]->ParentNodeIdx->ParentNodeIdx, root);
}

}  // namespace
}  // namespace tarnfox
