// Layout of the treemap in two passes. The size pass gives every entry a rectangle inside its
// parent in area space (units are square roots of bytes, so a rectangle's area is its byte
// count); it runs when sizes change, for the root's children, and again for any folder's
// children once the folder is first drawn or zoomed to, so that a relayout costs what is
// visible rather than the whole tree. The pixel pass turns those relative rectangles into
// pixel boxes on the canvas, whose size is the current zoom; it runs on every zoom, resize
// and history step. The widget code draws; this class owns the layout and view state.
//
// Threads: main thread only. Every public operation takes TreeLock of the tree (re-entrant)
// unless it says otherwise; hooks are called with TreeLock held.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/treemap/TreemapView.h"

namespace tarnfox {

class IUserInterface;

// The run of children one size-pass call fills, in the parent's area space.
struct TLayoutRange {
  float X = 0, Y = 0, W = 0, H = 0;
  int32_t FromIdx = 0, ToIdx = 0;
  int64_t Size = 0;  // bytes of the run
};

// Pixel boxes are created from this size on (both sides); smaller ones are freed.
inline constexpr float kMinBoxPixels = 5;
// Inner box insets: room for the folder header at the top.
inline constexpr float kBoxInsetLeft = 5, kBoxInsetTop = 20, kBoxInsetRight = 5,
                       kBoxInsetBottom = 5;

// The memo of the debug test tree starts with these lines.
inline const std::vector<std::string> kDefaultTestTreeLines = {"1", "1", "1"};

class TTreemapLayout {
 public:
  TTreemapLayout(TTreeModel& tree, IUserInterface& ui) : Tree(tree), UI(ui) {}
  TTreemapLayout(const TTreemapLayout&) = delete;
  TTreemapLayout& operator=(const TTreemapLayout&) = delete;

  // ---- Options (take effect at the next relayout) ----
  bool SquarifyBoxes = true;  // split runs whose next box would be too elongated
  double SquareFactor = 1.0;  // largest accepted long side / short side of such a box
  bool IncludeFreeSpace = true;         // "Include Free Space" checked
  bool FreeSpaceOptionVisible = false;  // "Include Free Space" offered (a mount point)

  // ---- Layout state ----
  int32_t SplitDepth = 0;   // open half-run calls
  int32_t LayoutLevel = 1;  // depth written into Level
  int32_t W = 0, H = 0;     // drawing area in pixels
  // The visible window on the canvas, canvas pixels. The canvas size is the root's box.
  float ViewLeft = 0, ViewTop = 0, ViewRight = 0, ViewBottom = 0;
  TDiskTreeMapEntry* FreeSpaceNode = nullptr;
  double LayoutSeconds = 0;         // duration of the last size pass
  std::string DebugTreemapTiming;   // the same, as shown on the debug panel

  // ---- Navigation state ----
  TTreemapSelection Selection;
  TZoomHistory ZoomHistory;
  TDirectoryHistory DirectoryHistory;
  bool ZoomAtMouse = false, ZoomAtCurrentNode = false, DriftToCentre = false;
  TPointF MousePoint;     // last wheel position, drawing-area pixels
  int32_t ZoomStep = 0;   // zoom-in ticks of the running animation

  // ---- Hooks set by the widget code ----
  std::function<void()> UpdateScrollbars;  // after the pixel pass of the root
  // Redraws an entry's subtree; after the pixel pass of the root and in UpdateNow.
  std::function<void(TDiskTreeMapEntry* entry, bool highlight, bool acquire)> UpdateGraphFor;
  std::function<void()> BeforeUpdateNow;  // tree size view: incremental update
  std::function<void()> AfterUpdateNow;   // statistics filters and volume overview

  // ---- Layout ----

  // Full relayout: re-sorts modified entries, sizes the root's area rectangle to the drawing
  // area's aspect, runs the size pass and then the pixel pass (which redraws). `resetView`
  // returns to zoom 1. Does nothing for an empty tree or a drawing area without area.
  // The size pass places the root's children only; every other entry's children are placed
  // (and sorted) when the pixel pass first gives that entry a box, or by PlacePathTo.
  void DiskTreeMap_CalculateGraph(bool resetView);
  // The size pass over the whole tree from the root, timed into LayoutSeconds.
  // REQUIRES: TreeLock.
  void DiskTreeMap_CalculateLayout();
  // Places what is still pending on the way from the root down to `entry`'s children, so
  // that their rectangles and order, the entry's own and its ancestors' are current.
  // REQUIRES: TreeLock.
  void PlacePathTo(TDiskTreeMapEntry* entry);
  // The size pass of one entry's children and their subtrees, sorting each modified
  // children list first. A zero range with SplitDepth 0 means the whole entry.
  // REQUIRES: TreeLock.
  void DiskTreeMap_LayoutChildren(TDiskTreeMapEntry* entry, TLayoutRange range);
  // The pixel pass from `entry` (which needs a box) down; takes TreeLock when `acquire`.
  // Boxes are created for children at least kMinBoxPixels on both sides and freed below
  // that, without visiting the freed child's subtree. On the root, it ends with the
  // UpdateScrollbars and UpdateGraphFor hooks.
  void DiskTreeMap_CalculatePixels(TDiskTreeMapEntry* entry, bool acquire);

