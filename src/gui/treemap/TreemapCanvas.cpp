/*
 * Draws the shared tree as nested boxes into an offscreen image and copies that image to the
 * widget when painting, and turns mouse input into hover highlights, selection, drag panning,
 * double-click zoom and wheel zoom on the layout's viewport. Drawing works from one entry
 * downward, placing each box at its absolute rectangle minus the view origin. Access to the tree
 * goes through Core.Tree.TreeLock, a recursive mutex, so methods that already hold it draw with
 * acquire set to false. Two single-shot timers step the animated zoom and push one history state
 * after the wheel goes idle.
 */
#include "gui/treemap/TreemapCanvas.h"

#include <QContextMenuEvent>

#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "core/model/SizeMode.h"
#include "core/model/Core.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

const QColor kBorder(0xCC, 0xCC, 0xCC);
const QColor kSelectedFile(0x33, 0x33, 0xB3);
const QColor kSearchHit(0x44, 0xDD, 0x44);
const QColor kSelectedFolderFrame(0x00, 0x00, 0x80);

// Splits the stored date into parts with DecodeDateTime and formats them in the system locale's
// short date-and-time form.
QString DateText(TDateTime value) {
  const TDateParts p = DecodeDateTime(value);
  const QDateTime when(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second));
  return QLocale::system().toString(when, QLocale::ShortFormat);
}

}  // namespace

// Chooses a folder fill by nesting level from one of two nine-entry tables: palette 0 uses the
// first, any other value the second. Levels outside 0..8 get one fixed colour per palette; for
// example, level 2 with palette 0 gets the third kDefault entry.
QColor TTreemapCanvas::FolderColor(int level, int palette) {
  static const QRgb kDefault[] = {0x999999, 0x7777BB, 0xCC7777, 0x996699, 0xCCCC66,
                                  0x66CCCC, 0xCC66CC, 0x99CC99, 0xCC9999};
  static const QRgb kSecond[] = {0x999999, 0xFF9090, 0xFFC080, 0xFFFF33, 0x80FF80,
                                 0x80FFFF, 0x7777FF, 0x7777FF, 0x7777FF};
  if (level < 0 || level > 8) return QColor(palette == 0 ? 0x9966FF : 0x7777FF);
  return QColor(palette == 0 ? kDefault[level] : kSecond[level]);
}

TTreemapCanvas::TTreemapCanvas(TTarnfoxCore& core, TTreemapLayout& layout, QWidget* parent)
    : QWidget(parent), Core(core), Layout(layout) {
  setObjectName("imageDiskTreemap");
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
  setMinimumSize(100, 80);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Each 100 ms tick advances the zoom by one step, and the timer restarts itself while
  // DiskTreeMap_ZoomToFileTick returns true, so the animation runs until the layout reports it is
  // done or StopZoomAnimation is called.
  timerZoomToFile = new QTimer(this);
  timerZoomToFile->setInterval(100);
  timerZoomToFile->setSingleShot(true);
  connect(timerZoomToFile, &QTimer::timeout, this, [this] {
    if (Layout.DiskTreeMap_ZoomToFileTick()) timerZoomToFile->start();
    if (OnViewChanged) OnViewChanged();
    update();
  });
  // Every wheel step that zooms restarts this 300 ms timer, so a single history state is pushed
  // once the wheel pauses, not one state for each notch.
  timerPushZoomState_IdleMouseWheel = new QTimer(this);
  timerPushZoomState_IdleMouseWheel->setInterval(300);
  timerPushZoomState_IdleMouseWheel->setSingleShot(true);
  connect(timerPushZoomState_IdleMouseWheel, &QTimer::timeout, this, [this] {
    Layout.DiskTreemap_PushState();
    if (OnViewChanged) OnViewChanged();
  });
}

// ---- drawing ----

