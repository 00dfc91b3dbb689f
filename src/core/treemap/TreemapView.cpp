/*
 * Viewport arithmetic for the treemap: it moves, scales and clamps a TTreemapViewport (drawing
 * area W × H, canvas size, and the visible window in canvas pixels) for zoom steps, zoom to a
 * rectangle, resize, scrollbars, arrow keys, dragging and the zoom animation. Each function only
 * changes the value it is given; writing it back and running the pixel pass are left to the
 * caller. The viewport also round-trips through text lines that the zoom history stores, scaled to
 * the drawing area on restore. Selection and path lookup work directly on tree entries.
 */
#include "core/treemap/TreemapView.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/model/TreeModel.h"
#include "core/support/Compare.h"

namespace tarnfox {

// Truncates toward zero and saturates at the int32 limits, with NaN giving 0, so later casts never
// see an out-of-range double: 3.9 gives 3, -3.9 gives -3, 1e10 gives INT32_MAX.
int32_t TruncToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Shifts the window back inside the canvas without changing its size, first off the left and top
// edges, then off the right and bottom. Example: with canvas width 1000, a window of 900..1300 has
// an excess of 300 and becomes 600..1000. Returns whether anything moved.
bool DiskTreeMap_ClampView(TTreemapViewport& v) {
  bool changed = false;
  if (v.ViewLeft < 0) {
    v.ViewRight -= v.ViewLeft;
    v.ViewLeft = 0;
    changed = true;
  }
  if (v.ViewTop < 0) {
    v.ViewBottom -= v.ViewTop;
    v.ViewTop = 0;
    changed = true;
  }
  if (v.ViewRight > v.CanvasW) {
    const float excess = v.ViewRight - v.CanvasW;
    v.ViewLeft -= excess;
    v.ViewRight -= excess;
    changed = true;
  }
  if (v.ViewBottom > v.CanvasH) {
    const float excess = v.ViewBottom - v.CanvasH;
    v.ViewTop -= excess;
    v.ViewBottom -= excess;
    changed = true;
  }
  // Still outside: the window is larger than the canvas, so that axis returns to zoom 1.
  if (v.ViewLeft < 0) {
    v.CanvasW = v.W;
    v.ViewLeft = 0;
    v.ViewRight = v.W;
    changed = true;
  }
  if (v.ViewTop < 0) {
    v.CanvasH = v.H;
    v.ViewTop = 0;
    v.ViewBottom = v.H;
    changed = true;
  }
  return changed;
}

// Returns the factors that make the window 50 px smaller (zoom in) or larger (zoom out) on each
// side. If the axis zooms differ by more than 10%, only the lagging axis moves, pulling the ratio
// toward 1; otherwise y follows x at the same ratio. Example: canvas 2000 with window 1000 zooming
// in gives rest 900 and nx ≈ 2.22. A window that would shrink below 1 px keeps the current
// factors.
TPointF ZoomStepFactors(const TTreemapViewport& v, bool zoomIn) {
  const float fx = v.CanvasW / v.WindowW();
  const float fy = v.CanvasH / v.WindowH();
  const float ratio = fx / fy;
  const float d = zoomIn ? 50.0f : -50.0f;
  const bool onlyY = (ratio > 1.1f && zoomIn) || (ratio < 0.9f && !zoomIn);
  const bool onlyX = !onlyY && ((ratio > 1.1f && !zoomIn) || (ratio < 0.9f && zoomIn));
  if (onlyY) {
    const float rest = v.WindowH() - 2 * d;
    if (rest < 1) return {fx, fy};
    return {fx, v.CanvasH / rest};
  }
  const float rest = v.WindowW() - 2 * d;
  if (rest < 1) return {fx, fy};
  const float nx = v.CanvasW / rest;
  return onlyX ? TPointF{nx, fy} : TPointF{nx, nx / ratio};
}

TPointF WindowCentreFixedPoint(const TTreemapViewport& v) {
  return {v.WindowW() / 2, v.WindowH() / 2};
}

// Uses the node's box centre, or its top-left corner when it has no box, in drawing-area pixels.
// Drift pushes the fixed point away from the area centre by half its offset (W 1000, cx 800 gives
// 950), so zooming in moves the node toward the centre.
TPointF NodeFixedPoint(const TDiskTreeMapEntry& node, const TTreemapViewport& v,
                       bool driftToCentre) {
  float cx = node.CalcNodeAbsoluteX_in_px_even_if_invisible() - v.ViewLeft;
  float cy = node.CalcNodeAbsoluteY_in_px_even_if_invisible() - v.ViewTop;
  if (node.BoxInfo()) {
    cx += node.BoxInfo()->PixelsW / 2;
    cy += node.BoxInfo()->PixelsH / 2;
  }
  if (driftToCentre) {
    cx += (cx - v.W / 2) / 2;
    cy += (cy - v.H / 2) / 2;
  }
  return {cx, cy};
}

// The canvas point under `fixed` keeps its screen position: its fraction of the old canvas is
// applied to the new one. Example: canvas 1000, ViewLeft 0, fixed.X 500, fx 2, W 1000 gives a new
// canvas 2000 and ViewLeft 2000·0.5−500 = 500. There is no clamp here, and a zero canvas is
// refused because the fractions would divide by it.
bool ApplyZoomFactors(TTreemapViewport& v, float fx, float fy, TPointF fixed) {
  if (v.CanvasW == 0 || v.CanvasH == 0) return false;
  const float newW = v.W * fx;
  const float newH = v.H * fy;
  v.ViewLeft = newW * ((v.ViewLeft + fixed.X) / v.CanvasW) - fixed.X;
  v.ViewTop = newH * ((v.ViewTop + fixed.Y) / v.CanvasH) - fixed.Y;
  v.ViewRight = v.ViewLeft + v.W;
  v.ViewBottom = v.ViewTop + v.H;
  v.CanvasW = newW;
  v.CanvasH = newH;
  return true;
}

bool ApplyZoomToRect(TTreemapViewport& v, const TRectF& r) {
  if (!(r.Right > r.Left) || !(r.Bottom > r.Top)) return false;
  const float ex = v.W / (r.Right - r.Left);
  const float ey = v.H / (r.Bottom - r.Top);
  v.CanvasW *= ex;
  v.CanvasH *= ey;
  v.ViewLeft = r.Left * ex;
  v.ViewTop = r.Top * ey;
  v.ViewRight = r.Right * ex;
  v.ViewBottom = r.Bottom * ey;
  return true;
}

namespace {
void ClipToCanvas(TRectF& r, const TTreemapViewport& v) {
  if (r.Left < 0) r.Left = 0;
  if (r.Top < 0) r.Top = 0;
  if (r.Right > v.CanvasW) r.Right = v.CanvasW;
  if (r.Bottom > v.CanvasH) r.Bottom = v.CanvasH;
}
}  // namespace

// Maps the entry's area-space rectangle to canvas pixels through the ratio of the root's area size
// to the canvas. The caller must ensure the canvas is not zero, as ZoomAnimationTick does.
TRectF ZoomTargetRect(const TDiskTreeMapEntry& target, const TDiskTreeMapEntry& root,
                      const TTreemapViewport& v) {
  const float sx = root.BigW() / v.CanvasW;
  const float sy = root.BigH() / v.CanvasH;
  TRectF r;
  r.Left = target.CalcNodeAbsoluteX_in_pp() / sx;
  r.Top = target.CalcNodeAbsoluteY_in_pp() / sy;
  r.Right = r.Left + target.BigW() / sx;
  r.Bottom = r.Top + target.BigH() / sy;
  ClipToCanvas(r, v);
  return r;
}

// Once the target lies wholly inside the window, each tick moves every window edge a fifth of the
// way toward the target plus margin (left 0 toward 500 gives 100). It reports arrival when all
// edges are within 0.1% of the canvas. While the target is not yet inside, the window widens by
// the margin, with x scaled by the zoom ratio.
TZoomTick ZoomAnimationTick(int32_t& zoomStep, const TDiskTreeMapEntry* target,
                            const TDiskTreeMapEntry* root, const TTreemapViewport& v) {
  ++zoomStep;
  if (zoomStep > kZoomAnimationMaxSteps || !target || !root) return {};
  if (target->SizeTotal < kZoomAnimationMinBytes) return {TZoomTickAction::TooSmall, {}};
  // A tree without area or a canvas without pixels has nothing to frame.
  if (!(root->BigW() > 0) || !(root->BigH() > 0) || !(v.CanvasW > 0) || !(v.CanvasH > 0)) return {};

  const TRectF t = ZoomTargetRect(*target, *root, v);
  if (v.ViewLeft <= t.Left && t.Right <= v.ViewRight && v.ViewTop <= t.Top &&
      t.Bottom <= v.ViewBottom) {
    TRectF m{t.Left - kZoomAnimationMargin, t.Top - kZoomAnimationMargin,
             t.Right + kZoomAnimationMargin, t.Bottom + kZoomAnimationMargin};
    ClipToCanvas(m, v);
    const TRectF e{v.ViewLeft + (m.Left - v.ViewLeft) / 5, v.ViewTop + (m.Top - v.ViewTop) / 5,
                   v.ViewRight + (m.Right - v.ViewRight) / 5,
                   v.ViewBottom + (m.Bottom - v.ViewBottom) / 5};
    const float epsX = 0.001f * v.CanvasW;
    const float epsY = 0.001f * v.CanvasH;
    if (std::fabs(e.Left - m.Left) >= epsX || std::fabs(e.Right - m.Right) >= epsX ||
        std::fabs(e.Top - m.Top) >= epsY || std::fabs(e.Bottom - m.Bottom) >= epsY)
      return {TZoomTickAction::ZoomIn, e};
    return {TZoomTickAction::Arrived, {}};
  }
  const float ratio = v.ZoomX() / v.ZoomY();
  // Zoom-out ticks are not counted, so kZoomAnimationMaxSteps bounds only the zoom-in ticks.
  --zoomStep;
  return {TZoomTickAction::ZoomOut,
          {v.ViewLeft - kZoomAnimationMargin * ratio, v.ViewTop - kZoomAnimationMargin,
           v.ViewRight + kZoomAnimationMargin * ratio, v.ViewBottom + kZoomAnimationMargin}};
}

// Scales the canvas by the change of each side and returns a window of the new size centred on the
// scaled old centre, unclamped. Example: W 800 to 1000 with window 100..900 (centre 500, now 625)
// gives 125..1125. If the old area had no size, it resets the viewport and returns the whole area.
TRectF ResizeViewport(TTreemapViewport& v, float newW, float newH) {
  const float ow = v.W, oh = v.H;
  v.W = newW;
  v.H = newH;
  if (!(ow > 0) || !(oh > 0)) {
    v.Reset();
    return {0, 0, newW, newH};
  }
  v.CanvasW *= newW / ow;
  v.CanvasH *= newH / oh;
  const float l = (v.ViewLeft + v.ViewRight) / 2 * newW / ow - newW / 2;
  const float t = (v.ViewTop + v.ViewBottom) / 2 * newH / oh - newH / 2;
  return {l, t, l + newW, t + newH};
}

TScrollbarState ScrollbarFor(float canvas, float viewStart, float windowSize) {
  TScrollbarState s;
  // Rounding half to even, as the bars were always set.
  s.Max = TruncToInt32(std::nearbyint(canvas));
  s.PageSize = TruncToInt32(std::nearbyint(windowSize));
  s.Position = TruncToInt32(viewStart);
  // SmallChange is 1% of the page and LargeChange 20%, each at least 1; a page of 950 gives 9 and
  // 190. The product is taken in 64 bits so PageSize·20 cannot overflow.
  s.SmallChange = s.PageSize / 100 < 2 ? 1 : s.PageSize / 100;
  const int64_t large = static_cast<int64_t>(s.PageSize) * 20 / 100;
  s.LargeChange = large < 2 ? 1 : static_cast<int32_t>(large);
  return s;
}

void ClipViewToCanvas(TTreemapViewport& v) {
  if (v.ViewRight > v.CanvasW) v.ViewRight = v.CanvasW;
  if (v.ViewBottom > v.CanvasH) v.ViewBottom = v.CanvasH;
}

// Example: maximum 100, window 1000 and canvas 4000 give a = 25 and position 76. At zoom 1 the
// result is 1, and it rises as the view zooms in. A canvas or product of zero gives maximum.
int32_t ElevationTrackbarPosition(float windowW, float canvasW, int32_t maximum) {
  if (!(canvasW > 0)) return maximum;
  const double a = static_cast<double>(windowW) * maximum / canvasW;
  if (a == 0) return maximum;
  return maximum - TruncToInt32(a) + 1;
}

// Maps the bar position in 0..maximum−pageSize linearly onto 0..canvas−window: canvas 3000, window
// 1000, maximum 3000, page 1000 and position 500 give ViewLeft 500. A range of zero only clamps.
// Only whole-pixel changes of left or top count as moved.
bool ScrollbarMoved(TTreemapViewport& v, bool horizontal, int32_t position, int32_t maximum,
                    int32_t pageSize) {
  const int32_t oldLeft = TruncToInt32(v.ViewLeft);
  const int32_t oldTop = TruncToInt32(v.ViewTop);
  const int32_t range = maximum - pageSize;
  if (range != 0) {
    if (horizontal) {
      const float window = v.WindowW();
      v.ViewLeft = (v.CanvasW - window) * static_cast<float>(position) / static_cast<float>(range);
      v.ViewRight = v.ViewLeft + window;
    } else {
      const float window = v.WindowH();
      v.ViewTop = (v.CanvasH - window) * static_cast<float>(position) / static_cast<float>(range);
      v.ViewBottom = v.ViewTop + window;
    }
  }
  DiskTreeMap_ClampView(v);
  return TruncToInt32(v.ViewLeft) != oldLeft || TruncToInt32(v.ViewTop) != oldTop;
}

// Steps by 6% of a window side. An unknown direction returns before the clamp, leaving the view
// untouched.
void ScrollByArrow(TTreemapViewport& v, char direction) {
  const float vertical = 0.06f * v.WindowW();
  const float horizontal = 0.06f * v.WindowH();
  switch (direction) {
    case '^':
      v.ViewTop -= vertical;
      v.ViewBottom -= vertical;
      break;
    case 'v':
      v.ViewTop += vertical;
      v.ViewBottom += vertical;
      break;
    case '<':
      v.ViewLeft -= horizontal;
      v.ViewRight -= horizontal;
      break;
    case '>':
      v.ViewLeft += horizontal;
      v.ViewRight += horizontal;
      break;
    default:
      return;
  }
  DiskTreeMap_ClampView(v);
}

// The window moves opposite to the pointer. Moves of 2 px or less on both axes are ignored and
// dragStart is kept, so small moves add up until one passes the threshold.
bool DragPan(TTreemapViewport& v, TPointF& dragStart, float x, float y) {
  const float dx = x - dragStart.X;
  const float dy = y - dragStart.Y;
  if (!(std::fabs(dx) > 2 || std::fabs(dy) > 2)) return false;
  v.ViewLeft -= dx;
  v.ViewRight -= dx;
  v.ViewTop -= dy;
  v.ViewBottom -= dy;
  DiskTreeMap_ClampView(v);
  dragStart = {x, y};
  return true;
}

// Writes eight truncated integers: canvas, window edges, then the drawing area, which lets a
// restore rescale. An example line is "2000,1500,500,0,1500,750,1000,750".
std::string FormatHistoryLine(const TTreemapViewport& v) {
  const float values[] = {v.CanvasW, v.CanvasH,    v.ViewLeft, v.ViewTop,
                          v.ViewRight, v.ViewBottom, v.W,        v.H};
  std::string line;
  for (float value : values) {
    if (!line.empty()) line.push_back(',');
    line += std::to_string(TruncToInt32(value));
  }
  return line;
}

// Needs exactly eight integers separated by commas with nothing left over, and a nonzero recorded
// area; otherwise it returns false with `v` untouched. Values are scaled by the current area over
// the recorded one, so a line recorded at width 1000 and restored at 500 is halved.
bool RestoreHistoryLine(std::string_view line, TTreemapViewport& v) {
  int64_t n[8];
  size_t pos = 0;
  for (int i = 0; i < 8; ++i) {
    const size_t end = i < 7 ? line.find(',', pos) : line.size();
    if (end == std::string_view::npos) return false;
    const char* first = line.data() + pos;
    const char* last = line.data() + end;
    auto [ptr, ec] = std::from_chars(first, last, n[i]);
    if (ec != std::errc() || ptr != last) return false;
    pos = end + 1;
  }
  if (n[6] == 0 || n[7] == 0) return false;
  const double sx = static_cast<double>(v.W) / static_cast<double>(n[6]);
  const double sy = static_cast<double>(v.H) / static_cast<double>(n[7]);
  v.CanvasW = static_cast<float>(TruncToInt32(static_cast<double>(n[0]) * sx));
  v.CanvasH = static_cast<float>(TruncToInt32(static_cast<double>(n[1]) * sy));
  v.ViewLeft = static_cast<float>(TruncToInt32(static_cast<double>(n[2]) * sx));
  v.ViewTop = static_cast<float>(TruncToInt32(static_cast<double>(n[3]) * sy));
  v.ViewRight = static_cast<float>(TruncToInt32(static_cast<double>(n[4]) * sx));
  v.ViewBottom = static_cast<float>(TruncToInt32(static_cast<double>(n[5]) * sy));
  return true;
}

// The first push seeds the history with the unzoomed line, so Back can always return to zoom 1. A
// state equal to the selected line is not added; otherwise the lines after the selection are
// dropped.
bool TZoomHistory::Push(const std::string& state, const std::string& unzoomed) {
  if (Lines.empty()) {
    Lines.push_back(unzoomed);
    Selected = 0;
  }
  if (Selected >= 0 && Lines[static_cast<size_t>(Selected)] == state) return false;
  Lines.resize(static_cast<size_t>(Selected + 1));
  Lines.push_back(state);
  Selected = static_cast<int32_t>(Lines.size()) - 1;
  return true;
}

std::optional<std::string> TZoomHistory::Back() {
  if (Selected <= 0) return std::nullopt;
  --Selected;
  return Lines[static_cast<size_t>(Selected)];
}

std::optional<std::string> TZoomHistory::Forward() {
  if (!CanGoForward()) return std::nullopt;
  ++Selected;
  return Lines[static_cast<size_t>(Selected)];
}

// Drops the lines after the selection, then appends unless the folder equals the last line.
void TDirectoryHistory::Add(const std::string& folder) {
  Lines.resize(static_cast<size_t>(Selected + 1));
  if (Lines.empty() || Lines.back() != folder) Lines.push_back(folder);
  Selected = static_cast<int32_t>(Lines.size()) - 1;
}

std::optional<std::string> TDirectoryHistory::Back() {
  if (Selected <= 0) return std::nullopt;
  --Selected;
  return Lines[static_cast<size_t>(Selected)];
}

// Selecting a file also selects its parent folder. Selecting a folder keeps the selected file only
// while it is a child of that folder. A null entry clears both and returns false.
bool DiskTreeMap_SelectNode(TTreemapSelection& s, TDiskTreeMapEntry* entry) {
  if (!entry) {
    s.SelectedFile = s.SelectedFolder = nullptr;
    return false;
  }
  if (entry->IsFileLike()) {
    s.SelectedFile = entry;
    s.SelectedFolder = entry->ParentNodeIdx;
  } else {
    s.SelectedFolder = entry;
    if (s.SelectedFile && s.SelectedFile->ParentNodeIdx != entry) s.SelectedFile = nullptr;
  }
  return true;
}

namespace {

// Drops one trailing separator unless the path is that single character, so a root like "/" stays
// intact.
std::string ComparablePath(std::string_view path, char separator) {
  std::string p = LowerCaseUtf8(path);
  if (p.size() > 1 && p.back() == separator) p.pop_back();
  return p;
}

TDiskTreeMapEntry* FindChildByPath(const std::string& wanted, TDiskTreeMapEntry* entry,
                                   char separator) {
  for (TDiskTreeMapEntry* child : entry->ChildrenEntries) {
    const std::string p = ComparablePath(child->GetNodeFullPath(separator), separator);
    if (p == wanted) return child;
    // Descend only where the child's path is a whole-component prefix ("/a" is no prefix of
    // "/ab/c"), and keep looking at the siblings when the descent finds nothing: two
    // names that differ only in case share the lower-cased prefix.
    if (child->IsFileLike() || wanted.size() <= p.size() || !wanted.starts_with(p)) continue;
    // A path that ends in the separator already ends at a component boundary.
    if (p.back() != separator && wanted[p.size()] != separator) continue;
    if (TDiskTreeMapEntry* found = FindChildByPath(wanted, child, separator)) return found;
  }
  return nullptr;
}

}  // namespace

// Only descendants of `entry` are matched, never `entry` itself, and a null entry gives null.
TDiskTreeMapEntry* DiskTreeMap_FindChildByPath(std::string_view path, TDiskTreeMapEntry* entry,
                                               char separator) {
  if (!entry) return nullptr;
  return FindChildByPath(ComparablePath(path, separator), entry, separator);
}

}  // namespace tarnfox
