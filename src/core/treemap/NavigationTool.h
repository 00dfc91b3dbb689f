// The arithmetic of the navigation pad (a joystick that pans) and the elevation control (a
// joystick that zooms): where a press lands, where the knobs go, and how far one 100 ms tick
// moves or zooms the view. Plain values, so the widgets only forward the mouse and redraw.
#pragma once

#include <cstdint>

#include "core/treemap/TreemapView.h"

namespace tarnfox {

// Pad edge bands are this many pixels deep; a press on the centre within this many pixels
// grabs a knob.
inline constexpr int32_t kPadBand = 15;
inline constexpr int32_t kKnobGrip = 12;
// A dragged pad knob starts panning once the pointer has moved this far on both axes.
inline constexpr int32_t kPadDragThreshold = 3;

// The arrow ('^', 'v', '<', '>') of the edge band holding (x, y) on a pad of w × h, or 0 in
// the middle and in the corners.
char PadBandAt(int32_t x, int32_t y, int32_t w, int32_t h);
// Whether (x, y) lies on the centre of a picture of w × h, where the knob rests.
bool IsOnKnob(int32_t x, int32_t y, int32_t w, int32_t h);

struct TPoint32 {
  int32_t X = 0, Y = 0;
};

// The knob's resting place: centred in the picture (relative to the picture).
TPoint32 CentredKnob(int32_t pictureW, int32_t pictureH, int32_t knobW, int32_t knobH);
// The pad knob's place while dragged to (x, y): centred on the pointer, kept kPadBand pixels
// inside the pad.
TPoint32 DraggedPadKnob(int32_t x, int32_t y, int32_t padW, int32_t padH, int32_t knobW,
                        int32_t knobH);
// The elevation knob's top while dragged to y: centred on the pointer, inside the picture.
int32_t DraggedElevationOffset(int32_t y, int32_t pictureH, int32_t knobH);

// One pad tick with the knob held at (px, py): the window moves down by its width times the
// pointer's distance below the centre / 600, right by its height times the distance right of
// the centre / 600, then is clamped.
void PadPanStep(TTreemapViewport& v, int32_t px, int32_t py, int32_t padW, int32_t padH);

// One elevation tick with the knob at `offset` of `range`: the zoom factors to go to. The knob
// below the middle zooms in, above it out, by up to 50 pixels per side of the zoomed axis;
// when the axes' zooms differ by more than 10 % only the lagging one moves.
TPointF ElevationZoomFactors(const TTreemapViewport& v, int32_t offset, int32_t range);
// Whether an elevation tick zooms in (the knob below the middle).
inline bool ElevationZoomsIn(int32_t offset, int32_t range) { return 2 * offset > range; }

// The debug elevation track bar at `position` of 1 … `maximum`: factor 1 at position 1,
// `maximum` at the end; the y factor follows the current aspect, pulled a third of the way
// toward x when they differ by more than 1.
TPointF TrackbarZoomFactors(const TTreemapViewport& v, int32_t position, int32_t maximum);

}  // namespace tarnfox