void TTreemapCanvas::DiskTreeMap_UpdateScreen() {
  std::lock_guard lock(Core.Tree.TreeLock);
  if (Core.Tree.TreeMapEntries.Count() > 0) DiskTreeMap_UpdateGraphFor(Core.Tree.Root(), false, true);
}

void TTreemapCanvas::DiskTreeMap_UpdateGraphFor(TDiskTreeMapEntry* entry, bool highlight,
                                                bool acquire) {
  if (!entry || Picture.isNull()) return;
  // With defer_lock, callers that already hold the tree lock (Hover, Click, the drag) pass acquire
  // as false. An empty tree returns before anything is painted.
  std::unique_lock<std::recursive_mutex> lock(Core.Tree.TreeLock, std::defer_lock);
  if (acquire) lock.lock();
  if (Core.Tree.TreeMapEntries.Count() == 0) return;
  QPainter painter(&Picture);
  painter.setFont(font());
  DrawEntry(painter, entry, highlight);
  painter.end();
  update();
}

// Works depth-first, painting a parent before its children so the children cover it. The highlight
// flag and BackColor are stored on the box before the visibility test.
void TTreemapCanvas::DrawEntry(QPainter& painter, TDiskTreeMapEntry* e, bool highlight) {
  if (e->EntryType == EntryType_File && !ShowFiles) return;
  TBoxInfo* box = e->BoxInfo();
  if (!box) return;
  box->Highlighed = highlight;
  const bool isFile = e->EntryType == EntryType_File;
  const bool isFolder = !isFile;
  box->BackColor = FolderColor(e->Level, FolderColors).rgb();

  const TAbsRect& a = box->AbsRect;
  // An empty box, or one entirely outside the view, returns before the recursion at the end, so
  // its whole subtree is skipped.
  if (!(a.Left < a.Right && a.Top < a.Bottom && a.Left <= Layout.ViewRight &&
        a.Top <= Layout.ViewBottom && a.Right >= Layout.ViewLeft && a.Bottom >= Layout.ViewTop))
    return;
  if (const TDiskTreeMapEntry* parent = e->ParentNodeIdx; parent && parent->BoxInfo()) {
    const TAbsRect& p = parent->BoxInfo()->AbsRect;
    // A child must lie within its parent's rectangle; otherwise a message is shown and that
    // subtree is not drawn.
    if (a.Left < p.Left || a.Top < p.Top || a.Right > p.Right || a.Bottom > p.Bottom) {
      Core.UI.ShowMessage("Graph calculated values are corrupt");
      return;
    }
  }
  // Absolute layout coordinates become picture coordinates by subtracting the truncated view
  // origin. For example, a.Left 500 with ViewLeft 420.7 gives dx 420 and left 80.
  const int dx = static_cast<int>(Layout.ViewLeft), dy = static_cast<int>(Layout.ViewTop);
  int left = a.Left - dx, top = a.Top - dy, right = a.Right - dx, bottom = a.Bottom - dy;
  const int b0 = bottom;
  const QPen borderPen(DebugPen ? QColor(Qt::red) : kBorder, 1);
  QColor brush = QColor::fromRgb(box->BackColor);
  QColor textColor = Qt::white;

  // Filling the whole picture when the root is drawn gives any area outside the root's box the
  // root's colour.
  if (e == Core.Tree.Root()) painter.fillRect(Picture.rect(), brush);
  if (left > right || top > bottom) {
    Core.UI.PopupMsg("(r.Left > r.Right) or (r.Top > r.Bottom)");
  } else {
    // Files are filled by priority: the selected file first, then a search hit, otherwise white
    // with black text.
    if (isFile) {
      if (e == Layout.Selection.SelectedFile) {
        brush = kSelectedFile;
      } else if (e->SearchResult) {
        brush = kSearchHit;
      } else {
        brush = Qt::white;
        textColor = Qt::black;
      }
    }
    painter.setPen(borderPen);
    painter.setBrush(brush);
    // Width and height are reduced by one because a 1-pixel outline covers w+1 pixels; left 10 and
    // right 20 outline x 10 to 19, so neighbouring boxes do not overlap.
    painter.drawRect(left, top, right - left - 1, bottom - top - 1);
    if (isFolder && e == Layout.Selection.SelectedFolder) {
      painter.setPen(QPen(kSelectedFolderFrame, 2));
      painter.setBrush(Qt::NoBrush);
      // The selected folder's 2-pixel frame sits one pixel inside the outline, and the fill brush
      // is restored afterwards.
      painter.drawRect(left + 1, top + 1, right - left - 2, bottom - top - 2);
      painter.setBrush(brush);
    }
  }

  // Labels go only on boxes at least 16 by 36 pixels. Clamping left and top to 0 keeps the labels
  // of boxes partly scrolled off the top-left edge visible.
  if (box->PixelsW > 15 && box->PixelsH > 35) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    painter.setPen(textColor);
    if (isFolder) {
      if (left < right && !FolderPicture.isNull()) painter.drawPixmap(left + 2, top - 1, FolderPicture);
      // The text starts 20 pixels to the right of the box edge, leaving room for the folder icon
      // drawn at left + 2.
      const QRect header(left + 20, top + 1, right - 2 - (left + 20), bottom - 2 - (top + 1));
      if (header.width() > 0 && header.height() > 0) {
        painter.setPen(Qt::white);
        // One line at the top: the children start 20 pixels below the box's edge.
        painter.drawText(header, Qt::AlignTop | Qt::TextSingleLine,
                         QString::fromUtf8(e->Name()) + ", " +
                             QString::fromStdString(SizeToGBMB(e->SizeTotal)));
      }
    } else {
      const QString name = QString::fromUtf8(e->Name());
      const QFontMetrics metrics = painter.fontMetrics();
      const int flags = Qt::TextWordWrap | Qt::AlignVCenter;
      // Heights are measured with word wrap and then capped, so the name leaves 20 pixels and the
      // info gets what remains. For a 100-pixel box with nameH 30, infoH is capped at 50.
      int nameH = metrics.boundingRect(QRect(0, 0, std::max(1, right), std::max(1, bottom)), flags, name).height();
      nameH = std::min(nameH, bottom - top - 20);
      const QString info = QString::fromStdString(SizeToGBMB(e->SizeTotal)) + "\n" + DateText(e->DateM());
      int infoH = metrics.boundingRect(QRect(0, 0, std::max(1, right), std::max(1, bottom)), flags, info).height();
      infoH = std::min(infoH, bottom - top - nameH - 20);
      // Centres the name-and-info block vertically. With top 0, bottom 100, nameH 30 and infoH 32,
      // top moves down by 50 - 31 = 19.
      top += (bottom - top) / 2 - (nameH + infoH) / 2;
      if (FileIcon && left < right) {
        const QPixmap icon = FileIcon(name);
        if (!icon.isNull()) painter.drawPixmap(left + 2, top - 1, icon);
      }
      const QRect nameRect(left + 20, top, right - 2 - (left + 20), nameH + 1);
      if (nameRect.width() > 0 && nameRect.height() > 0) painter.drawText(nameRect, flags, name);
      if (infoH > 10 && left < right) {
        const int sizeTop = nameRect.bottom() + 1 + 2;
        if (sizeTop + 20 < b0)
          painter.drawText(QRect(nameRect.left(), sizeTop, nameRect.width() + 2, 20), Qt::AlignLeft | Qt::AlignTop,
                           QString::fromStdString(SizeToGBMB(e->SizeTotal)));
        if (sizeTop + 16 + 20 < b0)
          painter.drawText(QRect(nameRect.left(), sizeTop + 16, nameRect.width() + 2, 20),
                           Qt::AlignLeft | Qt::AlignTop, DateText(e->DateM()));
      }
    }
  }
  for (TDiskTreeMapEntry* child : e->ChildrenEntries) DrawEntry(painter, child, highlight);
}

void TTreemapCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (Picture.isNull())
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
  else
    painter.drawImage(0, 0, Picture);
}

void TTreemapCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The picture is rebuilt only when the size really changes; the new image starts grey and the
  // layout is given the new size.
  if (Picture.size() == size()) return;
  Picture = QImage(size(), QImage::Format_RGB32);
  Picture.fill(QColor(0x80, 0x80, 0x80));
  Layout.ResizeTreeMapToCurrentScreen(width(), height());
  update();
}

// ---- navigation ----

void TTreemapCanvas::StopZoomAnimation() { timerZoomToFile->stop(); }

// Stops the zoom animation as a side effect, so every click, wheel step or context menu halts a
// running zoom first.
bool TTreemapCanvas::IsTreemapAllowed() {
  StopZoomAnimation();
  std::lock_guard lock(Core.Tree.TreeLock);
  return Core.Tree.TreeMapEntries.Count() > 0 && isEnabled();
}

void TTreemapCanvas::ZoomToNodeAnimated(TDiskTreeMapEntry* entry) {
  if (!entry) return;
  Layout.DiskTreeMap_ZoomToNode(entry);
  timerZoomToFile->start();
}

// Finds the innermost box under the cursor in absolute coordinates. Nothing hit, or the same entry
// as before, returns early, so the tooltip and highlight change only on a new entry; the old entry
// is redrawn plain before the new one is highlighted.
void TTreemapCanvas::Hover(const QPoint& position) {
  std::lock_guard lock(Core.Tree.TreeLock);
  TDiskTreeMapEntry* root = Core.Tree.Root();
  if (!root || Core.Tree.TreeMapEntries.Count() == 0) return;
  TDiskTreeMapEntry* hit =
      root->GetInnermostRectangleAt(position.x() + Layout.ViewLeft, position.y() + Layout.ViewTop);
  if (!hit || hit == Layout.Selection.HoverNode) return;
  if (Layout.Selection.HoverNode) DiskTreeMap_UpdateGraphFor(Layout.Selection.HoverNode, false, false);
  Layout.Selection.HoverNode = hit;
  MouseoverFilename = QString::fromStdString(Core.Tree.GetNodeFullPath(hit, Core.UI));
  setToolTip(MouseoverFilename + "\n" +
             QString::fromStdString(SizeToGBMB(hit->SizeTotal) +
                                    std::string(HardLinkMark(hit, Core.Tree.SizeMode))));
  DiskTreeMap_UpdateGraphFor(hit, true, false);
}