  // ---- Tree lifecycle ----

  // Starts a new tree: empties it, creates the root and the free-space entry of `freeBytes`
  // (0 when unknown) and, when the free-space option is offered and checked, makes it the
  // root's only child. Clears the selection and the zoom history, records `directoryText`
  // in the folder history.
  void DiskTreeMap_Reset(const std::string& directoryText, std::optional<int64_t> freeBytes);
  // Frees every entry and forgets every pointer into the tree.
  void DiskTreemap_ClearArray();
  // The folder text changed: the free-space option is offered exactly for a mount point
  // (the root of a file system). Returns whether it is offered.
  bool edTreemapDirectoryChange(bool isMountPoint);
  // "Include Free Space" toggled: adds or removes the free-space entry below the root, then
  // UpdateNow. Ignored while the tree has fewer than two entries.
  void cbIncludeFreeSpaceClick(bool checked);
  // Relayout after a change of sizes, keeping zoom and window; refreshes the other views
  // through the hooks. Ignored for an empty tree.
  void UpdateNow();
  // Debug: replaces the tree with a root and one child per memo line of that many MiB (a
  // line that is no whole number counts as 1; the count is shifted in 32-bit arithmetic, so
  // 2048 and more wrap), lays it out and shows it at zoom 1. Nothing when the folder text is
  // empty.
  void bTestDiskTreeMapClick(const std::string& directoryText,
                             const std::vector<std::string>& memoLines);

  // ---- View ----

  // The window, canvas (root box) and drawing area as one value; the canvas is 0 × 0 while
  // the root has no box. Setting writes window and canvas back. REQUIRES: TreeLock.
  TTreemapViewport Viewport() const;
  void SetViewport(const TTreemapViewport& v);

  // Canvas := W·fx × H·fy around the fixed point chosen by ZoomAtMouse / ZoomAtCurrentNode /
  // DriftToCentre, clamp, pixel pass. Nothing for an empty tree or canvas.
  void DiskTreeMap_ZoomToFactors(float fx, float fy);
  // Maps a canvas rectangle onto the drawing area, clamp, pixel pass.
  void DiskTreeMap_ZoomToRect(const TRectF& r);
  // One zoom step in or out (see ZoomStepFactors).
  void bTreeMap_ZoomInOutClick(bool zoomIn);
  // One zoom step at MousePoint; nothing when it lies outside the drawing area. True when it
  // zoomed: the caller then (re)starts its 300 ms timer that ends in DiskTreemap_PushState.
  bool DiskTreeMap_WheelZoom(bool up);
  // Zoom 1 and pixel pass.
  void bTreeMap_ZoomResetClick();
  // Selects the entry and arms the zoom animation; the caller (re)starts its 100 ms timer.
  void DiskTreeMap_ZoomToNode(TDiskTreeMapEntry* entry);
  // One animation tick. True when the timer must run again.
  bool DiskTreeMap_ZoomToFileTick();
  // A new drawing-area size: scales the canvas and keeps the window's centre.
  void ResizeTreeMapToCurrentScreen(int32_t newW, int32_t newH);
  // Records the current state in the zoom history; false for an empty tree or no new line.
  bool DiskTreemap_PushState();
  // Back (records the current state first) or Forward; restores the line scaled to the
  // current drawing area. True when the view changed.
  bool bDiskTreeMapGo_Back_Forward_2_Click(bool back);

 private:
  void PlaceRoot(TDiskTreeMapEntry* root);
  void ResetView(TDiskTreeMapEntry* root);
  void ClampAndPaint(TTreemapViewport v);
  void CalculatePixelsLocked(TDiskTreeMapEntry* entry);
  // Sorts the modified children lists below `entry`, which the size pass does not enter.
  void SortSubtree(TDiskTreeMapEntry* entry);
  // The size pass of `entry`'s children alone; their own children become pending.
  void PlaceChildrenOf(TDiskTreeMapEntry* entry);
  void RecordLayoutTime(std::chrono::steady_clock::time_point start);

  bool PlaceOneLevel = false;  // the size pass marks children pending instead of entering them

  TTreeModel& Tree;
  IUserInterface& UI;
};

}  // namespace tarnfox
