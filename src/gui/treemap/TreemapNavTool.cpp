/*
 * Builds the floating navigation tool that docks at the top right of its host: a round pad for
 * panning and a vertical elevation control for zooming, each with a draggable knob, plus two debug
 * sliders. Pressing a pad band or the pad knob, or moving the elevation knob, starts a repeating
 * timer. Its ticks take the tree lock, change the layout's viewport or zoom factors and redraw
 * from the root. Releasing the mouse stops the timer and recentres the knobs; for the pad, it also
 * pushes the state into the zoom history. Mode, Dragging, PointerX and PointerY carry the press
 * kind and the latest pointer position from mouse events to timer ticks.
 */
#include "gui/treemap/TreemapNavTool.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "core/model/Core.h"
#include "core/treemap/NavigationTool.h"
#include "core/treemap/TreemapLayout.h"
#include "gui/QtBridge.h"
#include "gui/treemap/TreemapCanvas.h"

namespace tarnfox {

namespace {

// The pad and its knob are square, in pixels. The elevation knob is as wide as its track and
// slides along 76 - 12 = 64 pixels.
constexpr int kPadSize = 78, kPadKnob = 23;
constexpr int kElevationW = 24, kElevationH = 76, kElevationKnobH = 12;
// Both debug sliders run from 1 to this value, and 500 is where the second one rests.
constexpr int kTrackbarMaximum = 1000;

// What a picture does with the mouse, in its own coordinates.
struct TMouseHandlers {
  std::function<void(int x, int y)> Down, Move;
  std::function<void()> Up;
};

// A picture that draws itself with `paint` and hands its left-button mouse to `handlers`.
class TToolPicture : public QWidget {
 public:
  TToolPicture(QWidget* parent, const char* name, QSize size,
               std::function<void(QPainter&, const QRect&)> paint)
      : QWidget(parent), Paint(std::move(paint)) {
    // Mouse tracking is on, so moves reach Handlers.Move even with no button pressed.
    setObjectName(name);
    setFixedSize(size);
    setMouseTracking(true);
  }
  TMouseHandlers Handlers;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint(painter, rect());
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Only the left button presses and releases; moves are passed on whatever the buttons.
    if (e->button() == Qt::LeftButton && Handlers.Down) Handlers.Down(At(e).x(), At(e).y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (Handlers.Move) Handlers.Move(At(e).x(), At(e).y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && Handlers.Up) Handlers.Up();
  }
  // A knob reports its points translated into its picture's coordinates.
  virtual QPoint At(QMouseEvent* e) const { return e->position().toPoint(); }

 private:
  std::function<void(QPainter&, const QRect&)> Paint;
};

class TToolKnob : public TToolPicture {
 public:
  using TToolPicture::TToolPicture;

 protected:
  // A knob is a child of its picture, so adding its position converts a point to the picture's
  // coordinates. For example, a knob at (27, 27) reports the point (5, 5) as (32, 32).
  QPoint At(QMouseEvent* e) const override { return pos() + e->position().toPoint(); }
};

void PaintPad(QPainter& p, const QRect& r) {
  p.setPen(QColor(0xB0, 0xB4, 0xC0));
  p.setBrush(QColor(0xEE, 0xF0, 0xF6));
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x60, 0x68, 0x80));
  const QPointF c = QRectF(r).center();
  const qreal edge = kPadBand / 2.0 + 1, half = 5, depth = 5;
  // Each arrow is a triangle 10 wide and 5 deep, centred `edge` pixels in from one side of the
  // pad.
  const QPointF arrows[4][3] = {
      {{c.x(), edge - depth / 2}, {c.x() - half, edge + depth / 2}, {c.x() + half, edge + depth / 2}},
      {{c.x(), r.height() - edge + depth / 2},
       {c.x() - half, r.height() - edge - depth / 2},
       {c.x() + half, r.height() - edge - depth / 2}},
      {{edge - depth / 2, c.y()}, {edge + depth / 2, c.y() - half}, {edge + depth / 2, c.y() + half}},
      {{r.width() - edge + depth / 2, c.y()},
       {r.width() - edge - depth / 2, c.y() - half},
       {r.width() - edge - depth / 2, c.y() + half}},
  };
  for (const auto& arrow : arrows) p.drawPolygon(arrow, 3);
}

