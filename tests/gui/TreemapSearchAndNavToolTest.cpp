// The treemap's search box, results panel, navigation pad and elevation control, driven with
// Qt Test input on a scanned fixture tree, without the main window.
#include <gtest/gtest.h>

#include <cmath>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/treemap/NavigationTool.h"
#include "gui/treemap/DiskTreeMapView.h"
#include "gui/treemap/TreemapCanvas.h"
#include "gui/treemap/TreemapNavTool.h"
#include "gui/treemap/TreemapSearchPanel.h"
#include "support/Fixture.h"
#include "support/TestViewHost.h"

namespace tarnfox {
namespace {

using testing::TTempDir;
using testing::TTestViewHost;

// Places a TFormDiskTreeMap in a test host, with its top panel moved into the host's layout, then
// scans five files and exposes the search panel and the navigation pad. The sizes 400000, 300000,
// 200000, 100000 and 5 bytes give distinct sort orders and one entry too small to zoom to.
class TreemapSearchAndNavTool : public ::testing::Test {
 protected:
  // Dir is declared before Host, so its folders exist when Host is built from them.
  TreemapSearchAndNavTool()
      : Host(TPlatform::Default(), Dir.Dir("settings") + "/", Dir.Dir("temp") + "/") {}

  void SetUp() override {
    Dir.File("data/album/one.mp3", 400000);
    Dir.File("data/album/two.mp3", 300000);
    Dir.File("data/live/three.mp3", 200000);
    Dir.File("data/docs/readme.txt", 100000);
    Dir.File("data/docs/tiny.txt", 5);
    // The layout and Page are parented to Host, so Qt deletes them with Host, and the raw pointers
    // are never deleted by the fixture.
    auto* layout = new QVBoxLayout(&Host);
    layout->setContentsMargins(0, 0, 0, 0);
    Page = new TFormDiskTreeMap(Host, &Host);
    layout->addWidget(Page);
    Page->panelTreemapTop->setParent(&Host);  // the search box must be visible to take focus
    layout->insertWidget(0, Page->panelTreemapTop);
    Host.resize(1000, 700);
    Host.show();
    // Waits until the window is exposed so that focus and synthetic mouse input reach real,
    // visible widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    Search = Page->Search;
    Nav = Page->panelNavigation;
    Page->edTreemapDirectory->setText(QString::fromStdString(Dir / "data"));
    Page->bStartTreemapClick();
  }

  // Linear search over TreeMapEntries that skips null slots. It returns the first entry with that
  // name, or nullptr.
  TDiskTreeMapEntry* Find(const std::string& name) {
    TTreeModel& tree = Host.Core().Tree;
    for (int32_t i = 0; i < tree.TreeMapEntries.Count(); ++i)
      if (TDiskTreeMapEntry* e = tree.TreeMapEntries[i]; e && name == e->Name()) return e;
    return nullptr;
  }
  // Converts the entry's absolute box to bitmap coordinates by subtracting the view's left and top
  // edges, then samples 3 pixels in from the box's top-left corner.
  QColor PixelOf(const TDiskTreeMapEntry* e) {
    const TAbsRect& r = e->BoxInfo()->AbsRect;
    return Page->imageDiskTreemap->Bitmap().pixelColor(r.Left - static_cast<int>(Page->Layout->ViewLeft) + 3,
                                                       r.Top - static_cast<int>(Page->Layout->ViewTop) + 3);
  }
  int Rows() { return Search->lvSearchResults->model()->rowCount(); }
  QString Cell(int row, int column) {
    return Search->lvSearchResults->model()->index(row, column).data().toString();
  }
  // Types character by character, so every keystroke passes through the search box's edit
  // handling.
  void Type(const QString& text) {
    Search->edSearchTerm->clear();
    QTest::keyClicks(Search->edSearchTerm, text);
  }
  TTreemapViewport Viewport() { return Page->Layout->Viewport(); }

