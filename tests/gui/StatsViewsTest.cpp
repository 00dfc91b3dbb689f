/*
 * Drives the folder statistics, file statistics and overview pages on small scanned fixture trees,
 * and checks row order, sort arrows, filters, painted pixels, CSV export and overview rows. Each
 * fixture writes files into a temporary folder and scans them through a core whose TMPDIR points
 * inside that folder. It then shows the view and reads the results back through the view's model
 * and header. ColumnTexts, SectionOf, ClickHeader and Arrow work on any QTableView, so tests name
 * columns by caption rather than by index. The ShellOpen and IconForFile hooks are replaced with
 * lambdas that record what the view asked for.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <ctime>
#include <string>
#include <vector>

#include "core/model/ScanJob.h"
#include "gui/stats/FileStatisticsView.h"
#include "gui/stats/FolderStatisticsView.h"
#include "gui/stats/OverviewView.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;

// A core whose temporary folder ($TMPDIR) lies inside the test's own folder.
class TStatsViewCore {
 public:
  // Platform is declared before UI and Core, so it is constructed first and Core is handed the
  // wrapper whose TMPDIR is the fixture's "tmp" folder. The settings and temp paths get a trailing
  // slash.
  explicit TStatsViewCore(TTempDir& dir)
      : Platform(dir.Dir("tmp")),
        Core(Platform, UI, dir.Dir("settings") + "/", dir.Dir("temp") + "/") {}
  // The ASSERT inside this void helper returns only from the helper. The calling test goes on
  // after a failed scan, with the failure already recorded against the folder.
  void Scan(const std::string& folder) {
    const TScanJobResult result = RunScanJob(Core, folder, {}, 5);
    ASSERT_TRUE(result.Started && result.FolderScan && !result.Cancelled) << folder;
  }

  // Overrides only GetEnv. "TMPDIR" answers with Tmp, and every other name goes to the wrapped
  // default platform. The export test depends on this to find the CSV under the fixture's own tmp
  // folder.
  class TTmpPlatform : public TPlatformWrapper {
   public:
    explicit TTmpPlatform(std::string tmp)
        : TPlatformWrapper(TPlatform::Default()), Tmp(std::move(tmp)) {}
    std::string GetEnv(const std::string& name) override {
      return name == "TMPDIR" ? Tmp : TPlatformWrapper::GetEnv(name);
    }
    std::string Tmp;
  } Platform;
  TRecordingUserInterface UI;
  TTarnfoxCore Core;
};

// The texts of one column, row by row.
std::vector<std::string> ColumnTexts(QTableView* table, int column) {
  // Reads the display text row by row in the model's current order, so the result reflects any
  // sort applied by the view.
  std::vector<std::string> out;
  for (int row = 0; row < table->model()->rowCount(); ++row)
    out.push_back(table->model()->index(row, column).data().toString().toStdString());
  return out;
}

// Returns the first column whose horizontal header text equals caption. When nothing matches, it
// records a non-fatal failure naming the caption and returns -1.
int SectionOf(QTableView* table, const QString& caption) {
  for (int i = 0; i < table->model()->columnCount(); ++i)
    if (table->model()->headerData(i, Qt::Horizontal).toString() == caption) return i;
  ADD_FAILURE() << caption.toStdString();
  return -1;
}

// Clicks 10 pixels right of the section's start, halfway down the header. sectionViewportPosition
// gives viewport coordinates, so the click lands on the captioned section after resizing or
// scrolling.
void ClickHeader(QTableView* table, const QString& caption) {
  QHeaderView* header = table->horizontalHeader();
  const int section = SectionOf(table, caption);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
}

// The arrow shown: (section, down) or (-1, false) for none.
std::pair<int, bool> Arrow(QTableView* table) {
  QHeaderView* header = table->horizontalHeader();
  // A hidden indicator yields (-1, false) whatever section and order the header still stores.
  if (!header->isSortIndicatorShown()) return {-1, false};
  return {header->sortIndicatorSection(), header->sortIndicatorOrder() == Qt::DescendingOrder};
}

// ---- Folder statistics -----------------------------------------------------------------------

// data/            a.bin 1000
//   empty/         (no files)
//   sub/           b.txt 3000
//     deep/        c.dat 500
//   x,y/           d 10
class StatsViewsFolderTest : public ::testing::Test {
 protected:
  // Builds the tree from the comment above and scans it before the view is shown. ShellOpen is
  // replaced so that double-clicks and exports append paths to Opened instead of launching
  // anything.
  void SetUp() override {
    Dir.File("data/a.bin", 1000);
    Dir.Dir("data/empty");
    Dir.File("data/sub/b.txt", 3000);
    Dir.File("data/sub/deep/c.dat", 500);
    Dir.File("data/x,y/d", 10);
    Test.Scan(Root);
    View.resize(1600, 400);
    View.show();
    View.ShellOpen = [this](const QString& path) { Opened.push_back(path.toStdString()); };
  }
  // Full paths relative to the root, in row order.
  std::vector<std::string> Rows() {
    // The root row becomes the empty string. Every other path loses the root and the slash after
    // it, so Root + "/sub/deep" becomes "sub/deep".
    std::vector<std::string> out;
    for (const std::string& path :
         ColumnTexts(View.lvDirectoryAnalysis, SectionOf(View.lvDirectoryAnalysis, "Full Path")))
      out.push_back(path == Root ? "" : path.substr(Root.size() + 1));
    return out;
  }

  // Declaration order matters here. Root and Test are initialised from Dir, and View from
  // Test.Core, so they are built in this order and destroyed in reverse.
  TTempDir Dir;
  const std::string Root = Dir / "data";
  TStatsViewCore Test{Dir};
  TFolderStatisticsView View{Test.Core};
  std::vector<std::string> Opened;
};

TEST_F(StatsViewsFolderTest, ThresholdAndHeaderClicks) {
  QTableView* list = View.lvDirectoryAnalysis;
  View.edLevels->setValue(5);  // a scan's end sets the threshold back to 1
  View.Refresh();
  EXPECT_EQ(View.edLevels->value(), 1);
  // At threshold 1 the list holds the root, its three subfolders and one "[files]" row for a.bin,
  // in ascending "Full Path" order with the up arrow.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"", "empty", "sub", "x,y", "[files]"}));
  EXPECT_EQ(Arrow(list), std::make_pair(SectionOf(list, "Full Path"), false));

  View.edLevels->setValue(2);  // any change of the threshold rebuilds
  EXPECT_EQ(Rows(), (std::vector<std::string>{"", "empty", "empty/[files]", "sub", "sub/deep",
                                              "sub/[files]", "x,y", "x,y/[files]", "[files]"}));
  View.edLevels->setValue(1);

  // "Total Size" sorts largest first with the down arrow; folders and "[files]" rows mix. The
  // selected record stays selected through the re-sort.
  list->selectRow(3);  // x,y
  ClickHeader(list, "Total Size");
  // Total sizes: root 4510 (1000 + 3000 + 500 + 10), sub 3500, the root's "[files]" 1000, x,y 10
  // and empty 0.
  const std::vector<std::string> bySize = {"", "sub", "[files]", "x,y", "empty"};
  EXPECT_EQ(Rows(), bySize);
  EXPECT_EQ(Arrow(list), std::make_pair(SectionOf(list, "Total Size"), true));
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
  // x,y sits at row 3 in both the name order and the size order, so the same row index is expected
  // to be selected.
  EXPECT_TRUE(list->selectionModel()->isRowSelected(3));
  ClickHeader(list, "Total Size");
  // A second click on the same header reverses the order and switches to the up arrow.
  EXPECT_EQ(Rows(), std::vector<std::string>(bySize.rbegin(), bySize.rend()));
  EXPECT_EQ(Arrow(list), std::make_pair(SectionOf(list, "Total Size"), false));

  // Without the optional columns every remaining column still sorts by its own key.
  View.ShowExtraColumns = false;
  View.Refresh();
  // Hiding the optional columns leaves 10 columns, with "Root Size" at section 6.
  EXPECT_EQ(list->model()->columnCount(), 10);
  EXPECT_EQ(SectionOf(list, "Root Size"), 6);
  ClickHeader(list, "Root Size");  // the root and its "[files]" row tie at 1000
  std::vector<std::string> byRootSize = Rows();
  // Root sizes, as in the export below: sub 3000, the root and its "[files]" row 1000 each, x,y
  // 10, empty 0. Only the ends are checked, so the order of the tied pair is left open.
  EXPECT_EQ(byRootSize.front(), "sub");
  EXPECT_EQ(std::vector<std::string>(byRootSize.end() - 2, byRootSize.end()),
            (std::vector<std::string>{"x,y", "empty"}));
  EXPECT_EQ(Arrow(list), std::make_pair(6, true));
  // "level" sorts deepest first, yet shows the up arrow: it lacks the descending marker.
  ClickHeader(list, "level");
  EXPECT_EQ(Arrow(list), std::make_pair(SectionOf(list, "level"), false));
  // The root has level 0 while its children have level 1, so the root comes last in a
  // deepest-first order.
  EXPECT_EQ(Rows().back(), "");
}

TEST_F(StatsViewsFolderTest, BarAndPathCellsArePainted) {
  View.Refresh();
  QTableView* list = View.lvDirectoryAnalysis;
  list->clearSelection();
  const int bar = SectionOf(list, "Bar");
  // Lets pending layout and paint events run before the viewport is grabbed, so the image shows
  // the current rows.
  QApplication::processEvents();
  const QImage image = list->viewport()->grab().toImage();
  // Samples the cell's vertical centre, dx pixels right of its left edge, in viewport coordinates
  // that match the grabbed image.
  auto pixel = [&](int row, int dx) {
    const QRect cell = list->visualRect(list->model()->index(row, bar));
    return image.pixelColor(cell.left() + dx, cell.center().y());
  };
  const QColor navy(0, 0, 128);
  // "empty" (row 1) has 0 %: a bar of 20 pixels from 2 pixels in. The root (101 %) runs
  // past the usable width, to the end of the cell.
  EXPECT_EQ(pixel(1, 2), navy);
  EXPECT_EQ(pixel(1, 21), navy);
  EXPECT_EQ(pixel(1, 22), QColor(Qt::white));
  EXPECT_EQ(pixel(0, 195), navy);
  // "sub" has 77.61 % of its parent: 20 + trunc(77.61 × 178 / 100) = 158 pixels.
  EXPECT_EQ(pixel(2, 2 + 157), navy);
  EXPECT_EQ(pixel(2, 2 + 158), QColor(Qt::white));

  // A selected row without the focus is grey, its bar lighter grey.
  list->selectRow(2);
  // Without focus the view paints the inactive selection colours checked below.
  list->clearFocus();
  QApplication::processEvents();
  const QImage selected = list->viewport()->grab().toImage();
  const QRect cell = list->visualRect(list->model()->index(2, bar));
  EXPECT_EQ(selected.pixelColor(cell.left() + 10, cell.center().y()), QColor(136, 136, 136));
  EXPECT_EQ(selected.pixelColor(cell.right() - 2, cell.center().y()), QColor(170, 170, 170));
}

TEST_F(StatsViewsFolderTest, ExportWritesTheRowsInDisplayOrderAndOpensTheFile) {
  View.Refresh();
  ClickHeader(View.lvDirectoryAnalysis, "Total Size");
  // The export runs after the size sort, so the file lists its rows in bySize order.
  QTest::mouseClick(View.bExportDirectoryAnalysis, Qt::LeftButton);

  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0], View.LastExportFile);
  const std::string name = View.LastExportFile.substr(View.LastExportFile.rfind('/') + 1);
  EXPECT_EQ(View.LastExportFile.substr(0, View.LastExportFile.rfind('/')), Dir / "tmp");
  EXPECT_TRUE(name.starts_with("treeoutput_") && name.ends_with(".csv")) << name;
  // The digits of the timestamp depend on the clock, so only the name's length is compared with
  // the pattern.
  EXPECT_EQ(name.size(), std::string("treeoutput_yyyymmdd_hhnnss_zzz.csv").size()) << name;
  // Three leading bytes, then a tab-separated header, then one comma-separated line per row ending
  // in CRLF. The root line has "+" and its children have two spaces before it. The empty date
  // field shows as two adjacent commas. The root line reads total 4510, own 1000, 4 folders below
  // of which 3 are direct, level 0, 4 files of which 1 is direct.
  const std::string expected =
      "\xEF\xBB\xBFpath:String:4000\ttotal_size: integer\troot_size: integer\ttotal_dirs: "
      "integer\troot_dirs: integer\tDate:Date\tfull_path:String:4000\tlevel: integer\t"
      "total_files: integer\troot_files: integer\r\n"
      "+" +
      Root + ",4510,1000,4,3,," + Root + ",0,4,1\r\n" + "  +" + Root + "/sub,3500,3000,1,1,," +
      Root + "/sub,1,2,1\r\n" + "  +" + Root + "/[files],1000,1000,0,0,," + Root +
      "/[files],1,1,1\r\n" + "  +" + Root + "/x,y,10,10,0,0,," + Root + "/x,y,1,1,1\r\n" + "  +" +
      Root + "/empty,0,0,0,0,," + Root + "/empty,1,0,0\r\n";
  EXPECT_EQ(ReadFileBytes(View.LastExportFile), expected);
  // The export reported nothing to the recording user interface.
  EXPECT_TRUE(Test.UI.TakeMessages().empty());

  // A "[files]" row opens the folder holding the files; its copied path keeps "[files]".
  View.lvDirectoryAnalysis->selectRow(2);
  // Row 2 in size order is the root's "[files]" row, and its path keeps the "[files]" suffix.
  EXPECT_EQ(View.SelectedRowPath(false).toStdString(), Root + "/[files]");
  View.lvDirectoryAnalysisDblClick();
  ASSERT_EQ(Opened.size(), 2u);
  // The double-click opens the root itself, the folder that holds a.bin.
  EXPECT_EQ(Opened[1], Root);
}

// ---- File statistics -------------------------------------------------------------------------

class StatsViewsFileTest : public ::testing::Test {
 protected:
  // Fixture sizes and dates: big.iso 6 MiB, old5.bin 5 MiB dated ten days back, "Report Final.doc"
  // 2000 bytes dated one day back (kept in Yesterday), the draft 1500 bytes and small.txt 100
  // bytes.
  void SetUp() override {
    const int64_t now = std::time(nullptr);
    Dir.File("data/big.iso", 6 * 1048576);
    Dir.File("data/old5.bin", 5 * 1048576, now - 10 * 86400);
    Dir.File("data/docs/Report Final.doc", 2000, Yesterday = now - 86400);
    Dir.File("data/docs/report-draft.doc", 1500);
    Dir.File("data/small.txt", 100);
    Test.Scan(Root);
    View.resize(1200, 400);
    View.show();
  }
  std::vector<std::string> Names() { return ColumnTexts(View.lvFileStatistics, 0); }
  // QDateTime::fromSecsSinceEpoch works in local time, so this gives the calendar day the date
  // pickers use.
  static QDate LocalDate(int64_t unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(unixSeconds).date();
  }

  // Root and Test are initialised from Dir, and View from Test.Core, so the declaration order must
  // stay as it is.
  TTempDir Dir;
  const std::string Root = Dir / "data";
  TStatsViewCore Test{Dir};
  TFileStatisticsView View{Test.Core};
  int64_t Yesterday = 0;
};

TEST_F(StatsViewsFileTest, WordsSizesAndDatesFilterTheList) {
  View.Refresh();  // initial: 5 MB and more, largest first
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.iso", "old5.bin"}));
  // Section 2 is the size column, shown with the down arrow for largest first.
  EXPECT_EQ(Arrow(View.lvFileStatistics), std::make_pair(2, true));
  // Column 1 holds the containing folder with a trailing slash.
  EXPECT_EQ(ColumnTexts(View.lvFileStatistics, 1)[0], Root + "/");
  // 6 × 1048576 = 6,291,456, printed with thousands separators.
  EXPECT_EQ(ColumnTexts(View.lvFileStatistics, 2)[0], "6,291,456");

  // Words and a kb range; Enter in a filter box runs the filter.
  View.cbbByteUnit->setCurrentText("kb");
  View.edtSizeFrom->setValue(1);
  View.edtSizeTo->setValue(2);
  // "REPORT" matches both reports, since case does not count, and "-draft" drops report-draft.doc.
  // That leaves the 2000-byte file inside the 1 to 2 kb range.
  QTest::keyClicks(View.edFilename, "REPORT -draft");
  QTest::keyClick(View.edFilename, Qt::Key_Return);
  EXPECT_EQ(Names(), std::vector<std::string>{"Report Final.doc"});

  // Enter in a size box reads the typed value first.
  View.edFilename->clear();
  View.edtSizeFrom->selectAll();
  // selectAll followed by typing replaces the spin box text with "0". The Return must commit that
  // text before filtering, which lets through the three files of 0 to 2 kb (2000, 1500 and 100
  // bytes).
  QTest::keyClicks(View.edtSizeFrom, "0");
  QTest::keyClick(View.edtSizeFrom, Qt::Key_Return);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Report Final.doc", "report-draft.doc", "small.txt"}));

  // Picking a date ticks its box; "before" takes in the whole day.
  View.cbbByteUnit->setCurrentText("bytes");
  View.edtSizeTo->setValue(0);
  View.edDirectory->setText("DOCS");
  View.dtpDateBefore->setDate(LocalDate(Yesterday));
  EXPECT_TRUE(View.chkDateBefore->isChecked());
  QTest::mouseClick(View.bFilterFiles, Qt::LeftButton);
  // "Report Final.doc" is dated yesterday and survives because "before" takes in the whole chosen
  // day. The draft, written now, is filtered out.
  EXPECT_EQ(Names(), std::vector<std::string>{"Report Final.doc"});

  // "Last 3 days" switches "before" off and sets "after"; it waits for "Filter".
  View.edDirectory->clear();
  QAction* preset = nullptr;
  for (QAction* a : View.popupDates->actions())
    if (a->text() == "Last 3 days") preset = a;
  ASSERT_NE(preset, nullptr);
  preset->trigger();
  EXPECT_TRUE(View.chkDateAfter->isChecked());
  EXPECT_FALSE(View.chkDateBefore->isChecked());
  EXPECT_EQ(View.dtpDateAfter->date(), QDate::currentDate().addDays(-3));
  EXPECT_EQ(View.dtpDateBefore->date(), QDate::currentDate());
  // Triggering the preset changes only the date controls, so the list still shows the previous
  // result.
  EXPECT_EQ(Names(), std::vector<std::string>{"Report Final.doc"});
  QTest::mouseClick(View.bFilterFiles, Qt::LeftButton);
  // old5.bin, ten days old, falls outside the last three days. The other four stay in size order,
  // from 6 MiB down to 100 bytes.
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.iso", "Report Final.doc", "report-draft.doc",
                                               "small.txt"}));
  EXPECT_TRUE(Test.UI.TakeMessages().empty());
}

TEST_F(StatsViewsFileTest, SelectionSurvivesSortAndRefilterAndIconsAreAskedByPath) {
  std::vector<std::string> asked;
  // Replaces icon lookup with a red 16×16 pixmap and records every path the view asks an icon for.
  View.IconForFile = [&](const QString& path) {
    asked.push_back(path.toStdString());
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    return icon;
  };
  // With the minimum size at 0, all five files pass the filter.
  View.edtSizeFrom->setValue(0);
  View.FilterFiles();
  QTableView* list = View.lvFileStatistics;
  ASSERT_EQ(Names().size(), 5u);
  list->selectRow(3);
  // The selected file is remembered by name, so it can be found again after the rows are
  // reordered.
  const std::string chosen = Names()[3];

  ClickHeader(list, "Filename");  // ascending-first: up arrow
  EXPECT_EQ(Arrow(list), std::make_pair(0, false));
  // "big.iso" comes before "Report Final.doc", and "report-draft.doc" comes right after it, so the
  // name sort ignores letter case. A space sorts before "-", which puts "Report Final" ahead.
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.iso", "old5.bin", "Report Final.doc",
                                               "report-draft.doc", "small.txt"}));
  View.FilterFiles();  // the user's sort column stays
  const QModelIndexList selected = list->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  // Refiltering rebuilds the rows, and the same file must still be the only selected row.
  EXPECT_EQ(Names()[selected[0].row()], chosen);
  EXPECT_EQ(View.SelectedFilePath().toStdString().ends_with("/" + chosen), true);

  list->clearSelection();
  QApplication::processEvents();
  const QImage image = list->viewport()->grab().toImage();
  const QRect cell = list->visualRect(list->model()->index(0, 0));
  // Sampling 3 + 8 pixels in and 8 pixels down lands inside the 16-pixel icon, which is drawn red.
  EXPECT_EQ(image.pixelColor(cell.left() + 3 + 8, cell.top() + 8), QColor(Qt::red));
  EXPECT_NE(std::find(asked.begin(), asked.end(), Root + "/big.iso"), asked.end());
}

// ---- Overview --------------------------------------------------------------------------------

TEST(StatsViewsOverviewTest, EightRowsAfterAScanNoneBefore) {
  TTempDir dir;
  dir.File("data/a", 1234);
  dir.File("data/sub/b", 1000);
  TStatsViewCore test(dir);
  TOverviewView view(test.Core);
  view.Refresh();
  // Before any scan the overview has no rows.
  EXPECT_EQ(view.lvOverview->rowCount(), 0);

  test.Scan(dir / "data");
  bool cleared = false;
  view.ClearStatus = [&] { cleared = true; };
  view.show();  // showing the page rebuilds it
  ASSERT_EQ(view.lvOverview->rowCount(), 8);
  EXPECT_TRUE(cleared);
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < 8; ++i)
    rows.emplace_back(view.lvOverview->item(i, 0)->text().toStdString(),
                      view.lvOverview->item(i, 1)->text().toStdString());
  EXPECT_EQ(rows[0].first, "Date of snapshot");
  EXPECT_EQ(rows[1].first, "Age of snapshot");
  // The scan finished moments earlier, so its age prints as "0s".
  EXPECT_EQ(rows[1].second, "0s");
  EXPECT_EQ(rows[2], std::make_pair(std::string("Path:"), dir / "data"));
  // 1234 + 1000 = 2234 bytes, printed with a thousands separator.
  EXPECT_EQ(rows[3], std::make_pair(std::string("Total size:"), std::string("2,234")));
  // Only "sub" is counted, not the scanned root itself.
  EXPECT_EQ(rows[4], std::make_pair(std::string("Directories:"), std::string("1")));
  EXPECT_EQ(rows[5], std::make_pair(std::string("Files:"), std::string("2")));
  EXPECT_EQ(rows[6], std::make_pair(std::string("Apparent size:"), std::string("2,234")));
  EXPECT_EQ(rows[7].first, "Disk usage:");
  EXPECT_EQ(view.lvOverview->horizontalHeaderItem(0)->text(), "Description");
  EXPECT_EQ(view.lvOverview->horizontalHeaderItem(1)->text(), "Value");
}

}  // namespace
}  // namespace tarnfox