void PaintKnob(QPainter& p, const QRect& r) {
  QRadialGradient shade(QRectF(r).center() - QPointF(3, 3), r.width() / 1.5);
  shade.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
  shade.setColorAt(1, QColor(0x70, 0x80, 0xA8));
  p.setPen(QColor(0x50, 0x58, 0x70));
  p.setBrush(shade);
  p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PaintElevation(QPainter& p, const QRect& r) {
  p.setPen(QColor(0xB0, 0xB4, 0xC0));
  p.setBrush(QColor(0xEE, 0xF0, 0xF6));
  p.drawRoundedRect(QRectF(r).adjusted(4.5, 0.5, -4.5, -0.5), 6, 6);
  p.setPen(QColor(0x60, 0x68, 0x80));
  // The track shows "-" at the top and "+" at the bottom, like the debug sliders' labels.
  p.drawText(QRect(0, 0, r.width(), 14), Qt::AlignCenter, "-");
  p.drawText(QRect(0, r.height() - 14, r.width(), 14), Qt::AlignCenter, "+");
}

void PaintElevationKnob(QPainter& p, const QRect& r) {
  p.setPen(QColor(0x50, 0x58, 0x70));
  p.setBrush(QColor(0x90, 0x9C, 0xC0));
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

}  // namespace

TFrameNavTool::TFrameNavTool(TTarnfoxCore& core, TTreemapLayout& layout, TTreemapCanvas& canvas)
    : QWidget(nullptr), Core(core), Layout(layout), Canvas(canvas) {
  setObjectName("panelNavigation");
  // The tool is 142 wide: the pad sits at x 18 and the elevation control at 18 + 78 + 16 = 112.
  setFixedSize(142, kPadSize + 2);
  auto* pad = new TToolPicture(this, "imageNavTool", {kPadSize, kPadSize}, PaintPad);
  pad->move(18, 1);
  auto* padKnob = new TToolKnob(pad, "imageNavToolSmall", {kPadKnob, kPadKnob}, PaintKnob);
  padKnob->setCursor(Qt::PointingHandCursor);
  auto* elevation =
      new TToolPicture(this, "imageElevationTool", {kElevationW, kElevationH}, PaintElevation);
  elevation->move(18 + kPadSize + 16, 2);
  auto* elevationKnob = new TToolKnob(elevation, "imageElevationToolSmall",
                                      {kElevationW, kElevationKnobH}, PaintElevationKnob);
  elevationKnob->setCursor(Qt::PointingHandCursor);
  const TMouseHandlers padHandlers{
      [this](int x, int y) { imageNavToolMouseDown(x, y); },
      [this](int x, int y) { imageNavToolMouseMove(x, y); }, [this] { imageNavToolMouseUp(); }};
  // The pad and its knob share the same handlers, so a press on the knob reaches
  // imageNavToolMouseDown in pad coordinates.
  pad->Handlers = padKnob->Handlers = padHandlers;
  const TMouseHandlers elevationHandlers{
      [this](int x, int y) { imageElevationToolMouseDown(x, y); },
      [this](int x, int y) { imageElevationToolMouseMove(x, y); },
      [this] { imageElevationToolMouseUp(); }};
  elevation->Handlers = elevationKnob->Handlers = elevationHandlers;
  imageNavTool = pad;
  imageNavToolSmall = padKnob;
  imageElevationTool = elevation;
  imageElevationToolSmall = elevationKnob;
  // With a range of 64 and an offset of 32, the elevation value starts mid-track.
  ElevationRange = kElevationH - kElevationKnobH;
  ElevationOffset = ElevationRange / 2;
  CentreKnobs();

  timerNavigation = new QTimer(this);
  // Ticks every 100 ms while a pad band or the pad knob is held; timerElevation does the same for
  // the elevation control.
  timerNavigation->setInterval(100);
  connect(timerNavigation, &QTimer::timeout, this, [this] { timerNavigationTimer(); });
  timerElevation = new QTimer(this);
  timerElevation->setInterval(100);
  connect(timerElevation, &QTimer::timeout, this, [this] { timerElevationTimer(); });
  BuildDebugControls();
}

void TFrameNavTool::BuildDebugControls() {
  panelDebugElevation = Named(new QWidget(), "panelDebugElevation");
  auto* layout = new QVBoxLayout(panelDebugElevation);
  layout->setContentsMargins(0, 0, 0, 0);
  edDebugTreemap_ZoomFactors = Named(new QLineEdit(panelDebugElevation), "edDebugTreemap_ZoomFactors");
  edDebugTreemap_ZoomFactors->setReadOnly(true);
  layout->addWidget(edDebugTreemap_ZoomFactors);
  auto* bars = new QHBoxLayout();
  trackbarElevation = Named(new QSlider(Qt::Vertical, panelDebugElevation), "trackbarElevation");
  trackbarElevation2 = Named(new QSlider(Qt::Vertical, panelDebugElevation), "trackbarElevation2");
  for (QSlider* bar : {trackbarElevation, trackbarElevation2}) {
    bar->setRange(1, kTrackbarMaximum);
    bar->setInvertedAppearance(true);  // the minimum at the top
    bar->setMinimumHeight(90);
  }
  // The second slider rests in the middle. Pressing it starts the elevation timer, and releasing
  // it stops the timer and returns the slider to 500.
  trackbarElevation2->setValue(kTrackbarMaximum / 2);
  auto* labels = new QVBoxLayout();
  labels->addWidget(new QLabel("-", panelDebugElevation));
  labels->addStretch(1);
  labels->addWidget(new QLabel("+", panelDebugElevation));
  bars->addWidget(trackbarElevation);
  bars->addWidget(trackbarElevation2);
  bars->addLayout(labels);
  bars->addStretch(1);
  layout->addLayout(bars);
  connect(trackbarElevation, &QSlider::valueChanged, this,
          [this](int position) { trackbarElevationChange(position); });
  // Releasing the first slider records the zoom in the history once, not at every value change.
  connect(trackbarElevation, &QSlider::sliderReleased, this, [this] { Layout.DiskTreemap_PushState(); });
  connect(trackbarElevation2, &QSlider::sliderPressed, this, [this] {
    if (!Canvas.IsTreemapAllowed()) return;
    timerElevation->start();
    if (FocusSearchBox) FocusSearchBox();
  });
  connect(trackbarElevation2, &QSlider::sliderReleased, this, [this] { trackbarElevation2MouseUp_x(); });
}

void TFrameNavTool::Dock(QWidget* host) {
  // Moving to a new host removes the filter from the old one, so only the current host's resizes
  // place the tool.
  if (Host) Host->removeEventFilter(this);
  Host = host;
  setParent(host);
  host->installEventFilter(this);
  PlaceInHost();
  show();
}

void TFrameNavTool::PlaceInHost() {
  if (!Host) return;
  // Places the tool 3 px in from the host's top-right corner and above its siblings.
  move(Host->width() - width() - 3, 3);
  raise();
}

bool TFrameNavTool::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Host && event->type() == QEvent::Resize) PlaceInHost();
  // The base result is returned, so the host still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void TFrameNavTool::CentreKnobs() {
  const TPoint32 pad = CentredKnob(kPadSize, kPadSize, kPadKnob, kPadKnob);
  imageNavToolSmall->move(pad.X, pad.Y);
  const TPoint32 elevation = CentredKnob(kElevationW, kElevationH, kElevationW, kElevationKnobH);
  imageElevationToolSmall->move(elevation.X, elevation.Y);
}

