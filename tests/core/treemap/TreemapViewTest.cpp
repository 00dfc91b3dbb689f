/*
 * Tests the treemap's viewport arithmetic (clamping, zoom steps, zoom to a rectangle, resizing,
 * drag panning, scrollbars), the zoom and folder histories, and path lookup and selection on small
 * hand-built trees. Free functions are checked on viewports built by Viewport. The TreemapViewTree
 * fixture drives the same functions through a TTreemapLayout laid out at 1000 × 600. Its Add keeps
 * every ancestor's SizeTotal current, so the layout sees correct folder totals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/UserInterface.h"
#include "core/treemap/TreemapLayout.h"
#include "core/treemap/TreemapView.h"
#include "support/TreeBuilder.h"

namespace tarnfox {
namespace {

// The window spans left..left+w and top..top+h on a canvasW × canvasH canvas, and the window size
// is repeated in the last two fields; Viewport(100, 50, 2000, 1200) is a 1000 × 600 window from
// (100, 50) to (1100, 650).
TTreemapViewport Viewport(float left, float top, float canvasW, float canvasH, float w = 1000,
                          float h = 600) {
  return {left, top, left + w, top + h, canvasW, canvasH, w, h};
}

TEST(TreemapView, ClampKeepsTheWindowOnTheCanvas) {
  struct Case {
    const char* name;
    TTreemapViewport in, out;
    bool changed;
  };
  // "right and below" shifts a window reaching 2100 × 1300 back to 1000..2000 and 600..1200; a
  // canvas smaller than the window grows to the window's size instead of the window moving.
  const Case cases[] = {
      {"inside", Viewport(100, 50, 2000, 1200), Viewport(100, 50, 2000, 1200), false},
      {"left and above", Viewport(-30, -7, 2000, 1200), Viewport(0, 0, 2000, 1200), true},
      {"right and below", Viewport(1100, 700, 2000, 1200), Viewport(1000, 600, 2000, 1200), true},
      {"narrower canvas", Viewport(0, 10, 900, 1200), Viewport(0, 10, 1000, 1200), true},
      {"lower canvas", Viewport(5, 0, 2000, 500), Viewport(5, 0, 2000, 600), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTreemapViewport v = c.in;
    // The return value reports whether clamping moved the window or grew the canvas; an already
    // valid viewport returns false.
    EXPECT_EQ(DiskTreeMap_ClampView(v), c.changed);
    EXPECT_FLOAT_EQ(v.ViewLeft, c.out.ViewLeft);
    EXPECT_FLOAT_EQ(v.ViewTop, c.out.ViewTop);
    EXPECT_FLOAT_EQ(v.ViewRight, c.out.ViewRight);
    EXPECT_FLOAT_EQ(v.ViewBottom, c.out.ViewBottom);
    EXPECT_FLOAT_EQ(v.CanvasW, c.out.CanvasW);
    EXPECT_FLOAT_EQ(v.CanvasH, c.out.CanvasH);
  }
}

// Zoom in moves the axis whose zoom is lower, and zoom out moves the axis whose zoom is higher.
// The moved axis gets its canvas length over the window length shrunk or grown by 100, e.g. 600 /
// 500 = 1.2. The other axis keeps its present canvas-to-window ratio, 2000 / 1000 = 2. At equal
// zoom, both axes take the width-based value.
TEST(TreemapView, ZoomStepMovesTheLaggingAxisOnly) {
  struct Case {
    float canvasW, canvasH;
    bool zoomIn;
    float fx, fy;
  };
  // Window 1000 × 600; a step is 50 pixels per side.
  const Case cases[] = {
      {1000, 600, true, 1000.f / 900, 1000.f / 900},    // equal zoom: both
      {1000, 600, false, 1000.f / 1100, 1000.f / 1100},
      {2000, 600, true, 2, 600.f / 500},                // x ahead: zoom in moves y
      {2000, 600, false, 2000.f / 1100, 1},             // x ahead: zoom out moves x
      {1000, 1200, true, 1000.f / 900, 2},              // y ahead: zoom in moves x
      {1000, 1200, false, 1, 1200.f / 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.canvasW << "x" << c.canvasH << " in=" << c.zoomIn);
    // In the equal case y also gets 1000 / 900 rather than 600 / 500, so the two axes stay at the
    // same zoom.
    const TPointF f = ZoomStepFactors(Viewport(0, 0, c.canvasW, c.canvasH), c.zoomIn);
    EXPECT_FLOAT_EQ(f.X, c.fx);
    EXPECT_FLOAT_EQ(f.Y, c.fy);
  }
}

TEST(TreemapView, ZoomingKeepsTheFixedPointInPlace) {
  TTreemapViewport v = Viewport(0, 0, 1000, 600);
  const TPointF mouse{900, 100};
  for (int i = 0; i < 6; ++i) {
    const TPointF f = ZoomStepFactors(v, true);
    ASSERT_TRUE(ApplyZoomFactors(v, f.X, f.Y, mouse));
    EXPECT_FALSE(DiskTreeMap_ClampView(v));
    EXPECT_NEAR((v.ViewLeft + mouse.X) / v.CanvasW, 0.9, 1e-5);
    EXPECT_NEAR((v.ViewTop + mouse.Y) / v.CanvasH, 100.0 / 600, 1e-5);
    EXPECT_FLOAT_EQ(v.WindowW(), 1000);
  }
  // A canvas of zero width gives no ratio to scale from, so the zoom is refused.
  TTreemapViewport empty = Viewport(0, 0, 0, 600);
  EXPECT_FALSE(ApplyZoomFactors(empty, 2, 2, mouse));
}

TEST(TreemapView, ZoomToRectFillsTheDrawingArea) {
  TTreemapViewport v = Viewport(0, 0, 1000, 600);
  // A 500 × 300 rectangle is half the window on each axis, so the canvas doubles to 2000 × 1200.
  // Its corners map to 250 × 2 = 500 on the left and 450 × 2 = 900 at the bottom.
  ASSERT_TRUE(ApplyZoomToRect(v, {250, 150, 750, 450}));
  EXPECT_FLOAT_EQ(v.CanvasW, 2000);
  EXPECT_FLOAT_EQ(v.CanvasH, 1200);
  EXPECT_FLOAT_EQ(v.ViewLeft, 500);
  EXPECT_FLOAT_EQ(v.ViewBottom, 900);
  // A rectangle of zero width cannot be scaled to fill the window and is refused.
  EXPECT_FALSE(ApplyZoomToRect(v, {10, 10, 10, 20}));
}

TEST(TreemapView, ResizeKeepsTheWindowCentre) {
  TTreemapViewport v = Viewport(500, 300, 2000, 1200);
  // The window shrinks from 1000 × 600 to 500 × 300, so the canvas is scaled by the same 0.5 and
  // keeps zoom 2. The old centre (1000, 600) becomes (500, 300), and the returned 500 × 300 view
  // rectangle is centred on it.
  const TRectF r = ResizeViewport(v, 500, 300);
  EXPECT_FLOAT_EQ(v.CanvasW, 1000);
  EXPECT_FLOAT_EQ(v.CanvasH, 600);
  EXPECT_FLOAT_EQ(r.Left, 250);
  EXPECT_FLOAT_EQ(r.Top, 150);
  EXPECT_FLOAT_EQ(r.Right, 750);
  EXPECT_FLOAT_EQ(r.Bottom, 450);
}

TEST(TreemapView, DraggingPansAfterMoreThanTwoPixels) {
  TTreemapViewport v = Viewport(500, 300, 2000, 1200);
  TPointF start{100, 100};
  // A move of 2 pixels on each axis is below the threshold, so neither the view nor the start
  // point changes.
  EXPECT_FALSE(DragPan(v, start, 102, 98));
  EXPECT_FLOAT_EQ(v.ViewLeft, 500);
  // A 3-pixel move to the right pans the view 3 to the left. The start point moves to the mouse,
  // so the next drag is measured from there.
  EXPECT_TRUE(DragPan(v, start, 103, 100));
  EXPECT_FLOAT_EQ(v.ViewLeft, 497);
  EXPECT_FLOAT_EQ(start.X, 103);
}

TEST(TreemapView, ScrollbarsFollowTheWindow) {
  // Max 2000.5 rounds half to even, to 2000, while the position 123.9 is cut to 123. The small
  // change is page / 100 = 10, and the large change is page / 5 = 200.
  const TScrollbarState s = ScrollbarFor(2000.5f, 123.9f, 1000);
  EXPECT_EQ(s.Max, 2000);  // half to even
  EXPECT_EQ(s.PageSize, 1000);
  EXPECT_EQ(s.Position, 123);
  EXPECT_EQ(s.SmallChange, 10);
  EXPECT_EQ(s.LargeChange, 200);
  // With a 150-pixel page, 150 / 100 gives a small change of 1, and 150 / 5 gives a large change
  // of 30.
  const TScrollbarState tiny = ScrollbarFor(150, 0, 150);
  EXPECT_EQ(tiny.SmallChange, 1);
  EXPECT_EQ(tiny.LargeChange, 30);

  TTreemapViewport v = Viewport(0, 0, 2000, 1200);
  EXPECT_TRUE(ScrollbarMoved(v, true, 500, 2000, 1000));
  EXPECT_FLOAT_EQ(v.ViewLeft, 500);
  EXPECT_FLOAT_EQ(v.ViewRight, 1500);
  // Moving the vertical bar to 0 when the view already starts at 0 changes nothing, so it reports
  // false.
  EXPECT_FALSE(ScrollbarMoved(v, false, 0, 1200, 600));
}

// A history line is eight comma-separated numbers: canvas width and height, view left, top, right
// and bottom, then window width and height.
TEST(TreemapView, HistoryRecordsDistinctStatesAndScalesOnRestore) {
  TZoomHistory history;
  const std::string unzoomed = "1000,600,0,0,1000,600,1000,600";
  // The first push also records the unzoomed state given as the second argument, which is why two
  // lines follow one push.
  EXPECT_TRUE(history.Push("2000,1200,10,20,1010,620,1000,600", unzoomed));
  // A state equal to the current line is not recorded again.
  EXPECT_FALSE(history.Push("2000,1200,10,20,1010,620,1000,600", unzoomed));
  EXPECT_EQ(history.GetLines().size(), 2u);
  EXPECT_TRUE(history.Push("3000,1800,0,0,1000,600,1000,600", unzoomed));
  EXPECT_EQ(history.Back(), "2000,1200,10,20,1010,620,1000,600");
  EXPECT_TRUE(history.CanGoForward());
  // Pushing after Back drops the forward line "3000,…", so the list keeps three lines.
  EXPECT_TRUE(history.Push("4000,2400,0,0,1000,600,1000,600", unzoomed));
  EXPECT_EQ(history.GetLines(),
            (std::vector<std::string>{unzoomed, "2000,1200,10,20,1010,620,1000,600",
                                      "4000,2400,0,0,1000,600,1000,600"}));
  EXPECT_FALSE(history.Forward());
  EXPECT_EQ(history.Back(), "2000,1200,10,20,1010,620,1000,600");
  EXPECT_EQ(history.Back(), unzoomed);
  // Back from the first line yields nothing, which reads as false.
  EXPECT_FALSE(history.Back());

  TTreemapViewport v = Viewport(0, 0, 500, 300, 500, 300);
  // The line was recorded in a 1000 × 600 window and is restored into a 500 × 300 one, so every
  // number is scaled by 0.5. The values 10.5 and 310.5 print as 10 and 310.
  ASSERT_TRUE(RestoreHistoryLine("2000,1200,10,21,1010,621,1000,600", v));
  EXPECT_EQ(FormatHistoryLine(v), "1000,600,5,10,505,310,500,300");
  // Each of these is refused: an empty line, seven fields, a zero window height, nine fields, and
  // a field that is not a number.
  for (const char* bad : {"", "1,2,3,4,5,6,7", "1,2,3,4,5,6,0,600", "1,2,3,4,5,6,7,8,9", "a,2,3,4,5,6,7,8"})
    EXPECT_FALSE(RestoreHistoryLine(bad, v)) << bad;
}

TEST(TreemapView, DirectoryHistoryDropsForwardLinesAndRepeats) {
  TDirectoryHistory history;
  history.Add("/a");
  history.Add("/b");
  // A repeated folder is not added twice, so Back lands on "/a".
  history.Add("/b");
  EXPECT_EQ(history.Back(), "/a");
  // Adding after Back drops the forward "/b", and the selection moves to the new last line.
  history.Add("/c");
  EXPECT_EQ(history.GetLines(), (std::vector<std::string>{"/a", "/c"}));
  EXPECT_EQ(history.GetSelected(), 1);
}

class TreemapViewTree : public ::testing::Test {
 protected:
  // Walks from the parent up through ParentNodeIdx and adds size to each ancestor's SizeTotal, so
  // folder totals include the new entry.
  TDiskTreeMapEntry* Add(TDiskTreeMapEntry* parent, const char* name, int64_t size,
                         TEntryType type) {
    TDiskTreeMapEntry* e = testing::AddTestEntry(Tree, parent, name, size, type);
    for (TDiskTreeMapEntry* a = parent; a; a = a->ParentNodeIdx) a->SizeTotal += size;
    return e;
  }
  TTreeModel Tree;
  TRecordingUserInterface UI;
  TTreemapLayout Layout{Tree, UI};
};

TEST_F(TreemapViewTree, FindChildByPathMatchesWholeComponents) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 0, EntryType_Root);
  TDiskTreeMapEntry* home = Add(root, "home", 0, EntryType_Directory);
  TDiskTreeMapEntry* a = Add(home, "a", 0, EntryType_Directory);
  TDiskTreeMapEntry* ab = Add(home, "Ab", 0, EntryType_Directory);
  TDiskTreeMapEntry* x = Add(ab, "x", 1, EntryType_File);
  TDiskTreeMapEntry* file = Add(root, "f", 1, EntryType_File);
  Add(a, "y", 1, EntryType_File);
  struct Case {
    const char* path;
    TDiskTreeMapEntry* expected;
  };
  // Components match whole and regardless of case. "/home/a" finds "a", not "Ab". A trailing
  // separator is allowed. A path through a file fails, and "/" alone returns no entry.
  const Case cases[] = {
      {"/home/ab/x", x}, {"/HOME/AB/", ab}, {"/home", home},   {"/home/a", a},
      {"/home/c", nullptr}, {"/f/x", nullptr}, {"/f", file}, {"/", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(DiskTreeMap_FindChildByPath(c.path, root), c.expected) << c.path;
}

TEST_F(TreemapViewTree, SelectNodePairsFilesWithTheirFolder) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 0, EntryType_Root);
  TDiskTreeMapEntry* dir = Add(root, "d", 0, EntryType_Directory);
  TDiskTreeMapEntry* other = Add(root, "o", 0, EntryType_Directory);
  TDiskTreeMapEntry* file = Add(dir, "f", 1, EntryType_File);
  TTreemapSelection s;
  EXPECT_TRUE(DiskTreeMap_SelectNode(s, file));
  EXPECT_EQ(s.SelectedFolder, dir);
  EXPECT_TRUE(DiskTreeMap_SelectNode(s, dir));
  // Selecting the folder leaves the file selected because the file lies directly in that folder.
  // Selecting "o" drops the file.
  EXPECT_EQ(s.SelectedFile, file);  // lies directly in the folder: kept
  EXPECT_TRUE(DiskTreeMap_SelectNode(s, other));
  EXPECT_EQ(s.SelectedFile, nullptr);
  // Selecting nothing clears the folder as well and reports false.
  EXPECT_FALSE(DiskTreeMap_SelectNode(s, nullptr));
  EXPECT_EQ(s.SelectedFolder, nullptr);
}

TEST_F(TreemapViewTree, ZoomStepsAndHistoryThroughTheLayout) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 0, EntryType_Root);
  root->BoxInfo() = new TBoxInfo();
  Add(root, "a", 600000, EntryType_File);
  Add(root, "b", 400000, EntryType_File);
  Layout.W = 1000;
  Layout.H = 600;
  // The graph is laid out at the layout's W × H, which are set just before this call.
  Layout.DiskTreeMap_CalculateGraph(true);

  // Zooming out at zoom 1 changes nothing.
  Layout.bTreeMap_ZoomInOutClick(false);
  // The zoom-out click leaves the unzoomed history line unchanged.
  EXPECT_EQ(FormatHistoryLine(Layout.Viewport()), "1000,600,0,0,1000,600,1000,600");

  // One zoom-in step at zoom 1 gives a canvas of 1000 × 1000 / 900 ≈ 1111.1.
  Layout.bTreeMap_ZoomInOutClick(true);
  const TTreemapViewport zoomed = Layout.Viewport();
  EXPECT_NEAR(zoomed.CanvasW, 1000 * 1000 / 900.0, 1e-3);
  // Window point 500 was canvas point 500 before the step and maps to 500 × 1000 / 900 after it,
  // so the centre stays in place.
  EXPECT_NEAR(zoomed.ViewLeft + 500, 500 * 1000 / 900.0, 1e-3);  // the centre stays
  // The first push stores both the unzoomed and the zoomed line; pushing the same state again is
  // refused.
  EXPECT_TRUE(Layout.DiskTreemap_PushState());
  EXPECT_FALSE(Layout.DiskTreemap_PushState());

  Layout.bTreeMap_ZoomResetClick();
  // Going back first records the current zoom-1 state as a third line, then shows the zoomed line.
  EXPECT_TRUE(Layout.bDiskTreeMapGo_Back_Forward_2_Click(true));  // records zoom 1, goes back
  EXPECT_EQ(FormatHistoryLine(Layout.Viewport()), FormatHistoryLine(zoomed));
  EXPECT_EQ(Layout.ZoomHistory.GetLines().size(), 3u);

  // A state recorded at 1000 × 600 shown at 500 × 300: every number halves.
  Layout.ResizeTreeMapToCurrentScreen(500, 300);
  // The zoomed canvas was stored as "1111". Scaled to the 500 × 300 window it becomes 555.5, not
  // 555.56.
  EXPECT_FLOAT_EQ(Layout.Viewport().CanvasW, 1111 / 2.0f);  // the restored line was truncated
  // Forward reaches the zoom-1 line, which is scaled by 0.5 for the new window size.
  EXPECT_TRUE(Layout.bDiskTreeMapGo_Back_Forward_2_Click(false));
  EXPECT_EQ(FormatHistoryLine(Layout.Viewport()), "500,300,0,0,500,300,500,300");
}

TEST_F(TreemapViewTree, ZoomAnimationFramesTheTargetWithAMargin) {
  TDiskTreeMapEntry* root = Add(nullptr, "/", 0, EntryType_Root);
  root->BoxInfo() = new TBoxInfo();
  TDiskTreeMapEntry* big = Add(root, "big", 900000, EntryType_File);
  TDiskTreeMapEntry* small = Add(root, "small", 100000, EntryType_File);
  TDiskTreeMapEntry* tiny = Add(root, "tiny", 9, EntryType_File);
  Layout.W = 1000;
  Layout.H = 600;
  Layout.DiskTreeMap_CalculateGraph(true);

  // Zooming to a file selects it along with the folder that holds it.
  Layout.DiskTreeMap_ZoomToNode(small);
  EXPECT_EQ(Layout.Selection.SelectedFile, small);
  EXPECT_EQ(Layout.Selection.SelectedFolder, root);
  // ticks counts the ticks that returned true, plus one for the final tick that returned false.
  int ticks = 1;
  while (Layout.DiskTreeMap_ZoomToFileTick()) ++ticks;
  EXPECT_LT(ticks, kZoomAnimationMaxSteps);
  const TTreemapViewport v = Layout.Viewport();
  // The view must frame the target's rectangle with a 100-pixel margin on each side, cut at the
  // canvas edges. The tolerance is 0.2% of the canvas width.
  TRectF target = ZoomTargetRect(*small, *root, v);
  EXPECT_GT(v.ZoomX(), 1.5f);
  EXPECT_NEAR(v.ViewLeft, std::max(0.f, target.Left - 100), 0.002 * v.CanvasW);
  EXPECT_NEAR(v.ViewRight, std::min(v.CanvasW, target.Right + 100), 0.002 * v.CanvasW);
  EXPECT_EQ(Layout.ZoomHistory.GetLines().size(), 2u);  // zoom 1 and the arrival

  // The big entry lies mostly outside the window: the first tick backs out, uncounted.
  Layout.DiskTreeMap_ZoomToNode(big);
  int32_t step = 0;
  // This tick zooms out and leaves the step counter at 0, so backing out does not use up animation
  // steps.
  EXPECT_EQ(ZoomAnimationTick(step, big, root, Layout.Viewport()).Action, TZoomTickAction::ZoomOut);
  EXPECT_EQ(step, 0);

  Layout.DiskTreeMap_ZoomToNode(tiny);
  // tiny is 9 bytes out of about 1,000,009, so the very first tick gives up and reports the
  // message.
  EXPECT_FALSE(Layout.DiskTreeMap_ZoomToFileTick());
  EXPECT_EQ(UI.TakeMessages(),
            std::vector<std::string>{"Cannot zoom to this file because its size is too small"});
}

}  // namespace
}  // namespace tarnfox