  TTempDir Dir;
  TTestViewHost Host;
  TFormDiskTreeMap* Page = nullptr;
  TTreemapSearchPanel* Search = nullptr;
  TFrameNavTool* Nav = nullptr;
};

// Fill colour expected on the boxes of entries that match the search.
const QColor kSearchColour(0x44, 0xDD, 0x44);

TEST_F(TreemapSearchAndNavTool, TypingSearchesAfterThreeCharactersAndMarksTheHits) {
  TDiskTreeMapEntry* one = Find("one.mp3");
  TDiskTreeMapEntry* readme = Find("readme.txt");
  ASSERT_TRUE(one && one->BoxInfo() && readme && readme->BoxInfo());
  Type("mp");
  EXPECT_FALSE(Search->timerSearch->isActive()) << "two characters start no search";
  // Key_3 adds the third character, making "mp3" and starting the timer.
  QTest::keyClick(Search->edSearchTerm, Qt::Key_3);
  EXPECT_TRUE(Search->timerSearch->isActive());
  // Search runs 300 ms after the last keystroke, not on each key.
  EXPECT_EQ(Search->timerSearch->interval(), 300);
  EXPECT_EQ(Rows(), 0) << "not before the pause";
  // The three mp3 files match.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 3; }, 2000));
  EXPECT_TRUE(Search->panelSearchResults->isVisible());
  EXPECT_GE(Search->panelSearchResults->width(), 80) << "the first results get the default place";
  EXPECT_EQ(PixelOf(one), kSearchColour);
  // readme.txt does not match and keeps the plain white fill.
  EXPECT_EQ(PixelOf(readme), QColor(Qt::white));
  Search->lvSearchResultsColumnClick(1);  // the largest first
  EXPECT_EQ(Cell(0, 0), "one.mp3");
  // 400000 / 1024 = 390.625, shown with two decimals as "390.63KB".
  EXPECT_EQ(Cell(0, 1), "390.63KB");
  EXPECT_EQ(Cell(0, 2), QString::fromStdString(Dir / "data/album/one.mp3"));
  EXPECT_EQ(Search->lvSearchResults->model()->headerData(2, Qt::Horizontal), "Path");

  // Back to two characters: marks and list go at once.
  QTest::keyClick(Search->edSearchTerm, Qt::Key_Backspace);
  // Dropping below three characters clears the list and the marks at once, without waiting for the
  // timer.
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(one->SearchResult);
  EXPECT_EQ(PixelOf(one), QColor(Qt::white));
  QTest::mouseClick(Search->bSearch, Qt::LeftButton);
  EXPECT_EQ(Host.UI.TakeMessages(),
            std::vector<std::string>{"Search term must have at least 3 characters"});

  // The button searches at once; "-" excludes, a folder's name matches what lies below it.
  Type("mp3 -live");
  QTest::mouseClick(Search->bSearch, Qt::LeftButton);
  // "-live" drops three.mp3, which sits in live/, and leaves the two album files.
  EXPECT_EQ(Rows(), 2);
  Type("album");
  QTest::mouseClick(Search->bSearch, Qt::LeftButton);
  EXPECT_EQ(Rows(), 3);  // the folder and its two files
  Type("nothing here");
  QTest::mouseClick(Search->bSearch, Qt::LeftButton);
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(Search->panelSearchResults->isVisible()) << "no hits hide the panel";
}

TEST_F(TreemapSearchAndNavTool, ResultsSortZoomAndCloseOnSelect) {
  Type("mp3");
  QTest::mouseClick(Search->bSearch, Qt::LeftButton);
  ASSERT_EQ(Rows(), 3);
  QHeaderView* header = Search->lvSearchResults->horizontalHeader();
  const auto clickColumn = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  };
  // Size sorts descending on the first click and ascending on the second. three.mp3, at 200000
  // bytes, is the smallest.
  clickColumn(1);
  EXPECT_EQ(Cell(0, 0), "one.mp3") << "the largest first";
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  clickColumn(1);
  EXPECT_EQ(Cell(0, 0), "three.mp3");
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  // The name column sorts ascending: one, three, two.
  clickColumn(0);
  EXPECT_EQ((QStringList{Cell(0, 0), Cell(1, 0), Cell(2, 0)}),
            (QStringList{"one.mp3", "three.mp3", "two.mp3"}));