bool TFrameNavTool::TreeHasEntries() {
  std::lock_guard lock(Core.Tree.TreeLock);
  return Core.Tree.TreeMapEntries.Count() > 1;
}

void TFrameNavTool::SyncElevationTrackbar(const TTreemapViewport& v) {
  // The flag is set around setValue so that the valueChanged it emits does not turn back into a
  // zoom in trackbarElevationChange.
  flagNoTrackbarOnChange = true;
  trackbarElevation->setValue(ElevationTrackbarPosition(v.WindowW(), v.CanvasW, kTrackbarMaximum));
  flagNoTrackbarOnChange = false;
}

void TFrameNavTool::ArrowStep(char direction) {
  if (!Canvas.IsTreemapAllowed()) return;
  std::lock_guard lock(Core.Tree.TreeLock);
  TTreemapViewport v = Layout.Viewport();
  ScrollByArrow(v, direction);
  Layout.SetViewport(v);
  if (UpdateScrollbars) UpdateScrollbars();
  // acquire is false because the lock is already held here.
  Canvas.DiskTreeMap_UpdateGraphFor(Core.Tree.Root(), false, false);
}

// ---- the pad ----

void TFrameNavTool::imageNavToolMouseDown(int x, int y) {
  MOUSE_DOWN_tool_X = x;
  MOUSE_DOWN_tool_Y = y;
  PointerX = x;
  PointerY = y;
  if (ShowTreemapSheet) ShowTreemapSheet();
  // Mode 0 means the press hit neither a band nor the knob, so ticks do nothing.
  Mode = 0;
  if (const char band = PadBandAt(x, y, kPadSize, kPadSize)) {
    // A band press steps once immediately and then again on each tick while held.
    ArrowStep(band);
    timerNavigation->start();
    Mode = 1;
  } else if (IsOnKnob(x, y, kPadSize, kPadSize)) {
    Mode = 2;
    timerNavigation->start();
    Dragging = true;
  }
}

