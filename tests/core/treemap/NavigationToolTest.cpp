#include <gtest/gtest.h>

#include "core/treemap/NavigationTool.h"

namespace tarnfox {
namespace {

TEST(NavigationTool, PadBandsCentreAndCorners) {
  struct Case {
    int32_t X, Y;
    char Band;
  };
  // A 78 x 78 pad: bands 15 pixels deep, corners belong to no band.
  const Case cases[] = {
      {39, 10, '^'}, {39, 0, '^'},  {39, 70, 'v'}, {5, 39, '<'},  {74, 39, '>'},
      {10, 10, 0},   {70, 70, 0},   {15, 5, 0},    {63, 5, 0},    {39, 39, 0},
      {39, 15, 0},   {39, 63, 0},   {16, 14, '^'}, {62, 64, 'v'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PadBandAt(c.X, c.Y, 78, 78), c.Band) << c.X << "," << c.Y;

  EXPECT_TRUE(IsOnKnob(39, 39, 78, 78));
  EXPECT_TRUE(IsOnKnob(50, 28, 78, 78));
  EXPECT_FALSE(IsOnKnob(51, 39, 78, 78));
  EXPECT_TRUE(IsOnKnob(12, 38, 24, 76));  // the elevation picture's centre
  EXPECT_FALSE(IsOnKnob(12, 50, 24, 76));
}

TEST(NavigationTool, KnobsRestCentredAndStayInsideWhenDragged) {
  EXPECT_EQ(CentredKnob(78, 78, 23, 23).X, 27);
  EXPECT_EQ(CentredKnob(24, 76, 24, 12).Y, 32);
  const TPoint32 far = DraggedPadKnob(200, -50, 78, 78, 23, 23);
  EXPECT_EQ(far.X, 78 - 23 - 15);
  EXPECT_EQ(far.Y, 15);
  const TPoint32 near = DraggedPadKnob(45, 40, 78, 78, 23, 23);
  EXPECT_EQ(near.X, 34);
  EXPECT_EQ(near.Y, 29);
  EXPECT_EQ(DraggedElevationOffset(500, 76, 12), 64);
  EXPECT_EQ(DraggedElevationOffset(-3, 76, 12), 0);
  EXPECT_EQ(DraggedElevationOffset(40, 76, 12), 34);
}

TTreemapViewport Zoomed(float canvasW, float canvasH) {
  TTreemapViewport v;
  v.W = 1000;
  v.H = 600;
  v.Reset();
  v.CanvasW = canvasW;
  v.CanvasH = canvasH;
  return v;
}

TEST(NavigationTool, PadStepMovesByThePointersDistanceFromTheCentre) {
  TTreemapViewport v = Zoomed(4000, 2400);
  v.ViewLeft += 1000;
  v.ViewRight += 1000;
  v.ViewTop += 600;
  v.ViewBottom += 600;
  // 30 pixels right of the centre: right by 30/600 of the window's height.
  PadPanStep(v, 39 + 30, 39, 78, 78);
  EXPECT_FLOAT_EQ(v.ViewLeft, 1000 + 600.0f * 30 / 600);
  EXPECT_FLOAT_EQ(v.ViewTop, 600);
  // 12 pixels above: up by 12/600 of the window's width.
  PadPanStep(v, 39, 27, 78, 78);
  EXPECT_FLOAT_EQ(v.ViewTop, 600 - 1000.0f * 12 / 600);
  EXPECT_FLOAT_EQ(v.WindowW(), 1000);
  // Far out of the canvas: clamped.
  for (int i = 0; i < 200; ++i) PadPanStep(v, 0, 0, 78, 78);
  EXPECT_FLOAT_EQ(v.ViewLeft, 0);
  EXPECT_FLOAT_EQ(v.ViewTop, 0);
}

TEST(NavigationTool, ElevationFactorsFollowTheKnob) {
  const TTreemapViewport even = Zoomed(2000, 1200);  // factors 2, 2
  struct Case {
    const char* Name;
    TTreemapViewport V;
    int32_t Offset;
    float Fx, Fy;
  };
  const Case cases[] = {
      {"middle: no change", even, 32, 2, 2},
      {"bottom: in, both axes", even, 64, 2000.0f / 900, 2000.0f / 900},
      {"top: out, both axes", even, 0, 2000.0f / 1100, 2000.0f / 1100},
      {"quarter down", even, 48, 2000.0f / 950, 2000.0f / 950},
      // x ahead of y by more than 10 %: zooming in moves only y, zooming out only x.
      {"x ahead, in", Zoomed(3000, 1200), 64, 3, 1200.0f / 500},
      {"x ahead, out", Zoomed(3000, 1200), 0, 3000.0f / 1100, 2},
      {"y ahead, in", Zoomed(2000, 1800), 64, 2000.0f / 900, 3},
      {"y ahead, out", Zoomed(2000, 1800), 0, 2, 1800.0f / 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPointF f = ElevationZoomFactors(c.V, c.Offset, 64);
    EXPECT_NEAR(f.X, c.Fx, 1e-4);
    EXPECT_NEAR(f.Y, c.Fy, 1e-4);
  }
  EXPECT_TRUE(ElevationZoomsIn(33, 64));
  EXPECT_FALSE(ElevationZoomsIn(32, 64));
}

TEST(NavigationTool, TrackbarFactorsRunFromOneToTheMaximum) {
  const TTreemapViewport even = Zoomed(1000, 600);
  EXPECT_FLOAT_EQ(TrackbarZoomFactors(even, 1, 1000).X, 1);
  EXPECT_FLOAT_EQ(TrackbarZoomFactors(even, 1, 1000).Y, 1);
  EXPECT_FLOAT_EQ(TrackbarZoomFactors(even, 1000, 1000).X, 1000);
  EXPECT_FLOAT_EQ(TrackbarZoomFactors(even, 1000, 1000).Y, 1000);
  // x at 4 with y at 2 (ratio 2): y would be 5 at x 10, pulled a third toward 10.
  const TPointF f = TrackbarZoomFactors(Zoomed(4000, 1200), 901, 1000);
  EXPECT_FLOAT_EQ(f.X, 10);
  EXPECT_FLOAT_EQ(f.Y, 5 + 5.0f / 3);
}

}  // namespace
}  // namespace tarnfox