  // No row selected: no menu. The selected row's menu acts on its path.
  QStringList menuItems;
  // Records the object names of the menu's non-separator actions, then triggers the copy-filename
  // action, so the clipboard can be checked without showing a popup.
  Search->ShowMenu = [&](QMenu* menu) {
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) menuItems << action->objectName();
    for (QAction* action : menu->actions())
      if (action->objectName() == "piSearchCopyFilename") action->trigger();
  };
  // Emitting the signal directly runs the view's context-menu handler without a real right-click.
  emit Search->lvSearchResults->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(menuItems.isEmpty());
  Search->lvSearchResults->selectRow(2);
  emit Search->lvSearchResults->customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(menuItems, (QStringList{"piSearchOpenFileLocation", "piSearchCommandPromptHere",
                                    "piSearchCopyFilename", "pi_search_ShellProperties"}));
  // Row 2 in name order is two.mp3, so its full path is what gets copied.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(Dir / "data/album/two.mp3"));

  Search->cbCloseOnSelect->setChecked(true);
  Search->lvSearchResults->selectRow(2);
  // With close-on-select checked, a double-click zooms to the entry, hides the panel, shows the
  // button that brings it back, and returns focus to the search box.
  emit Search->lvSearchResults->doubleClicked(Search->lvSearchResults->currentIndex());
  EXPECT_EQ(Page->Layout->Selection.ZoomTargetNode, Find("two.mp3"));
  EXPECT_FALSE(Search->panelSearchResults->isVisible());
  EXPECT_TRUE(Search->bShowSearchResults->isVisible());
  EXPECT_EQ(Host.focusWidget(), Search->edSearchTerm);
  QTest::mouseClick(Search->bShowSearchResults, Qt::LeftButton);
  EXPECT_TRUE(Search->panelSearchResults->isVisible());
  EXPECT_FALSE(Search->bShowSearchResults->isVisible());
}

TEST_F(TreemapSearchAndNavTool, ResultsFollowRescansAndChanges) {
  Type("mp3");
  QTest::mouseClick(Search->bSearch, Qt::LeftButton);
  ASSERT_EQ(Rows(), 3);
  Dir.File("data/live/four.mp3", 150000);
  Page->bStartTreemapClick();
  // Starting a scan clears the list before the new tree exists.
  EXPECT_EQ(Rows(), 0) << "a new scan drops the old tree's results";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 4; }, 2000)) << "and searches the new tree";
  EXPECT_TRUE(Find("four.mp3")->SearchResult);

  // A change removes a listed file; the monitor runs the search again.
  const bool panelShown = Search->panelSearchResults->isVisible();
  {
    std::lock_guard lock(Host.Core().Tree.TreeLock);
    TDiskTreeMapEntry* three = Find("three.mp3");
    // Unlinks three.mp3 from its parent and frees its subtree under TreeLock, as a change seen on
    // disk would.
    three->ParentNodeIdx->ChildrenEntries.Remove(three);
    three->FreeSubtree(Host.Core().Tree.TreeMapEntries);
  }
  Search->Rerun();
  // Four hits minus the removed three.mp3 leaves three rows.
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(Search->panelSearchResults->isVisible(), panelShown);

  // The debug test tree replaces every entry: the list reads as empty at once.
  Page->Layout->bTestDiskTreeMapClick("x", {"1", "2"});
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(Cell(0, 0).isEmpty());
}

