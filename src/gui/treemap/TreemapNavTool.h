// The navigation pad and the elevation control: two small joysticks at the treemap's top
// right. Pressing an edge band of the pad scrolls that way every 100 ms, dragging its knob pans
// as fast as the knob is far from the centre; dragging the elevation knob down zooms in, up
// zooms out, and both knobs spring back when released. The debug panel gets two track bars
// with the same zoom. The arithmetic is core/treemap/NavigationTool.h.
//
// GUI thread only; the timers take TreeLock.
#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QSlider;
class QTimer;

namespace tarnfox {

class TTarnfoxCore;
class TTreemapCanvas;
class TTreemapLayout;
struct TTreemapViewport;

class TFrameNavTool : public QWidget {
  Q_OBJECT

 public:
  TFrameNavTool(TTarnfoxCore& core, TTreemapLayout& layout, TTreemapCanvas& canvas);

  // Floats the panel over `host`'s top-right corner, 3 pixels from its edges, and keeps it
  // there as `host` is resized.
  void Dock(QWidget* host);
  // Moves the debug elevation track bar to the zoom of `v` without zooming.
  void SyncElevationTrackbar(const TTreemapViewport& v);
  // The debug track bars and the zoom factor field, for the debug panel.
  QWidget* DebugControls() const { return panelDebugElevation; }

  // Set by the view: sync the scroll bars, show the treemap page, focus the search box.
  std::function<void()> UpdateScrollbars;
  std::function<void()> ShowTreemapSheet;
  std::function<void()> FocusSearchBox;

  QWidget* imageNavTool = nullptr;             // 78 × 78
  QWidget* imageNavToolSmall = nullptr;        // 23 × 23
  QWidget* imageElevationTool = nullptr;       // 24 × 76
  QWidget* imageElevationToolSmall = nullptr;  // 24 × 12
  QTimer* timerNavigation = nullptr;
  QTimer* timerElevation = nullptr;
  QSlider* trackbarElevation = nullptr;   // 1 … 1000, follows the zoom
  QSlider* trackbarElevation2 = nullptr;  // 1 … 1000, rests at 500
  QLineEdit* edDebugTreemap_ZoomFactors = nullptr;

  // The mouse on the pad and on the elevation picture, in that picture's coordinates (the
  // knobs forward theirs translated).
  void imageNavToolMouseDown(int x, int y);
  void imageNavToolMouseMove(int x, int y);
  void imageNavToolMouseUp();
  void imageElevationToolMouseDown(int x, int y);
  void imageElevationToolMouseMove(int x, int y);
  void imageElevationToolMouseUp();

  void timerNavigationTimer();
  void timerElevationTimer();
  void trackbarElevationChange(int position);
  void trackbarElevation2MouseUp_x();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildDebugControls();
  void CentreKnobs();
  void ArrowStep(char direction);
  void PlaceInHost();
  bool TreeHasEntries();

  TTarnfoxCore& Core;
  TTreemapLayout& Layout;
  TTreemapCanvas& Canvas;
  QWidget* Host = nullptr;
  QWidget* panelDebugElevation = nullptr;

  int32_t MOUSE_DOWN_tool_X = 0, MOUSE_DOWN_tool_Y = 0;
  int Mode = 0;  // 0 none, 1 an edge band held, 2 a knob dragged
  bool Dragging = false;
  int PointerX = 0, PointerY = 0;
  int32_t ElevationOffset = 32;  // knob top within the elevation picture
  int32_t ElevationRange = 64;
  bool flagNoTrackbarOnChange = false;
};

}  // namespace tarnfox
