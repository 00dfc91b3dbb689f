// The treemap picture: an off-screen image the renderer draws the visible boxes on, shown as
// it is, plus the mouse: hover, click, double-click, drag to pan and the wheel to zoom.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "core/treemap/TreemapLayout.h"

class QTimer;

namespace tarnfox {

class TTarnfoxCore;

class TTreemapCanvas : public QWidget {
  Q_OBJECT

 public:
  TTreemapCanvas(TTarnfoxCore& core, TTreemapLayout& layout, QWidget* parent = nullptr);

  // Draws `entry` and its subtree onto the picture; takes the tree lock when `acquire`.
  void DiskTreeMap_UpdateGraphFor(TDiskTreeMapEntry* entry, bool highlight, bool acquire);
  void DiskTreeMap_UpdateScreen();

  QImage& Bitmap() { return Picture; }
  // Palette: 0 the default colours, anything else the second palette.
  int FolderColors = 0;
  bool ShowFiles = true;          // "Show Files" of the debug panel
  bool DebugPen = false;          // red borders ("debug" on the command line)
  std::function<QPixmap(const QString& name)> FileIcon;  // the icon cache; may return null
  QPixmap FolderPicture;          // drawn before every folder header
  std::function<void()> OnViewChanged;  // after panning, for the scroll bars
  std::function<void(const QString& path)> OpenWithDesktop;  // Ctrl + double-click

  // Fill colour of a folder at a depth, and of a file in a state.
  static QColor FolderColor(int level, int palette);

  void StopZoomAnimation();
  bool IsTreemapAllowed();
  void ZoomToNodeAnimated(TDiskTreeMapEntry* entry);
  // Makes the entry at `position` the hovered and current one, as a click does; false when
  // the tree is empty or nothing is drawn there.
  bool SelectAt(const QPoint& position);
  // A right click selected an entry: the owner shows its menu at this screen position.
  std::function<void(const QPoint& globalPosition)> OnContextMenu;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void DrawEntry(QPainter& painter, TDiskTreeMapEntry* entry, bool highlight);
  void Hover(const QPoint& position);
  void Click();

  TTarnfoxCore& Core;
  TTreemapLayout& Layout;
  QImage Picture;
  QTimer* timerZoomToFile;
  QTimer* timerPushZoomState_IdleMouseWheel;
  QPoint DragStart;
  bool Dragging = false;
  bool Dragged = false;
  bool DoubleClickInProgress = false;
  QString MouseoverFilename;
};

}  // namespace tarnfox