// Makes the hovered entry the current and selected one, taking its path from the hover text, then
// redraws the whole tree so the selection marks move.
void TTreemapCanvas::Click() {
  if (!IsTreemapAllowed()) return;
  std::lock_guard lock(Core.Tree.TreeLock);
  if (!Layout.Selection.HoverNode) return;
  Layout.Selection.CurrentNode = Layout.Selection.HoverNode;
  Layout.Selection.CurrentItemPath = MouseoverFilename.toStdString();
  DiskTreeMap_SelectNode(Layout.Selection, Layout.Selection.HoverNode);
  DiskTreeMap_UpdateGraphFor(Core.Tree.Root(), false, false);
  if (OnViewChanged) OnViewChanged();
}

bool TTreemapCanvas::SelectAt(const QPoint& position) {
  if (!IsTreemapAllowed()) return false;
  Hover(position);
  {
    // Hover keeps the last entry when nothing is drawn at the point; a menu must not act on it.
    std::lock_guard lock(Core.Tree.TreeLock);
    TDiskTreeMapEntry* root = Core.Tree.Root();
    const TDiskTreeMapEntry* hit =
        root ? root->GetInnermostRectangleAt(position.x() + Layout.ViewLeft,
                                             position.y() + Layout.ViewTop)
             : nullptr;
    if (!hit || hit != Layout.Selection.HoverNode) return false;
  }
  Click();
  return true;
}