void TFrameNavTool::imageNavToolMouseMove(int x, int y) {
  PointerX = x;
  PointerY = y;
  if (!Dragging) return;
  // The timer is restarted only when the pointer has moved at least kPadDragThreshold along both
  // axes from the press.
  if (!timerNavigation->isActive() && std::abs(x - MOUSE_DOWN_tool_X) >= kPadDragThreshold &&
      std::abs(y - MOUSE_DOWN_tool_Y) >= kPadDragThreshold)
    timerNavigation->start();
  const TPoint32 knob = DraggedPadKnob(x, y, kPadSize, kPadSize, kPadKnob, kPadKnob);
  imageNavToolSmall->move(knob.X, knob.Y);
}

void TFrameNavTool::imageNavToolMouseUp() {
  Dragging = false;
  timerNavigation->stop();
  CentreKnobs();
  // A pad press ends by recording the state in the zoom history once.
  Layout.DiskTreemap_PushState();
}

void TFrameNavTool::timerNavigationTimer() {
  std::lock_guard lock(Core.Tree.TreeLock);
  if (!TreeHasEntries()) return;
  if (Mode == 2) {
    TTreemapViewport v = Layout.Viewport();
    // The pan step comes from the pointer's position in the pad, so holding the knob still keeps
    // panning.
    PadPanStep(v, PointerX, PointerY, kPadSize, kPadSize);
    Layout.SetViewport(v);
    if (UpdateScrollbars) UpdateScrollbars();
    Canvas.DiskTreeMap_UpdateGraphFor(Core.Tree.Root(), false, false);
  } else if (Mode == 1) {
    // The band under the pointer now; outside every band this tick does nothing.
    if (const char band = PadBandAt(PointerX, PointerY, kPadSize, kPadSize)) ArrowStep(band);
  }
}

// ---- the elevation control ----

void TFrameNavTool::imageElevationToolMouseDown(int x, int y) {
  MOUSE_DOWN_tool_X = x;
  MOUSE_DOWN_tool_Y = y;
  if (ShowTreemapSheet) ShowTreemapSheet();
  Mode = 0;
  // The elevation control has no bands: only a press on its knob starts a drag.
  if (IsOnKnob(x, y, kElevationW, kElevationH)) {
    Mode = 2;
    Dragging = true;
  }
}

