/*
 * Checks how TTreemapLayout places a tree: the size pass that gives every entry a rectangle as
 * fractions of its parent (PercX/Y/W/H) and a level, the pixel pass that turns these into boxes,
 * placement on demand of folders drawn too small, the free-space entry, resets and the test-tree
 * button. The fixture owns the tree model and a recording user interface, and the layout is built
 * on both. Tests build entries by hand, set the pixel area, run DiskTreeMap_CalculateGraph or a
 * single pass, then read back geometry, child order and the messages reported. Sizes are set
 * directly, so a parent's total equals its children's sum only where a test makes it so.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/UserInterface.h"
#include "core/treemap/TreemapLayout.h"
#include "support/TreeBuilder.h"

namespace tarnfox {
namespace {

// int64_t, so products such as 400 * MB are computed in 64 bits.
constexpr int64_t MB = 1 << 20;

struct TFrac {
  float X, Y, W, H;
};

class TreemapLayout : public ::testing::Test {
 protected:
  // The root gets a box of its own and a total chosen by the caller, not its children's sum.
  TDiskTreeMapEntry* MakeRoot(int64_t size = 0) {
    TDiskTreeMapEntry* root = Tree.TreeMapEntries.Add();
    root->SetFolderType(EntryType_Root);
    Tree.TreeMapEntries.SetName(root, "/");
    root->BoxInfo() = new TBoxInfo();
    root->SizeTotal = size;
    return root;
  }
  TDiskTreeMapEntry* Add(TDiskTreeMapEntry* parent, const char* name, int64_t size,
                         TEntryType type = EntryType_File) {
    return testing::AddTestEntry(Tree, parent, name, size, type);
  }
  // A root whose children have the given sizes (in this order) and a total of their sum.
  TDiskTreeMapEntry* Flat(const std::vector<int64_t>& sizes) {
    // Summed here, so a negative size in the list lowers the root's total.
    int64_t total = 0;
    for (int64_t s : sizes) total += s;
    TDiskTreeMapEntry* root = MakeRoot(total);
    for (size_t i = 0; i < sizes.size(); ++i) Add(root, ("c" + std::to_string(i)).c_str(), sizes[i]);
    return root;
  }
  void Area(int32_t w, int32_t h) {
    Layout.W = w;
    Layout.H = h;
  }
  static void ExpectFrac(const TDiskTreeMapEntry* e, TFrac f, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(e->PercX(), f.X, 1e-5);
    EXPECT_NEAR(e->PercY(), f.Y, 1e-5);
    EXPECT_NEAR(e->PercW(), f.W, 1e-5);
    EXPECT_NEAR(e->PercH(), f.H, 1e-5);
  }

  // Layout is built from references to these two, and members are initialised in declaration
  // order, so both must stay declared above it.
  TTreeModel Tree;
  TRecordingUserInterface UI;
  TTreemapLayout Layout{Tree, UI};
};

TEST_F(TreemapLayout, SizePassWorkedExamples) {
  struct Case {
    const char* name;
    int32_t w, h;
    std::vector<int64_t> sizes;
    bool squarify;
    std::vector<TFrac> expected;
  };
  // Five equal children at 300 × 200 each need a fifth of the area: squarified, the first two form
  // a column 0.4 wide of 120 × 100 halves, and the other three fill the 180 × 200 rest as a strip
  // a third high above two halves; as strips, the first two are full-height columns 0.2 wide. At
  // 400 × 200, 60 % takes 0.6 of the width, and 25 and 15 split the rest 25/40 = 0.625 and 0.375
  // of its height.
  const std::vector<Case> cases = {
      {"five equal, squarify", 300, 200, {10 * MB, 10 * MB, 10 * MB, 10 * MB, 10 * MB}, true,
       {{0, 0, 0.4f, 0.5f}, {0, 0.5f, 0.4f, 0.5f}, {0.4f, 0, 0.6f, 1 / 3.f},
        {0.4f, 1 / 3.f, 0.3f, 2 / 3.f}, {0.7f, 1 / 3.f, 0.3f, 2 / 3.f}}},
      {"five equal, strips", 300, 200, {10 * MB, 10 * MB, 10 * MB, 10 * MB, 10 * MB}, false,
       {{0, 0, 0.2f, 1}, {0.2f, 0, 0.2f, 1}, {0.4f, 0, 0.6f, 1 / 3.f},
        {0.4f, 1 / 3.f, 0.3f, 2 / 3.f}, {0.7f, 1 / 3.f, 0.3f, 2 / 3.f}}},
      {"60/25/15, squarify", 400, 200, {60 * MB, 25 * MB, 15 * MB}, true,
       {{0, 0, 0.6f, 1}, {0.6f, 0, 0.4f, 0.625f}, {0.6f, 0.625f, 0.4f, 0.375f}}},
      {"60/25/15, strips", 400, 200, {60 * MB, 25 * MB, 15 * MB}, false,
       {{0, 0, 0.6f, 1}, {0.6f, 0, 0.4f, 0.625f}, {0.6f, 0.625f, 0.4f, 0.375f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree.TreeMapEntries.Clear();
    TDiskTreeMapEntry* root = Flat(c.sizes);
    Area(c.w, c.h);
    Layout.SquarifyBoxes = c.squarify;
    Layout.DiskTreeMap_CalculateGraph(true);
    // The root's rectangle has the area's aspect and the byte count as its area.
    EXPECT_NEAR(root->BigW() / root->BigH(), static_cast<float>(c.w) / c.h, 1e-4);
    EXPECT_NEAR(static_cast<double>(root->BigW()) * root->BigH(), root->SizeTotal, root->SizeTotal * 1e-5);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const TDiskTreeMapEntry* child = root->ChildrenEntries[static_cast<uint32_t>(i)];
      ExpectFrac(child, c.expected[i], "child " + std::to_string(i));
      EXPECT_EQ(child->Level, 1);
    }
    EXPECT_EQ(Layout.SplitDepth, 0);
    // Consistent sizes must give no messages.
    EXPECT_TRUE(UI.TakeMessages().empty());
  }
}

TEST_F(TreemapLayout, PartialChildrenFillTheirShareAnchoredTopLeft) {
  struct Case {
    int32_t w, h;
    TFrac expected;
  };
  // A folder of 100 MB whose only file holds 50 MB: a square where it fits, else the full
  // height with the width the area needs.
  const Case cases[] = {{200, 200, {0, 0, 0.70710678f, 0.70710678f}}, {400, 100, {0, 0, 0.5f, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    Tree.TreeMapEntries.Clear();
    TDiskTreeMapEntry* root = MakeRoot(100 * MB);
    TDiskTreeMapEntry* folder = Add(root, "f", 100 * MB, EntryType_Directory);
    TDiskTreeMapEntry* file = Add(folder, "x", 50 * MB);
    // Marked modified so the test can see the pass clear the flag on each entry it places.
    folder->Modified = file->Modified = true;
    Area(c.w, c.h);
    Layout.DiskTreeMap_CalculateGraph(true);
    ExpectFrac(folder, {0, 0, 1, 1}, "folder");
    ExpectFrac(file, c.expected, "file");
    EXPECT_EQ(folder->Level, 1);
    EXPECT_EQ(file->Level, 2);
    EXPECT_EQ(root->Level, 0);
    EXPECT_FALSE(folder->Modified);
    EXPECT_FALSE(file->Modified);
  }
}

// A further name of a hard-linked file shows its bytes but its folder does not count them:
// the children share the folder's box and never reach past it.
TEST_F(TreemapLayout, FurtherNamesOfAHardLinkStayInsideTheirFolder) {
  TDiskTreeMapEntry* root = MakeRoot(100 * MB);
  TDiskTreeMapEntry* folder = Add(root, "f", 100 * MB, EntryType_Directory);
  Add(folder, "first", 100 * MB);
  Add(folder, "again", 100 * MB)->HardLinkRepeat = true;
  Area(400, 200);
  Layout.DiskTreeMap_CalculateGraph(true);
  for (const TDiskTreeMapEntry* file : folder->ChildrenEntries) {
    SCOPED_TRACE(file->Name());
    // Each name gets about half the folder's area, and the edge checks allow for float rounding.
    EXPECT_GT(file->PercW() * file->PercH(), 0.49f);
    EXPECT_LE(file->PercX() + file->PercW(), 1.00001f);
    EXPECT_LE(file->PercY() + file->PercH(), 1.00001f);
  }
  EXPECT_TRUE(UI.TakeMessages().empty());
}

TEST_F(TreemapLayout, ZeroByteEntryGetsZeroGeometryAndItsSubtreeIsNotVisited) {
  TDiskTreeMapEntry* root = MakeRoot(10 * MB);
  Add(root, "big", 10 * MB);
  TDiskTreeMapEntry* empty = Add(root, "empty", 0, EntryType_Directory);
  TDiskTreeMapEntry* below = Add(empty, "below", 0);
  // Stale values planted so the test can tell that the pass zeroed them and replaced the box.
  empty->BigX() = empty->BigY() = empty->BigW() = empty->BigH() = 9;
  empty->BoxInfo() = new TBoxInfo();
  empty->BoxInfo()->PixelsW = 50;
  // The child's stale width and Modified flag must survive, which shows the pass never entered the
  // zero-byte folder.
  below->BigW() = 7;
  below->Modified = true;
  Area(100, 100);
  // CalculateLayout runs without a size pass, so the root's byte-sized rectangle is set by hand:
  // 3238² = 10,484,644, close to the 10,485,760 bytes of 10 MB.
  root->BigW() = root->BigH() = 3238;
  Layout.DiskTreeMap_CalculateLayout();

  EXPECT_EQ(empty->BigX(), 0);
  EXPECT_EQ(empty->BigW(), 0);
  EXPECT_EQ(empty->BigH(), 0);
  ASSERT_NE(empty->BoxInfo(), nullptr);
  EXPECT_EQ(empty->BoxInfo()->PixelsW, 0);  // a fresh, empty box
  EXPECT_EQ(below->BigW(), 7);
  EXPECT_TRUE(below->Modified);
  // The pass leaves its timing text in DebugTreemapTiming.
  EXPECT_NE(Layout.DebugTreemapTiming.find(" ms"), std::string::npos);
}

// A relayout sorts every modified children list (largest first, equal sizes by name
// descending), those below a folder without bytes too, which the size pass does not place.
TEST_F(TreemapLayout, RelayoutSortsModifiedChildrenEverywhere) {
  TDiskTreeMapEntry* root = MakeRoot(6 * MB);
  TDiskTreeMapEntry* folder = Add(root, "f", 6 * MB, EntryType_Directory);
  // Added as a, b, c with 1, 3 and 2 MB; largest first gives bca.
  for (auto [name, size] : {std::pair{"a", 1 * MB}, std::pair{"b", 3 * MB}, std::pair{"c", 2 * MB}})
    Add(folder, name, size);
  TDiskTreeMapEntry* empty = Add(root, "empty", 0, EntryType_Directory);
  TDiskTreeMapEntry* inner = Add(empty, "inner", 0, EntryType_Directory);
  // Both hold 0 bytes, so the names decide and descending order gives yx.
  Add(inner, "x", 0);
  Add(inner, "y", 0);
  root->Modified = folder->Modified = inner->Modified = true;
  Area(200, 100);
  Layout.DiskTreeMap_CalculateGraph(true);
  auto names = [](const TDiskTreeMapEntry* e) {
    std::string out;
    for (const TDiskTreeMapEntry* child : e->ChildrenEntries) out += child->Name();
    return out;
  };
  EXPECT_EQ(names(root), "fempty");
  EXPECT_EQ(names(folder), "bca");
  EXPECT_EQ(names(inner), "yx");
}

// What the treemap knows of every entry's placement: rectangle, level and children's order.
struct TPlacement {
  float X, Y, W, H;
  int16_t Level;
  std::string Children;
  // The default == compares the floats exactly, so placing on demand must compute the same values
  // as the whole pass.
  bool operator==(const TPlacement&) const = default;
};

// A relayout places a folder's children only once the folder is drawn or zoomed to; they
// must then come out as a size pass over the whole tree would place them.
class TreemapPlacedOnDemand : public TreemapLayout {
 protected:
  // A folder of 500 KB that is drawn (about 30 × 30 pixels) too small to show the folder
  // inside it, next to folders large enough to show theirs. Children are added out of order.
  void SetUp() override {
    // File adds each size to every ancestor, so big totals 1200 MB and small 500 KB: small's share
    // is 500 of 1,229,300 KB, about 813 of the 2,000,000 pixels.
    Root = MakeRoot();
    TDiskTreeMapEntry* big = Folder(Root, "big");
    TDiskTreeMapEntry* a = Folder(big, "a");
    for (auto [name, size] : {std::pair{"a1", 100 * MB}, std::pair{"a2", 400 * MB}, std::pair{"a3", 300 * MB}})
      File(a, name, size);
    TDiskTreeMapEntry* b = Folder(big, "b");
    File(b, "b1", 50 * MB);
    File(b, "b2", 200 * MB);
    File(big, "bigfile", 150 * MB);
    TDiskTreeMapEntry* small = Folder(Root, "small");
    TDiskTreeMapEntry* deep = Folder(small, "deep");
    File(deep, "leaf1", 100 * 1024);
    Leaf = File(deep, "leaf2", 200 * 1024);
    File(deep, "leaf3", 150 * 1024);
    File(small, "smallfile", 50 * 1024);
    Area(2000, 1000);
  }
  TDiskTreeMapEntry* Folder(TDiskTreeMapEntry* parent, const char* name) {
    // Folders start at 0 bytes and modified, so a pass sorts the children added out of order.
    TDiskTreeMapEntry* e = Add(parent, name, 0, EntryType_Directory);
    e->Modified = true;
    return e;
  }
  TDiskTreeMapEntry* File(TDiskTreeMapEntry* parent, const char* name, int64_t size) {
    TDiskTreeMapEntry* e = Add(parent, name, size);
    // Walks ParentNodeIdx up to the root so every folder total stays the sum of its files.
    for (TDiskTreeMapEntry* a = parent; a; a = a->ParentNodeIdx) a->SizeTotal += size;
    return e;
  }
  // Snapshot in entry-index order; child names joined with blanks make any change of order
  // visible.
  std::vector<TPlacement> Placements() const {
    std::vector<TPlacement> out;
    for (int32_t i = 0; i < Tree.TreeMapEntries.Count(); ++i) {
      const TDiskTreeMapEntry* e = Tree.TreeMapEntries[i];
      TPlacement p{e->BigX(), e->BigY(), e->BigW(), e->BigH(), e->Level, {}};
      for (const TDiskTreeMapEntry* c : e->ChildrenEntries) p.Children += std::string(c->Name()) + " ";
      out.push_back(p);
    }
    return out;
  }
  void PlaceEverythingOnDemand() {
    for (int32_t i = 0; i < Tree.TreeMapEntries.Count(); ++i) Layout.PlacePathTo(Tree.TreeMapEntries[i]);
  }
  // Every frame of the zoom animation to `target`, and the box it draws on arrival.
  std::string ZoomTo(TDiskTreeMapEntry* target) {
    Layout.DiskTreeMap_ZoomToNode(target);
    std::string out;
    // At most kZoomAnimationMaxSteps frames, each recorded as the viewport's history line, ending
    // when a tick reports no more.
    for (int i = 0; i < kZoomAnimationMaxSteps; ++i) {
      const bool more = Layout.DiskTreeMap_ZoomToFileTick();
      out += FormatHistoryLine(Layout.Viewport()) + "\n";
      if (!more) break;
    }
    // Only a target that ends with a box adds its position.
    if (target->BoxInfo())
      out += " box " + std::to_string(target->BoxInfo()->AbsRect.Left) + "," +
             std::to_string(target->BoxInfo()->AbsRect.Top);
    return out;
  }

  TDiskTreeMapEntry* Root = nullptr;
  TDiskTreeMapEntry* Leaf = nullptr;
};

TEST_F(TreemapPlacedOnDemand, MatchesTheWholeSizePassBeforeAndAfterSizesChange) {
  Layout.DiskTreeMap_CalculateGraph(true);
  EXPECT_EQ(Leaf->Level, 0) << "a folder too small to show its children leaves them unplaced";
  // Sorting puts big first under the root and a first under big; a must already have a box after
  // the first pass.
  ASSERT_NE(Tree.TreeMapEntries[0]->ChildrenEntries[0]->ChildrenEntries[0]->BoxInfo(), nullptr);

  for (const char* step : {"new tree", "a file grew by 1 MB"}) {
    SCOPED_TRACE(step);
    PlaceEverythingOnDemand();
    const std::vector<TPlacement> onDemand = Placements();
    Layout.DiskTreeMap_CalculateLayout();
    EXPECT_EQ(onDemand, Placements());
    // Root 0, small 1, deep 2, leaf 3.
    EXPECT_EQ(Leaf->Level, 3);

    // The second round grows the leaf and every ancestor by 1 MB and recalculates before placing
    // on demand again.
    Leaf->SizeTotal += MB;
    Leaf->IncreaseSizeOfParents(MB);
    Layout.DiskTreeMap_CalculateGraph(false);
  }
}

TEST_F(TreemapPlacedOnDemand, ZoomAnimationIntoAnUnplacedFolderArrivesAsAfterTheWholeSizePass) {
  Layout.DiskTreeMap_CalculateGraph(true);
  const std::string onDemand = ZoomTo(Leaf);
  // Here the whole tree is placed by full passes, and the same zoom must give the same frames and
  // box.
  Layout.DiskTreeMap_CalculateGraph(true);
  Layout.DiskTreeMap_CalculateLayout();
  EXPECT_EQ(onDemand, ZoomTo(Leaf));
  EXPECT_NE(onDemand.find(" box "), std::string::npos) << onDemand;
}

TEST_F(TreemapLayout, ThinChildKeepsOldGeometryAndTheNextUsesTheSameRectangle) {
  // Unsorted on purpose: the tiny child sits between two large ones.
  TDiskTreeMapEntry* root = Flat({1000000, 1, 1000000});
  TDiskTreeMapEntry* tiny = root->ChildrenEntries[1];
  TDiskTreeMapEntry* last = root->ChildrenEntries[2];
  // Stale geometry and level planted beforehand; they must survive, as a child this thin is
  // skipped.
  tiny->BigX() = tiny->BigY() = tiny->BigW() = tiny->BigH() = 7;
  tiny->Level = 42;
  Layout.SquarifyBoxes = false;
  Area(100, 100);
  Layout.DiskTreeMap_CalculateGraph(true);

  EXPECT_EQ(tiny->BigX(), 7);
  EXPECT_EQ(tiny->BigW(), 7);
  EXPECT_EQ(tiny->Level, 42);
  // The last child is measured against the remaining bytes that still include the tiny one.
  ExpectFrac(last, {0, 1000000.f / 2000001, 1000000.f / 1000001, 1000001.f / 2000001}, "last");
  EXPECT_TRUE(UI.TakeMessages().empty());
}

TEST_F(TreemapLayout, InconsistentSizesGiveTheirMessages) {
  struct Case {
    const char* name;
    int32_t w, h;
    std::vector<int64_t> sizes;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      // The first child takes all remaining bytes while another with bytes follows.
      {"remaining zero", 100, 100, {10 * MB, 5 * MB, -5 * MB}, {"parent_size_REMAINING=0"}},
      // The first child overshoots the total: the rest meets a negative remainder, in a wide
      // or in a tall rectangle.
      {"negative, wide", 100, 100, {10 * MB, MB, -5 * MB, MB},
       {"parent_size_REMAINING=0", "parent_size_REMAINING=0", "parent_size_REMAINING=0"}},
      {"negative, tall", 200, 100, {10 * MB, MB, -5 * MB, MB},
       {"parent_size_REMAINING = 0", "parent_size_REMAINING = 0", "parent_size_REMAINING = 0"}},
  };
  Layout.SquarifyBoxes = false;
  // Flat sums the sizes, so a negative size makes the total smaller than the first child; the two
  // message spellings tell the wide branch from the tall one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree.TreeMapEntries.Clear();
    TDiskTreeMapEntry* root = Flat(c.sizes);
    Area(c.w, c.h);
    Layout.DiskTreeMap_CalculateGraph(true);
    EXPECT_EQ(UI.TakeMessages(), c.messages);
    EXPECT_EQ(root->ChildrenEntries[1]->BigW(), 0);  // left unplaced
    EXPECT_EQ(Layout.SplitDepth, 0);
  }
}

TEST_F(TreemapLayout, PixelPassInsetsGapsAndTruncation) {
  TDiskTreeMapEntry* root = Flat({10 * MB, 10 * MB, 10 * MB, 10 * MB, 10 * MB});
  int scrollbars = 0;
  std::vector<TDiskTreeMapEntry*> redrawn;
  // The hooks count scroll-bar updates and record redraws, which must ask for no highlight and for
  // acquiring.
  Layout.UpdateScrollbars = [&] { ++scrollbars; };
  Layout.UpdateGraphFor = [&](TDiskTreeMapEntry* e, bool highlight, bool acquire) {
    EXPECT_FALSE(highlight);
    EXPECT_TRUE(acquire);
    redrawn.push_back(e);
  };
  Area(300, 200);
  Layout.DiskTreeMap_CalculateGraph(true);

  const TBoxInfo& rb = *root->BoxInfo();
  // At 300 × 200 the root's inner box starts 5 pixels from the left and 20 from the top and is 290
  // × 175, leaving 5 on the right and bottom.
  EXPECT_EQ(rb.BoxPixelsX, 5);
  EXPECT_EQ(rb.BoxPixelsY, 20);
  EXPECT_EQ(rb.BoxPixelsW, 290);
  EXPECT_EQ(rb.BoxPixelsH, 175);
  struct Box {
    int32_t left, top, right, bottom;
  };
  // left = 5 + x·290, top = 20 + y·175, size (w·290 − 1) × (h·175 − 1), all truncated.
  const Box expected[] = {{0, 0, 300, 200},  {5, 20, 120, 106},  {5, 107, 120, 193},
                          {121, 20, 294, 77}, {121, 78, 207, 193}, {208, 78, 294, 193}};
  // Child 0 at (0, 0, 0.4, 0.5): left 5, top 20, width 0.4 × 290 − 1 = 115, so right 120; height
  // 0.5 × 175 − 1 = 86.5, truncated to 86, so bottom 106.
  const TDiskTreeMapEntry* entries[] = {root,
                                        root->ChildrenEntries[0],
                                        root->ChildrenEntries[1],
                                        root->ChildrenEntries[2],
                                        root->ChildrenEntries[3],
                                        root->ChildrenEntries[4]};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(entries[i]->BoxInfo(), nullptr);
    const TAbsRect& r = entries[i]->BoxInfo()->AbsRect;
    EXPECT_EQ(r.Left, expected[i].left);
    EXPECT_EQ(r.Top, expected[i].top);
    EXPECT_EQ(r.Right, expected[i].right);
    EXPECT_EQ(r.Bottom, expected[i].bottom);
  }
  // Only the root's pass ends with the scroll bars and a redraw.
  EXPECT_EQ(scrollbars, 1);
  EXPECT_EQ(redrawn, std::vector<TDiskTreeMapEntry*>{root});
}

TEST_F(TreemapLayout, BoxesExistFromFivePixelsAndSmallerOnesHideTheirSubtree) {
  TDiskTreeMapEntry* root = MakeRoot(100 * MB);
  TDiskTreeMapEntry* folder = Add(root, "f", 100 * MB, EntryType_Directory);
  TDiskTreeMapEntry* file = Add(folder, "x", 100 * MB);
  Area(400, 400);
  Layout.DiskTreeMap_CalculateGraph(true);
  ASSERT_NE(file->BoxInfo(), nullptr);
  const TAbsRect before = file->BoxInfo()->AbsRect;

  // The folder fills the root: its box is the canvas − 10 − 1 wide and − 25 − 1 high.
  struct Case {
    float canvasW, canvasH;
    bool folderBox, fileBox;
  };
  // At 15.9 × 31 the folder's box would be 4.9 × 5, under five pixels, so it gets none and the
  // file is skipped; at 16 × 31 it is 5 × 5, so the file is visited and, with no room inside,
  // loses its box.
  const Case cases[] = {
      {15.9f, 31, false, true},  // the file is not visited and keeps the box it had
      {16, 30.9f, false, true},
      {16, 31, true, false},  // visited: the folder's inner box is negative
      {400, 400, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.canvasW << "x" << c.canvasH);
    // Only the root's canvas changes and only the pixel pass reruns, so the size-pass fractions
    // stay fixed.
    root->BoxInfo()->PixelsW = c.canvasW;
    root->BoxInfo()->PixelsH = c.canvasH;
    Layout.DiskTreeMap_CalculatePixels(root, true);
    EXPECT_EQ(folder->BoxInfo() != nullptr, c.folderBox);
    ASSERT_EQ(file->BoxInfo() != nullptr, c.fileBox);
    if (c.fileBox) {
      EXPECT_EQ(file->BoxInfo()->AbsRect.Left, before.Left);
      EXPECT_EQ(file->BoxInfo()->AbsRect.Bottom, before.Bottom);
    }
  }
  EXPECT_EQ(folder->BoxInfo()->PixelsW, 400 - 11);
}

TEST_F(TreemapLayout, FreeSpaceFollowsTheOptionAndKeepsTheSumsRight) {
  constexpr int64_t kFree = 5000;
  struct Case {
    bool mountPoint, checked;
    int64_t rootSize;
    uint32_t rootChildren;
  };
  // The free-space entry always exists as entry 1 under the root, but it is a child and counted in
  // the root's size only for a mount point with the option checked.
  const Case cases[] = {{true, true, kFree, 1}, {true, false, 0, 0}, {false, true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mountPoint << c.checked);
    EXPECT_EQ(Layout.edTreemapDirectoryChange(c.mountPoint), c.mountPoint);
    Layout.IncludeFreeSpace = c.checked;
    Layout.DiskTreeMap_Reset("/media/usb", kFree);
    TDiskTreeMapEntry* root = Tree.Root();
    ASSERT_EQ(Tree.TreeMapEntries.Count(), 2);
    ASSERT_EQ(Layout.FreeSpaceNode, Tree.TreeMapEntries[1]);
    EXPECT_STREQ(Layout.FreeSpaceNode->Name(), "Free Space");
    EXPECT_EQ(Layout.FreeSpaceNode->EntryType, EntryType_File);
    EXPECT_EQ(Layout.FreeSpaceNode->SizeTotal, kFree);
    EXPECT_EQ(Layout.FreeSpaceNode->ParentNodeIdx, root);
    EXPECT_EQ(root->SizeTotal, c.rootSize);
    EXPECT_EQ(root->SizeRoot(), c.rootSize);
    EXPECT_EQ(root->ChildrenEntries.Count(), c.rootChildren);
  }
  // Without a free-space figure the entry holds 0 bytes.
  Layout.DiskTreeMap_Reset("/", std::nullopt);
  EXPECT_EQ(Layout.FreeSpaceNode->SizeTotal, 0);
}

TEST_F(TreemapLayout, IncludeFreeSpaceToggleAddsAndRemovesItOnce) {
  Area(200, 100);
  Layout.edTreemapDirectoryChange(true);
  Layout.IncludeFreeSpace = false;
  Layout.DiskTreeMap_Reset("/", 5000);
  TDiskTreeMapEntry* root = Tree.Root();
  // What a scan would add.
  Add(root, "home", 3000, EntryType_Directory);
  root->SizeTotal += 3000;
  std::vector<std::string> calls;
  Layout.BeforeUpdateNow = [&] { calls.push_back("before"); };
  Layout.UpdateGraphFor = [&](TDiskTreeMapEntry*, bool, bool) { calls.push_back("graph"); };
  Layout.AfterUpdateNow = [&] { calls.push_back("after"); };

  // Checking adds the 5000 free bytes, sorts the root's children and lays out again between the
  // before and after hooks, redrawing twice.
  Layout.cbIncludeFreeSpaceClick(true);
  EXPECT_EQ(root->SizeTotal, 8000);
  ASSERT_EQ(root->ChildrenEntries.Count(), 2u);
  EXPECT_EQ(root->ChildrenEntries[0], Layout.FreeSpaceNode);  // sorted: the larger first
  EXPECT_GT(Layout.FreeSpaceNode->BigW(), 0);                   // laid out by UpdateNow
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "graph", "graph", "after"}));

  Layout.cbIncludeFreeSpaceClick(true);  // already there: not counted twice
  EXPECT_EQ(root->SizeTotal, 8000);
  EXPECT_EQ(root->ChildrenEntries.Count(), 2u);

  for (int i = 0; i < 2; ++i) {  // the second uncheck finds nothing to remove
    Layout.cbIncludeFreeSpaceClick(false);
    EXPECT_EQ(root->SizeTotal, 3000);
    // SizeRoot drops back to 0 once the free space is removed.
    EXPECT_EQ(root->SizeRoot(), 0);
    EXPECT_EQ(root->ChildrenEntries.Count(), 1u);
  }
  EXPECT_TRUE(UI.TakeMessages().empty());
}

TEST_F(TreemapLayout, ResetForgetsTheViewStateOfTheOldTree) {
  Area(200, 100);
  Layout.DiskTreeMap_Reset("/a", 1);
  Layout.Selection.HoverNode = Layout.Selection.SelectedFolder = Tree.Root();
  Layout.Selection.CurrentItemPath = "/a";
  // The pushed zoom state belongs to /a and is dropped by the reset, while the directory history
  // keeps each opened path in order.
  Layout.DiskTreemap_PushState();
  Layout.DiskTreeMap_Reset("/b", 1);
  EXPECT_EQ(Layout.Selection.HoverNode, nullptr);
  EXPECT_EQ(Layout.Selection.SelectedFolder, nullptr);
  EXPECT_EQ(Layout.Selection.CurrentItemPath, "");
  EXPECT_TRUE(Layout.ZoomHistory.GetLines().empty());
  EXPECT_EQ(Layout.DirectoryHistory.GetLines(), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(TreemapLayout, TestTreeHasOneChildPerMemoLineIn32BitMegabytes) {
  Area(300, 100);
  // An empty path builds no tree.
  Layout.bTestDiskTreeMapClick("", kDefaultTestTreeLines);
  EXPECT_EQ(Tree.TreeMapEntries.Count(), 0);

  Layout.bTestDiskTreeMapClick("/", {"1", "abc", "3", "2047", "2048", "-1", ""});
  TDiskTreeMapEntry* root = Tree.Root();
  ASSERT_NE(root, nullptr);
  // Each line is a size in MB held in 32 bits: 1, 3 and 2047 convert, abc and the empty line give
  // 1 MB, −1 gives −1 MB, and 2048 × 2^20 = 2^31 does not fit, coming out as INT32_MIN; the root's
  // total is their sum.
  const std::vector<int64_t> sizes = {MB, MB, 3 * MB, 2047 * MB, INT32_MIN, -MB, MB};
  ASSERT_EQ(root->ChildrenEntries.Count(), sizes.size());
  int64_t total = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(root->ChildrenEntries[static_cast<uint32_t>(i)]->SizeTotal, sizes[i]) << i;
    total += sizes[i];
  }
  EXPECT_EQ(root->SizeTotal, total);
  EXPECT_EQ(Layout.FreeSpaceNode, nullptr);

  // With the default lines the tree is laid out for the 300-pixel area, and the children tile all
  // of it.
  Layout.bTestDiskTreeMapClick("/", kDefaultTestTreeLines);
  root = Tree.Root();
  EXPECT_EQ(root->BoxInfo()->PixelsW, 300);
  EXPECT_EQ(Layout.ViewRight, 300);
  float areas = 0;
  for (const TDiskTreeMapEntry* c : root->ChildrenEntries) {
    EXPECT_NE(c->BoxInfo(), nullptr);
    EXPECT_EQ(c->Level, 1);
    areas += c->PercW() * c->PercH();
  }
  EXPECT_NEAR(areas, 1, 1e-5);
}

}  // namespace
}  // namespace tarnfox