void TTreemapCanvas::contextMenuEvent(QContextMenuEvent* event) {
  if (OnContextMenu && SelectAt(event->pos())) OnContextMenu(event->globalPos());
}

// Starts a possible drag and stops a running zoom, unless a double click is under way.
void TTreemapCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  DragStart = event->position().toPoint();
  Dragging = true;
  Dragged = false;
  if (!DoubleClickInProgress) StopZoomAnimation();
}

void TTreemapCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  if (!Dragging) {
    if (!DoubleClickInProgress) Hover(position);
    return;
  }
  StopZoomAnimation();
  const QPoint moved = position - DragStart;
  // Moves of 2 pixels or less on both axes are not a drag, so a slightly shaky click still
  // selects; for example, (2, -1) is ignored while (3, 0) pans.
  if (std::abs(moved.x()) <= 2 && std::abs(moved.y()) <= 2) return;
  {
    std::lock_guard lock(Core.Tree.TreeLock);
    if (Core.Tree.TreeMapEntries.Count() == 0) return;
    Layout.Selection.HoverNode = nullptr;
    // Shifts the viewport against the mouse so the picture follows the cursor. Because DragStart
    // is reset afterwards, each move applies only the change since the last one.
    TTreemapViewport v = Layout.Viewport();
    v.ViewLeft -= moved.x();
    v.ViewRight -= moved.x();
    v.ViewTop -= moved.y();
    v.ViewBottom -= moved.y();
    DiskTreeMap_ClampView(v);
    Layout.SetViewport(v);
    if (Layout.UpdateScrollbars) Layout.UpdateScrollbars();
    DiskTreeMap_UpdateGraphFor(Core.Tree.Root(), false, false);
  }
  Dragged = true;
  DragStart = position;
}

void TTreemapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A release selects only when it ended neither a drag nor a double click; history is pushed only
  // when the tree has more than one entry.
  const bool wasDoubleClick = DoubleClickInProgress;
  Dragging = false;
  DoubleClickInProgress = false;
  if (!wasDoubleClick && !Dragged) Click();
  if (Core.Tree.TreeMapEntries.Count() > 1) Layout.DiskTreemap_PushState();
  if (OnViewChanged) OnViewChanged();
}

// States are pushed before and after the zoom, so going back returns to the view before it. Ctrl
// opens the current path, Alt zooms to the parent, and otherwise the zoom goes to the entry
// itself, or to its parent when it is file-like.
void TTreemapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  DoubleClickInProgress = true;
  if (!IsTreemapAllowed()) return;
  Layout.DiskTreemap_PushState();
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  TDiskTreeMapEntry* current = Layout.Selection.CurrentNode;
  if (mods & Qt::ControlModifier) {
    if (OpenWithDesktop) OpenWithDesktop(QString::fromStdString(Layout.Selection.CurrentItemPath));
  } else if (mods & Qt::AltModifier) {
    if (current) ZoomToNodeAnimated(current->ParentNodeIdx ? current->ParentNodeIdx : current);
  } else if (current) {
    ZoomToNodeAnimated(current->IsFileLike() && current->ParentNodeIdx ? current->ParentNodeIdx : current);
  }
  Layout.DiskTreemap_PushState();
  if (OnViewChanged) OnViewChanged();
}

// Stores the cursor position in the layout before the zoom step; a positive delta zooms in. The
// idle timer restarts only when DiskTreeMap_WheelZoom returns true.
void TTreemapCanvas::wheelEvent(QWheelEvent* event) {
  if (!IsTreemapAllowed() || event->angleDelta().y() == 0) return;
  event->accept();
  const QPoint position = event->position().toPoint();
  Layout.MousePoint = TPointF{static_cast<float>(position.x()), static_cast<float>(position.y())};
  if (Layout.DiskTreeMap_WheelZoom(event->angleDelta().y() > 0))
    timerPushZoomState_IdleMouseWheel->start();
  if (OnViewChanged) OnViewChanged();
  update();
}

}  // namespace tarnfox