void TFrameNavTool::imageElevationToolMouseMove(int x, int y) {
  PointerX = x;
  PointerY = y;
  if (!Dragging || !Canvas.IsTreemapAllowed()) return;
  // The zoom timer starts at the first move while the treemap is allowed, not at the press.
  if (!timerElevation->isActive()) timerElevation->start();
  // The knob's offset from the top steers the zoom; 32 out of a range of 64 is the middle.
  ElevationOffset = DraggedElevationOffset(y, kElevationH, kElevationKnobH);
  imageElevationToolSmall->move(0, ElevationOffset);
  ElevationRange = kElevationH - kElevationKnobH;
}

void TFrameNavTool::imageElevationToolMouseUp() {
  Dragging = false;
  CentreKnobs();
  trackbarElevation2MouseUp_x();
}

void TFrameNavTool::trackbarElevation2MouseUp_x() {
  timerElevation->stop();
  trackbarElevation2->setValue(trackbarElevation2->maximum() / 2);
}

void TFrameNavTool::timerElevationTimer() {
  std::lock_guard lock(Core.Tree.TreeLock);
  if (!TreeHasEntries()) return;
  TDiskTreeMapEntry* current = Layout.Selection.CurrentNode;
  // A current entry below kZoomAnimationMinBytes stops the repeat and resets the slider with a
  // message, before any zoom.
  if (current && current->SizeTotal < kZoomAnimationMinBytes) {
    trackbarElevation2MouseUp_x();
    Core.UI.ShowMessage("Cannot zoom to this file because its size is too small");
    return;
  }
  const TTreemapViewport v = Layout.Viewport();
  // A viewport without a positive size gives nothing to scale.
  if (!(v.WindowW() > 0) || !(v.WindowH() > 0) || !(v.CanvasW > 0) || !(v.CanvasH > 0)) return;
  const TPointF f = ElevationZoomFactors(v, ElevationOffset, ElevationRange);
  // Zooms around the current node only while it has a box and lies in the view. The flag is
  // cleared afterwards so later zooms do not inherit it.
  Layout.ZoomAtCurrentNode = current && current->BoxInfo() &&
                             current->IsNodeVisible(v.ViewLeft, v.ViewTop, v.ViewRight, v.ViewBottom);
  // The zoom drifts towards the centre only when the knob's offset means zooming in.
  Layout.DriftToCentre = ElevationZoomsIn(ElevationOffset, ElevationRange);
  Layout.DiskTreeMap_ZoomToFactors(f.X, f.Y);
  edDebugTreemap_ZoomFactors->setText("x: " + QString::number(f.X) + ", y: " + QString::number(f.Y));
  Layout.ZoomAtCurrentNode = false;
}

void TFrameNavTool::trackbarElevationChange(int position) {
  // Ignored while SyncElevationTrackbar mirrors the view, or while the treemap is not allowed.
  if (flagNoTrackbarOnChange || !Canvas.IsTreemapAllowed()) return;
  std::lock_guard lock(Core.Tree.TreeLock);
  const TTreemapViewport v = Layout.Viewport();
  if (!(v.WindowW() > 0) || !(v.WindowH() > 0) || !(v.CanvasW > 0) || !(v.CanvasH > 0)) return;
  const TPointF f = TrackbarZoomFactors(v, position, trackbarElevation->maximum());
  Layout.ZoomAtCurrentNode = true;
  // The zoom drifts towards the centre only when the new X factor exceeds the current zoom, that
  // is, when zooming in.
  Layout.DriftToCentre = f.X > v.ZoomX();
  Layout.DiskTreeMap_ZoomToFactors(f.X, f.Y);
  Layout.ZoomAtCurrentNode = false;
  edDebugTreemap_ZoomFactors->setText("x: " + QString::number(f.X) + ", y: " + QString::number(f.Y));
  // After each slider change, focus goes back to the search box when that callback is set.
  if (FocusSearchBox) FocusSearchBox();
}

}  // namespace tarnfox
