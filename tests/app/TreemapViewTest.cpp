/*
 * Drives a real main window over a four-file fixture tree and checks the treemap through its
 * picture, its mouse handling and its menus. SetUp scans the fixture, waits until the window
 * reports it is initialized, and keeps the treemap view and its canvas. The helpers find a scanned
 * entry by name, turn its absolute box into picture coordinates and read a pixel from the canvas
 * bitmap. Tests send mouse, wheel and key events to the canvas or window, or call the view's
 * layout directly. They then read back the layout's selection and viewport, the bitmap, or the
 * signals and menus the view produces.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/MainWindow.h"
#include "gui/treemap/DiskTreeMapView.h"
#include "gui/treemap/TreemapCanvas.h"
#include "gui/treemap/TreemapContextMenu.h"
#include "gui/treemap/TreemapDebugPanel.h"
#include "gui/widgets/FadingPopup.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

// A window of a fixed size showing the treemap of a small fixture tree.
class TreemapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The four sizes add up to 1,000,010 bytes, so big.bin takes about 60% of the area and
    // tiny.txt about one hundred thousandth of it.
    Dir.File("data/big.bin", 600000);
    Dir.File("data/sub/mid.bin", 300000);
    Dir.File("data/sub/deeper/small.bin", 100000);
    Dir.File("data/tiny.txt", 10);
    TMainWindowOptions options;
    // The scanned folder is given as an argument, and settings and temporary files are placed
    // inside the test folder.
    options.Arguments = {Dir / "data"};
    options.AppSettingsPath = Dir.Dir("settings") + "/";
    options.PerUserTempFolder = Dir.Dir("temp") + "/";
    Window = std::make_unique<TFormMain>(TPlatform::Default(), options);
    // Makes the notifier always see a foreground that is not full screen, whatever the desktop
    // running the test shows.
    Window->PopupNotifier().ForegroundIsFullScreen = [] { return false; };
    // A fixed size keeps the box geometry that the pixel checks rely on the same on every run.
    Window->resize(1000, 700);
    Window->show();
    // Waits up to 20 seconds for programInitialized; a failing ASSERT here stops the test before
    // any body runs with null view pointers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->programInitialized; }, 20000));
    View = Window->DiskTreeMap();
    Canvas = View->imageDiskTreemap;
  }

  // Linear search over the treemap's entries that skips null slots; it returns the first entry
  // whose name matches exactly, or nullptr when none does. The fixture's names are unique, so the
  // first match is the only one.
  TDiskTreeMapEntry* Find(const std::string& name) {
    TTreeModel& tree = Window->Core().Tree;
    for (int32_t i = 0; i < tree.TreeMapEntries.Count(); ++i)
      if (TDiskTreeMapEntry* e = tree.TreeMapEntries[i]; e && name == e->Name()) return e;
    return nullptr;
  }
  // A point inside the entry's box, in picture coordinates.
  QPoint Inside(const TDiskTreeMapEntry* e, int dx = 8, int dy = 30) {
    // AbsRect is in the coordinates of the whole, possibly zoomed, treemap; subtracting the
    // layout's view offset gives the position in the visible picture. For example a box at Left
    // 120 with ViewLeft 100 and dx 8 gives x 28.
    const TAbsRect& r = e->BoxInfo()->AbsRect;
    return QPoint(r.Left - static_cast<int>(View->Layout->ViewLeft) + dx,
                  r.Top - static_cast<int>(View->Layout->ViewTop) + dy);
  }
  // Reads the canvas's own bitmap, so only the drawn treemap is checked and not the widget around
  // it.
  QColor Pixel(const QPoint& p) { return Canvas->Bitmap().pixelColor(p); }

  TTempDir Dir;
  std::unique_ptr<TFormMain> Window;
  TFormDiskTreeMap* View = nullptr;
  TTreemapCanvas* Canvas = nullptr;
};

TEST_F(TreemapViewTest, PixelsShowLevelsSelectionAndLabels) {
  // Equal sizes make picture coordinates and canvas widget coordinates the same, which the events
  // sent below depend on.
  ASSERT_EQ(Canvas->Bitmap().size(), Canvas->size());
  EXPECT_EQ(Pixel(QPoint(Canvas->width() - 4, 8)), QColor(0x99, 0x99, 0x99));  // the root's fill
  TDiskTreeMapEntry* sub = Find("sub");
  TDiskTreeMapEntry* deeper = Find("deeper");
  ASSERT_TRUE(sub && sub->BoxInfo() && deeper && deeper->BoxInfo());
  // sub lies one level below the root and deeper two levels; each fill must be palette 0's colour
  // for its level.
  EXPECT_EQ(Pixel(Inside(sub, 3, 22)), TTreemapCanvas::FolderColor(1, 0));
  EXPECT_EQ(Pixel(Inside(deeper, 3, 22)), TTreemapCanvas::FolderColor(2, 0));
  Window->rgFolderColors->setCurrentIndex(1);  // the second palette redraws at once
  EXPECT_EQ(Pixel(Inside(sub, 3, 22)), QColor(0xFF, 0x90, 0x90));
  Window->rgFolderColors->setCurrentIndex(0);
  // Checks the colour of a deep level directly in both palettes, without needing so deep a tree.
  EXPECT_EQ(TTreemapCanvas::FolderColor(12, 0), QColor(0x99, 0x66, 0xFF));
  EXPECT_EQ(TTreemapCanvas::FolderColor(12, 1), QColor(0x77, 0x77, 0xFF));

  // A click selects the file: it turns dark blue.
  TDiskTreeMapEntry* big = Find("big.bin");
  ASSERT_TRUE(big && big->BoxInfo());
  const QPoint corner = Inside(big, 3, 3);
  // Before the click the unselected file's fill at the box corner is white.
  EXPECT_EQ(Pixel(corner), QColor(Qt::white));
  // Sent straight to the picture: no button state left over from other tests can turn the
  // hover into a drag or the click into a double-click.
  QMouseEvent hover(QEvent::MouseMove, QPointF(corner), Canvas->mapToGlobal(QPointF(corner)),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // Press and release follow at the same point with no movement between them, so they make a plain
  // click rather than a drag.
  QApplication::sendEvent(Canvas, &hover);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(corner), Canvas->mapToGlobal(QPointF(corner)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Canvas, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(corner),
                      Canvas->mapToGlobal(QPointF(corner)), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(Canvas, &release);
  // Both the layout's selection and the redrawn pixel are checked, so the model and the picture
  // must agree.
  EXPECT_EQ(View->Layout->Selection.SelectedFile, big);
  EXPECT_EQ(Pixel(corner), QColor(0x33, 0x33, 0xB3));

  // Labels only in boxes larger than 15 x 35: the big file has white text pixels other than
  // its fill, a box too small for a label has none.
  auto hasText = [&](const TDiskTreeMapEntry* e) {
    // The fill is sampled at the box corner; any other colour inside the scanned margins counts as
    // label text.
    const TAbsRect& r = e->BoxInfo()->AbsRect;
    const QColor fill = Pixel(Inside(e, 3, 3));
    for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
      for (int x = r.Left + 22; x < r.Right - 3; ++x)
        if (Pixel(QPoint(x, y)) != fill) return true;
    return false;
  };
  EXPECT_TRUE(hasText(big));
  TDiskTreeMapEntry* tiny = Find("tiny.txt");
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->BoxInfo(), nullptr);  // 10 bytes of a megabyte: under 5 pixels, not drawn
}

TEST_F(TreemapViewTest, WheelKeepsThePointUnderTheMouseAndBackForwardReturn) {
  const QPoint mouse(700, 300);
  const TTreemapViewport before = View->Layout->Viewport();
  // A wheel step of 120 zooms in around the mouse, keeping the same fraction of the canvas width
  // under it. For example with ViewLeft 0, CanvasW 1000 and the mouse at 700 the fraction is 0.7;
  // if the canvas grows to 2000, ViewLeft must become 700 so that (700 + 700) / 2000 is again 0.7.
  const float canvasX = before.ViewLeft + mouse.x();
  const float fraction = canvasX / before.CanvasW;
  QWheelEvent wheel(QPointF(mouse), Canvas->mapToGlobal(QPointF(mouse)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Canvas, &wheel);
  const TTreemapViewport after = View->Layout->Viewport();
  EXPECT_GT(after.CanvasW, before.CanvasW);
  EXPECT_NEAR((after.ViewLeft + mouse.x()) / after.CanvasW, fraction, 1e-4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return View->bGoBack2->isEnabled(); }, 2000));  // 300 ms later

  // Back must restore the exact width from before the wheel; Forward is only compared within one
  // pixel.
  QTest::mouseClick(View->bGoBack2, Qt::LeftButton);
  EXPECT_FLOAT_EQ(View->Layout->Viewport().CanvasW, before.CanvasW);
  EXPECT_TRUE(View->bGoForward2->isEnabled());
  QTest::mouseClick(View->bGoForward2, Qt::LeftButton);
  EXPECT_NEAR(View->Layout->Viewport().CanvasW, after.CanvasW, 1.0);
}

TEST_F(TreemapViewTest, DragOfTwoPixelsDoesNotPanThreeDoes) {
  // Zoom in first so that there is room to pan.
  for (int i = 0; i < 4; ++i) View->Layout->bTreeMap_ZoomInOutClick(true);
  const float left = View->Layout->ViewLeft;
  const QPoint start(400, 300);
  // The press starts a possible drag at the start point; the moves are sent with the left button
  // held so that they count as dragging.
  QTest::mousePress(Canvas, Qt::LeftButton, {}, start);
  QMouseEvent twoPixels(QEvent::MouseMove, QPointF(start + QPoint(-2, 0)),
                        Canvas->mapToGlobal(QPointF(start + QPoint(-2, 0))), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Canvas, &twoPixels);
  // A 2-pixel move stays under the drag threshold and leaves the view where it was.
  EXPECT_FLOAT_EQ(View->Layout->ViewLeft, left);
  QMouseEvent threePixels(QEvent::MouseMove, QPointF(start + QPoint(-3, 0)),
                          Canvas->mapToGlobal(QPointF(start + QPoint(-3, 0))), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Canvas, &threePixels);
  // Once past the threshold the whole 3-pixel move pans at once: moving the mouse left by 3 moves
  // the view right by 3, so the picture follows the mouse.
  EXPECT_FLOAT_EQ(View->Layout->ViewLeft, left + 3);
  // Ends the drag begun by the press.
  QTest::mouseRelease(Canvas, Qt::LeftButton, {}, start + QPoint(-3, 0));
}

TEST_F(TreemapViewTest, DebugPanelTestTreeAndZoomHere) {
  // Ctrl+Shift+D on the window opens the debug panel inside the treemap view.
  QTest::keyClick(Window.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(View->panelDebug->isVisible());
  View->panelDebug->edZoomToFolder->setText(QString::fromStdString(Dir / "data/SUB"));
  QTest::mouseClick(View->panelDebug->findChild<QPushButton*>("bZoomHere"), Qt::LeftButton);
  EXPECT_EQ(View->Layout->Selection.SelectedFolder, Find("sub"));  // case ignored
  // Three lines give the new root its three children; as sizes in mebibytes, 2 and 1 and 1 add up
  // to the 4 << 20 checked below.
  View->panelDebug->edTestDiskTreeMap->setPlainText("2\n1\nx");
  QTest::mouseClick(View->panelDebug->findChild<QPushButton*>("bTestDiskTreeMap"), Qt::LeftButton);
  TTreeModel& tree = Window->Core().Tree;
  ASSERT_EQ(tree.Root()->ChildrenEntries.Count(), 3u);
  EXPECT_EQ(tree.Root()->SizeTotal, 4 << 20);  // "x" counts as 1
  // Building the test tree also fills the timing field.
  EXPECT_FALSE(View->panelDebug->edDebugTreemapTiming->text().isEmpty());
}

}  // namespace
}  // namespace tarnfox

namespace tarnfox {
namespace {

// Object names of all the menu's actions in order with separators left out, so a whole menu
// compares as one list.
QStringList VisibleItems(QMenu* menu) {
  QStringList names;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) names << action->objectName();
  return names;
}

// The right-click menu for a file and for a folder, and its items reaching the file operations.
TEST_F(TreemapViewTest, ContextMenuForAFileAndForAFolder) {
  // The menu builder is found as a child object of the view.
  TTreemapContextMenu* menus = View->findChild<TTreemapContextMenu*>();
  ASSERT_NE(menus, nullptr);
  TDiskTreeMapEntry* big = Find("big.bin");
  ASSERT_TRUE(big && big->BoxInfo());
  // Selecting through the canvas picks the entry the menu is built for; SelectAt returns false
  // where no box is drawn, as checked further down.
  ASSERT_TRUE(Canvas->SelectAt(Inside(big)));
  // Build returns a new menu that the caller owns, hence the unique_ptr and the reset before
  // rebuilding.
  std::unique_ptr<QMenu> menu(menus->Build());
  EXPECT_EQ(VisibleItems(menu.get()),
            (QStringList{"piTreemapCurrentItem", "piOpenFileOrFolder", "piLocateInExplorer",
                         "piZoomToFileContainer", "piZoomToFile", "piCommandLineHere",
                         "piKolvexhere", "piRename", "piCopyFiles", "piMoveFiles",
                         "piDeleteFiles", "piCopyFilename", "piShellProperties"}));
  // The first item names the selection: 600,000 bytes are 585.9375 KB, shown as 585.94KB, followed
  // by the full path.
  EXPECT_EQ(menu->actions().front()->text(),
            QString::fromStdString("585.94KB, " + Dir / "data/big.bin" + " ]"));
  EXPECT_EQ(menu->findChild<QAction*>("piOpenFileOrFolder")->text(), "Open / Execute file");
  // Triggering the delete item only emits fileOperationRequested with an operation number and the
  // path, which the spy records.
  QSignalSpy operations(View, &TFormDiskTreeMap::fileOperationRequested);
  menu->findChild<QAction*>("piDeleteFiles")->trigger();
  ASSERT_EQ(operations.count(), 1);
  EXPECT_EQ(operations.at(0).at(0).toInt(), 2);
  EXPECT_EQ(operations.at(0).at(1).toString(), QString::fromStdString(Dir / "data/big.bin"));
  menu->findChild<QAction*>("piCopyFilename")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(Dir / "data/big.bin"));
  QStringList messages;
  // Messages are collected here instead of being shown, so the case of the missing program can be
  // checked.
  menus->ShowMessage = [&](const QString& text) { messages << text; };
  menu->findChild<QAction*>("piKolvexhere")->trigger();
  EXPECT_EQ(messages, QStringList{"Kolvex is not installed"});

  EXPECT_FALSE(Canvas->SelectAt(QPoint(-50, -50))) << "nothing is drawn there";
  TDiskTreeMapEntry* sub = Find("sub");
  ASSERT_TRUE(Canvas->SelectAt(Inside(sub, 3, 22)));
  menu.reset(menus->Build());
  // For a folder the open item gets its folder text and the file-only zoom item is absent.
  EXPECT_EQ(menu->findChild<QAction*>("piOpenFileOrFolder")->text(), "Open folder");
  EXPECT_NE(menu->findChild<QAction*>("piTarnfoxHere"), nullptr);
  EXPECT_EQ(menu->findChild<QAction*>("piZoomToFile"), nullptr);
  QAction* zoomToChild = nullptr;
  for (QAction* action : menu->actions())
    if (action->objectName() == "piZoomToChild") zoomToChild = action;
  ASSERT_NE(zoomToChild, nullptr);
  ASSERT_NE(zoomToChild->menu(), nullptr);
  // Only child folders become zoom targets: mid.bin is a file, so deeper is the single submenu
  // entry.
  EXPECT_EQ(zoomToChild->menu()->actions().size(), 1);
  EXPECT_EQ(zoomToChild->menu()->actions().front()->text(), "deeper");
}

}  // namespace
}  // namespace tarnfox
