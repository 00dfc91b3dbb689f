// The arithmetic of looking at the treemap: the visible window on the zoomable canvas, zoom
// steps, the zoom animation, scroll bars, panning, the zoom and folder histories, selection
// and finding an entry by path. Everything here is plain values and functions, so the widget
// code only forwards events and redraws. Callers hold TreeLock when entries are involved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnfox {

class TDiskTreeMapEntry;

struct TPointF {
  float X = 0, Y = 0;
};

struct TRectF {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Float to integer toward zero, saturating at the int32 range (NaN gives 0): a canvas zoomed
// far enough exceeds what a plain cast may convert.
int32_t TruncToInt32(double value);

// The window onto the canvas (canvas pixels), the canvas size, and the drawing area (W × H)
// the window is shown in. The window is normally exactly as large as the drawing area.
struct TTreemapViewport {
  float ViewLeft = 0, ViewTop = 0, ViewRight = 0, ViewBottom = 0;
  float CanvasW = 0, CanvasH = 0;
  float W = 0, H = 0;

  float WindowW() const { return ViewRight - ViewLeft; }
  float WindowH() const { return ViewBottom - ViewTop; }
  float ZoomX() const { return CanvasW / WindowW(); }
  float ZoomY() const { return CanvasH / WindowH(); }
  // Zoom 1: the window is the whole canvas, both as large as the drawing area.
  void Reset() { *this = {0, 0, W, H, W, H, W, H}; }
};

// Keeps the window inside the canvas; an axis whose window is larger than its canvas goes
// back to zoom 1. True when anything moved.
bool DiskTreeMap_ClampView(TTreemapViewport& v);

// The factors one zoom step in or out leads to: 50 pixels per side of the zoomed axis; when
// the axes' zooms differ by more than 10 % only the lagging axis moves. A step in that would
// leave a window of less than one pixel gives the current factors.
TPointF ZoomStepFactors(const TTreemapViewport& v, bool zoomIn);

// Fixed points of a zoom, in drawing-area pixels.
TPointF WindowCentreFixedPoint(const TTreemapViewport& v);
// The node's centre on screen; `driftToCentre` exaggerates its distance from the middle by
// half, so that zooming in moves the node toward the middle.
TPointF NodeFixedPoint(const TDiskTreeMapEntry& node, const TTreemapViewport& v,
                       bool driftToCentre);

// Resizes the canvas to W·fx × H·fy keeping the canvas point under `fixed` in place. Does
// nothing and returns false when the canvas has no area. Does not clamp.
bool ApplyZoomFactors(TTreemapViewport& v, float fx, float fy, TPointF fixed);
// Scales the canvas so that the canvas rectangle `r` fills the drawing area and makes it the
// window. Does nothing and returns false for an empty rectangle. Does not clamp.
bool ApplyZoomToRect(TTreemapViewport& v, const TRectF& r);

// Zoom animation to an entry.
inline constexpr int32_t kZoomAnimationMaxSteps = 50;
inline constexpr float kZoomAnimationMargin = 100;
inline constexpr int64_t kZoomAnimationMinBytes = 10;

// The target's rectangle on the canvas, from its area-space geometry (pixel insets are
// ignored), clipped to the canvas.
TRectF ZoomTargetRect(const TDiskTreeMapEntry& target, const TDiskTreeMapEntry& root,
                      const TTreemapViewport& v);

enum class TZoomTickAction {
  Stop,      // out of steps, no target or an empty tree
  TooSmall,  // the target is too small to zoom to; stop with a message
  ZoomOut,   // the target is not wholly visible: zoom to Rect and tick again
  ZoomIn,    // close in: zoom to Rect and tick again
  Arrived,   // the target is framed; record the state
};

struct TZoomTick {
  TZoomTickAction Action = TZoomTickAction::Stop;
  TRectF Rect;
};

// One 100 ms tick: counts `zoomStep` (zoom-out ticks do not count) and says what to do next.
// `target` and `root` may be null (then Stop).
TZoomTick ZoomAnimationTick(int32_t& zoomStep, const TDiskTreeMapEntry* target,
                            const TDiskTreeMapEntry* root, const TTreemapViewport& v);

// A new drawing-area size: scales the canvas by the change of each side and returns the
// window, centred where the old one was, for ApplyZoomToRect. An old size without area gives
// zoom 1 at the new size.
TRectF ResizeViewport(TTreemapViewport& v, float newW, float newH);

// Scroll bars.
struct TScrollbarState {
  int32_t Max = 0, PageSize = 0, Position = 0, SmallChange = 1, LargeChange = 1;
};
// One bar for an axis, from the canvas size, the window's start and its size.
TScrollbarState ScrollbarFor(float canvas, float viewStart, float windowSize);
// Clips the window's right and bottom edges to the canvas, as syncing the bars does first.
void ClipViewToCanvas(TTreemapViewport& v);
// The elevation track bar: its maximum when the window covers none of the canvas.
int32_t ElevationTrackbarPosition(float windowW, float canvasW, int32_t maximum);
// A scroll bar was moved to `position`: moves the window on that axis and clamps. True when
// the window's integer position changed (only then is a redraw due).
bool ScrollbarMoved(TTreemapViewport& v, bool horizontal, int32_t position, int32_t maximum,
                    int32_t pageSize);
// The arrow buttons '^', 'v', '<', '>': 6 % of the window's width for up and down, of its
// height for left and right (sic, as users know it). Clamps.
void ScrollByArrow(TTreemapViewport& v, char direction);
// Dragging: a move of more than 2 pixels on either axis since `dragStart` pans the window by
// the move, clamps and stores the new point. True when it panned.
bool DragPan(TTreemapViewport& v, TPointF& dragStart, float x, float y);

// Zoom history lines: canvas W, canvas H, window left, top, right, bottom, drawing W, H.
std::string FormatHistoryLine(const TTreemapViewport& v);
// Restores a line into `v`, scaled to v.W × v.H. False (nothing changed) for a malformed line.
bool RestoreHistoryLine(std::string_view line, TTreemapViewport& v);

class TZoomHistory {
 public:
  // Records `state` unless it is the selected line; an empty history first gets `unzoomed`.
  // Lines after the selected one are dropped. True when a line was added.
  bool Push(const std::string& state, const std::string& unzoomed);
  // The line to restore, or none at the start / the end.
  std::optional<std::string> Back();
  std::optional<std::string> Forward();
  bool CanGoBack() const { return Selected > 0; }
  bool CanGoForward() const { return Selected < static_cast<int32_t>(Lines.size()) - 1; }
  void Clear() {
    Lines.clear();
    Selected = -1;
  }
  const std::vector<std::string>& GetLines() const { return Lines; }
  int32_t GetSelected() const { return Selected; }

