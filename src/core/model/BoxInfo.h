// The on-screen pixel box of a drawn treemap entry.
#pragma once

#include <cstdint>

namespace tarnfox {

struct TAbsRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TBoxInfo {
 public:
  float PixelsX = 0, PixelsY = 0;  // corner relative to the parent's inner box
  float PixelsW = 0, PixelsH = 0;  // size in canvas pixels
  TAbsRect AbsRect;                // the box on the canvas
  float BoxPixelsX = 0, BoxPixelsY = 0;  // inner box insets (5 and 20)
  float BoxPixelsW = 0, BoxPixelsH = 0;  // inner box size
  uint32_t BackColor = 0;                // 0xAARRGGBB chosen by the renderer
  bool Highlighed = false;
};

}  // namespace tarnfox