TEST_F(TreemapSearchAndNavTool, PanelStaysAtLeastHalfInsideTheTreemap) {
  struct Case {
    QRect Client;
    QPoint Expected;
  };
  // Parent 600 x 400; client 200 x 100.
  const Case cases[] = {
      {{10, 20, 200, 100}, {10, 20}},     // inside: stays
      {{10, 380, 200, 100}, {10, 300}},   // middle below the bottom: wholly inside
      {{10, -70, 200, 100}, {10, -50}},   // middle above the top: middle on the top edge
      {{550, 20, 200, 100}, {500, 20}},   // middle right of the right edge
      {{-150, 20, 200, 100}, {-100, 20}}, // middle left of the left edge
      {{-100, -50, 200, 100}, {-100, -50}},
  };
  // Worked case: the client at 10,380 has its middle at y 430, below 400, and goes to y 300,
  // wholly inside. The client at -100,-50 has its middle exactly at 0,0 and is left where it is.
  for (const Case& c : cases)
    EXPECT_EQ(AdjustClientToParent_PartialOK(c.Client, 600, 400), c.Expected) << c.Client.x() << "," << c.Client.y();

  Type("mp3");
  QTest::mouseClick(Search->bSearch, Qt::LeftButton);
  ASSERT_TRUE(Search->panelSearchResults->isVisible());
  QWidget* treemapPanel = Page->findChild<QWidget*>("panelDiskTreemap");
  const QPoint top = treemapPanel->mapTo(Page, QPoint(0, 0));
  // Dragged by its caption far above the treemap: back until its middle sits on the top edge.
  QWidget* caption = Search->panelSearchResults->findChild<QWidget*>("panelSearchResultsCaption");
  ASSERT_NE(caption, nullptr);
  const int x = Search->panelSearchResults->x();
  const QPoint grip(10, caption->height() / 2);
  QTest::mousePress(caption, Qt::LeftButton, {}, grip);
  // Moves the pointer up by the panel's y plus 100, which lifts its top 100 pixels above the page,
  // and 15 pixels right.
  QTest::mouseMove(caption, grip + QPoint(15, -Search->panelSearchResults->y() - 100));
  QTest::mouseRelease(caption, Qt::LeftButton, {}, grip);
  const int h = Search->panelSearchResults->height();
  // top.y() + h/2 - h is the treemap's top edge minus half the panel's height, so the panel's
  // middle lies on that edge.
  EXPECT_EQ(Search->panelSearchResults->y(), top.y() + h / 2 - h);
  // The horizontal part of the drag is applied unchanged.
  EXPECT_EQ(Search->panelSearchResults->x(), x + 15);
}

TEST_F(TreemapSearchAndNavTool, PadBandsScrollUntilReleaseAndTheKnobPans) {
  // Zooming in six times makes the canvas larger than the window, which leaves room to scroll.
  for (int i = 0; i < 6; ++i) Page->Layout->bTreeMap_ZoomInOutClick(true);
  {
    TTreemapViewport v = Viewport();
    // Moves the view 200 down and clamps it into the canvas, so the pad has room to scroll up
    // again.
    v.ViewTop += 200;
    v.ViewBottom += 200;
    DiskTreeMap_ClampView(v);
    Page->Layout->SetViewport(v);
  }
  const float startTop = Viewport().ViewTop;
  // One pad step is 6 % of the window's width.
  const float step = 0.06f * Viewport().WindowW();
  // At least three steps of room are needed so that the timed steps are not stopped by the top
  // edge.
  ASSERT_GT(startTop, 3 * step);
  // A corner does nothing.
  QTest::mousePress(Nav->imageNavTool, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(Nav->timerNavigation->isActive());
  QTest::mouseRelease(Nav->imageNavTool, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FLOAT_EQ(Viewport().ViewTop, startTop);
  // 10 pixels below the top edge: one step at once, then one every 100 ms until release.
  QTest::mousePress(Nav->imageNavTool, Qt::LeftButton, {}, QPoint(39, 10));
  EXPECT_NEAR(Viewport().ViewTop, startTop - step, 0.01);
  // Passing 1.5 steps in total means the timer added at least one step after the first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewport().ViewTop < startTop - 1.5f * step; }, 1000));
  QTest::mouseRelease(Nav->imageNavTool, Qt::LeftButton, {}, QPoint(39, 10));
  EXPECT_FALSE(Nav->timerNavigation->isActive());
  const float released = Viewport().ViewTop;
  QTest::qWait(250);
  // After release the view stays where it was, so no timer step is left running.
  EXPECT_FLOAT_EQ(Viewport().ViewTop, released);

  // The knob held 30 pixels right of the centre pans right by 30/600 of the window's height
  // per tick; the knob follows the pointer and springs back on release.
  const float left = Viewport().ViewLeft;
  const float pan = Viewport().WindowH() * 30 / 600;
  QTest::mousePress(Nav->imageNavToolSmall, Qt::LeftButton, {}, QPoint(11, 11));
  QTest::mouseMove(Nav->imageNavToolSmall, QPoint(42, 12));  // pad (69, 39): 30 right
  EXPECT_EQ(Nav->imageNavToolSmall->x(), 78 - 23 - 15);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewport().ViewLeft > left + 1.5f * pan; }, 1000));
  const float moved = Viewport().ViewLeft - left;
  // The distance moved must be close to a whole number of ticks, each 30/600 of the window's
  // height.
  EXPECT_NEAR(moved / pan, std::round(moved / pan), 0.3f) << "whole ticks of 30/600 of the height";
  const size_t historyBefore = Page->Layout->ZoomHistory.GetLines().size();
  QTest::mouseRelease(Nav->imageNavToolSmall, Qt::LeftButton, {}, QPoint(42, 12));
  // On release the knob springs back to its resting position.
  EXPECT_EQ(Nav->imageNavToolSmall->pos(), QPoint(27, 27));
  EXPECT_GT(Page->Layout->ZoomHistory.GetLines().size(), historyBefore) << "the pad records its view";
}

