/*
 * Pure arithmetic that turns pointer positions on the navigation pad and the elevation control
 * into band arrows, knob places and view changes. Only PadPanStep writes anything: it moves the
 * given viewport and clamps it with DiskTreeMap_ClampView. The two zoom functions only read the
 * viewport and return factors for the caller to apply.
 */
#include "core/treemap/NavigationTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarnfox {

// The bounds are strict, so a pixel exactly kPadBand from an edge lies in no band. With w = h =
// 100, (50, 5) gives '^', (5, 5) is a corner and gives 0, and (50, 15) also gives 0.
char PadBandAt(int32_t x, int32_t y, int32_t w, int32_t h) {
  const bool acrossX = kPadBand < x && x < w - kPadBand;
  const bool acrossY = kPadBand < y && y < h - kPadBand;
  if (y < kPadBand && acrossX) return '^';
  if (y > h - kPadBand && acrossX) return 'v';
  if (x < kPadBand && acrossY) return '<';
  if (x > w - kPadBand && acrossY) return '>';
  return 0;
}

bool IsOnKnob(int32_t x, int32_t y, int32_t w, int32_t h) {
  return std::abs(y - h / 2) < kKnobGrip && std::abs(x - w / 2) < kKnobGrip;
}

TPoint32 CentredKnob(int32_t pictureW, int32_t pictureH, int32_t knobW, int32_t knobH) {
  return {(pictureW - knobW) / 2, (pictureH - knobH) / 2};
}

TPoint32 DraggedPadKnob(int32_t x, int32_t y, int32_t padW, int32_t padH, int32_t knobW,
                        int32_t knobH) {
  // Clamped by hand: a pad too small for its bands must not trip std::clamp's precondition.
  auto clamp = [](int32_t value, int32_t low, int32_t high) {
    // When the pad is narrower than the knob plus both bands, high falls below low and low wins.
    // For example, padW 40 and knobW 20 give a high of 5, so x stays at 15.
    return std::max(low, std::min(value, high));
  };
  return {clamp(x - knobW / 2, kPadBand, padW - knobW - kPadBand),
          clamp(y - knobH / 2, kPadBand, padH - knobH - kPadBand)};
}

int32_t DraggedElevationOffset(int32_t y, int32_t pictureH, int32_t knobH) {
  return std::max(0, std::min(y - knobH / 2, pictureH - knobH));
}

void PadPanStep(TTreemapViewport& v, int32_t px, int32_t py, int32_t padW, int32_t padH) {
  // The vertical move scales with the width and the horizontal with the height, as the arrow
  // steps do.
  const float down = v.WindowW() * static_cast<float>(py - padH / 2) / 600.0f;
  const float right = v.WindowH() * static_cast<float>(px - padW / 2) / 600.0f;
  v.ViewTop += down;
  v.ViewBottom += down;
  v.ViewLeft += right;
  v.ViewRight += right;
  DiskTreeMap_ClampView(v);
}

TPointF ElevationZoomFactors(const TTreemapViewport& v, int32_t offset, int32_t range) {
  const float fx = v.ZoomX();
  const float fy = v.ZoomY();
  if (range <= 0) return {fx, fy};
  const float d = (static_cast<float>(offset) - static_cast<float>(range) / 2) /
                  static_cast<float>(range);
  // d runs from -0.5 with the knob at the top to 0.5 at the bottom, so step is at most 50 pixels.
  // With range 100, offset 75 and a 400-pixel-wide window, step is 25 and x goes to CanvasW / 350.
  const float step = 100 * d;
  const float ratio = fx / fy;
  const bool in = d > 0;
  // A window that would shrink below a pixel keeps the current zoom.
  if ((ratio > 1.1f && in) || (ratio < 0.9f && !in)) {
    const float rest = v.WindowH() - 2 * step;
    return rest < 1 ? TPointF{fx, fy} : TPointF{fx, v.CanvasH / rest};
  }
  const float rest = v.WindowW() - 2 * step;
  if (rest < 1) return {fx, fy};
  const float nx = v.CanvasW / rest;
  if ((ratio > 1.1f && !in) || (ratio < 0.9f && in)) return {nx, fy};
  return {nx, nx / ratio};
}

TPointF TrackbarZoomFactors(const TTreemapViewport& v, int32_t position, int32_t maximum) {
  const float ratio = v.ZoomX() / v.ZoomY();
  const float nx = static_cast<float>(maximum) / static_cast<float>(maximum - position + 1);
  float ny = nx / ratio;
  // Example: ratio 2 and nx 4 give ny 2; they differ by 2, so ny moves a third of the way to about
  // 2.67.
  if (std::fabs(ny - nx) > 1) ny += (nx - ny) / 3;
  return {nx, ny};
}

}  // namespace tarnfox