 private:
  std::vector<std::string> Lines;
  int32_t Selected = -1;
};

// The folders scanned one after another, for the debug "Back" button.
class TDirectoryHistory {
 public:
  // Drops lines after the selected one, appends `folder` unless it is the last line, selects
  // the last line.
  void Add(const std::string& folder);
  // Selects and returns the previous line; none at the first.
  std::optional<std::string> Back();
  const std::vector<std::string>& GetLines() const { return Lines; }
  int32_t GetSelected() const { return Selected; }

 private:
  std::vector<std::string> Lines;
  int32_t Selected = -1;
};

// Entries the view points at. Plain pointers into the tree: cleared whenever the tree is.
struct TTreemapSelection {
  TDiskTreeMapEntry* HoverNode = nullptr;
  TDiskTreeMapEntry* CurrentNode = nullptr;
  TDiskTreeMapEntry* SelectedFile = nullptr;
  TDiskTreeMapEntry* SelectedFolder = nullptr;
  TDiskTreeMapEntry* ZoomTargetNode = nullptr;
  std::string CurrentItemPath;
  void Clear() { *this = TTreemapSelection(); }
};

// Selects a file (and its folder) or a folder (keeping a selected file directly inside it).
// True when something is selected, which enables "Select parent".
bool DiskTreeMap_SelectNode(TTreemapSelection& s, TDiskTreeMapEntry* entry);

// The entry below `entry` whose full path equals `path` (case ignored, a trailing separator
// ignored); null when there is none.
TDiskTreeMapEntry* DiskTreeMap_FindChildByPath(std::string_view path, TDiskTreeMapEntry* entry,
                                               char separator = '/');

}  // namespace tarnfox