TEST_F(TreemapSearchAndNavTool, ElevationKnobZoomsWhileHeldAndTheTrackBarsFollow) {
  const float canvas = Viewport().CanvasW;
  QTest::mousePress(Nav->imageElevationToolSmall, Qt::LeftButton, {}, QPoint(12, 6));
  QTest::mouseMove(Nav->imageElevationToolSmall, QPoint(12, 60));  // to the bottom: zoom in
  // Dragging down 54 pixels places the knob at y 64.
  EXPECT_EQ(Nav->imageElevationToolSmall->y(), 64);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewport().CanvasW > canvas * 1.15f; }, 2000));
  const size_t history = Page->Layout->ZoomHistory.GetLines().size();
  QTest::mouseRelease(Nav->imageElevationToolSmall, Qt::LeftButton, {}, QPoint(12, 6));
  EXPECT_FALSE(Nav->timerElevation->isActive());
  // On release the knob returns to y 32.
  EXPECT_EQ(Nav->imageElevationToolSmall->y(), 32);
  const float released = Viewport().CanvasW;
  QTest::qWait(250);
  EXPECT_FLOAT_EQ(Viewport().CanvasW, released) << "release stops zooming at once";
  EXPECT_EQ(Page->Layout->ZoomHistory.GetLines().size(), history) << "and records nothing";
  // The debug track bar was kept in step with the zoom.
  EXPECT_EQ(Nav->trackbarElevation->value(),
            ElevationTrackbarPosition(Viewport().WindowW(), Viewport().CanvasW, 1000));

  // Pushed up: zooms out again.
  QTest::mousePress(Nav->imageElevationToolSmall, Qt::LeftButton, {}, QPoint(12, 6));
  QTest::mouseMove(Nav->imageElevationToolSmall, QPoint(12, -40));
  // Dragging up zooms out until the canvas is under 95 % of its width at release.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Viewport().CanvasW < released * 0.95f; }, 2000));
  QTest::mouseRelease(Nav->imageElevationToolSmall, Qt::LeftButton, {}, QPoint(12, -40));

  // A current entry of 9 bytes or less cannot be zoomed to.
  Page->Layout->Selection.CurrentNode = Find("tiny.txt");
  QTest::mousePress(Nav->imageElevationToolSmall, Qt::LeftButton, {}, QPoint(12, 6));
  QTest::mouseMove(Nav->imageElevationToolSmall, QPoint(12, 60));
  // tiny.txt is 5 bytes, so trying to zoom to it brings a message, and the elevation timer stops.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Host.UI.TakeMessages().empty(); }, 2000));
  EXPECT_FALSE(Nav->timerElevation->isActive());
  QTest::mouseRelease(Nav->imageElevationToolSmall, Qt::LeftButton, {}, QPoint(12, 60));
  // Clears the current node so the track bar checks below are not affected by tiny.txt.
  Page->Layout->Selection.CurrentNode = nullptr;

  // The debug track bar: position 1000 is a zoom of 1000 around the window's centre.
  Nav->trackbarElevation->setValue(1000);
  // Track bar position 1000 gives a horizontal zoom of about 1000.
  EXPECT_NEAR(Viewport().ZoomX(), 1000, 1);
  Nav->trackbarElevation2->setValue(900);
  Nav->trackbarElevation2MouseUp_x();
  // After the mouse-up handler runs, the second track bar is back at 500.
  EXPECT_EQ(Nav->trackbarElevation2->value(), 500);
}

}  // namespace
}  // namespace tarnfox
