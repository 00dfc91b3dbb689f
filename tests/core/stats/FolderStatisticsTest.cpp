/*
 * Tests TFolderStatistics, which lists the scanned tree's folder entries as rows down to a level
 * threshold, including "[files]" rows for the files held directly in a folder. It also tests the
 * functions that turn a row into cell text, bar length, action path and export lines. Each fixture
 * test builds the tree drawn above MakeTree, scans it through TStatsTestCore and holds the
 * TreeLock while using the rows. Rebuild fills Rows, SortOrDefault and ColumnClick order them, and
 * a later Rebuild keeps the chosen sort; FolderExportText and ExportFolderRows write rows as
 * comma-separated lines under a tab-separated header.
 */
#include "core/stats/FolderStatistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/FileNames.h"
#include "core/stats/StatsTestCore.h"

namespace tarnfox {
namespace {

using testing::TStatsTestCore;
using testing::TTempDir;

// data/            a.bin 1000
//   empty/         (no files)
//   sub/           b.txt 3000
//     deep/        c.dat 500
//   x,y/           d 10
void MakeTree(TTempDir& dir) {
  dir.File("data/a.bin", 1000);
  dir.Dir("data/empty");
  dir.File("data/sub/b.txt", 3000);
  dir.File("data/sub/deep/c.dat", 500);
  dir.File("data/x,y/d", 10);
}

// Paths relative to the scanned folder ("" for the root), in row order.
std::vector<std::string> RelativePaths(const TFolderStatistics& stats, const std::string& root) {
  std::vector<std::string> out;
  for (const TDirectoryEntry* e : stats.Rows) {
    const std::string path = e->CalcPath();
    // The root maps to ""; any other path loses the root and one separator, e.g. Root +
    // "/sub/deep" becomes "sub/deep".
    out.push_back(path == root ? "" : path.substr(root.size() + 1));
  }
  return out;
}

class FolderStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTree(Dir);
    Test.Scan(Root);
  }
  TTreeModel& Tree() { return Test.Core.Tree; }

  TTempDir Dir;
  // Members initialize in declaration order, so Dir exists before Root and Test read it.
  const std::string Root = Dir / "data";
  TStatsTestCore Test{Dir};
  TFolderStatistics Stats;
};

TEST_F(FolderStatisticsTest, ThresholdSelectsLevelsInRegistryOrder) {
  std::lock_guard lock(Tree().TreeLock);
  // Threshold 0 keeps only the root. Threshold 1 adds level-1 rows in the tree's own order, with
  // the root's "[files]" after its subfolders.
  Stats.Rebuild(Tree(), 0);
  EXPECT_EQ(RelativePaths(Stats, Root), std::vector<std::string>{""});

  Stats.Rebuild(Tree(), 1);
  EXPECT_EQ(RelativePaths(Stats, Root),
            (std::vector<std::string>{"", "empty", "sub", "x,y", "[files]"}));

  Stats.Rebuild(Tree(), 99);
  EXPECT_EQ(RelativePaths(Stats, Root),
            (std::vector<std::string>{"", "empty", "empty/[files]", "sub", "sub/deep",
                                      "sub/deep/[files]", "sub/[files]", "x,y", "x,y/[files]",
                                      "[files]"}));
  // At a threshold past the deepest level, every directory entry, "[files]" ones included, is a
  // row.
  EXPECT_EQ(static_cast<int32_t>(Stats.Rows.size()), Tree().DirectoryEntries.Count());

  // A negative threshold lists nothing, not even the root.
  Stats.Rebuild(Tree(), -1);
  EXPECT_TRUE(Stats.Rows.empty());
}

TEST_F(FolderStatisticsTest, CellTexts) {
  std::lock_guard lock(Tree().TreeLock);
  Stats.Rebuild(Tree(), 99);
  // Finds a row by full path; on a miss it records a failure and returns the first row so the
  // remaining cases still run.
  auto row = [&](const std::string& relative) -> const TDirectoryEntry* {
    for (const TDirectoryEntry* e : Stats.Rows)
      if (e->CalcPath() == (relative.empty() ? Root : Root + "/" + relative)) return e;
    ADD_FAILURE() << relative;
    return Stats.Rows.front();
  };
  struct TCase {
    std::string Row;
    TFolderColumn Column;
    std::string Text;
  } cases[] = {
      {"", TFolderColumn::PercentOfParent, "101.00"},
      {"", TFolderColumn::TotalSize, "4,510"},
      {"", TFolderColumn::TotalDirs, "4"},
      {"", TFolderColumn::TotalFiles, "4"},
      {"", TFolderColumn::RootFiles, "1"},
      {"", TFolderColumn::Level, "0"},
      {"sub", TFolderColumn::PercentOfParent, "77.61"},
      {"sub", TFolderColumn::RootSize, "3,000"},
      {"sub", TFolderColumn::TotalSize, "3,500"},
      {"sub", TFolderColumn::RootDirs, "1"},
      {"sub/deep/[files]", TFolderColumn::Level, "3"},
      {"sub/deep/[files]", TFolderColumn::FullPath, Root + "/sub/deep/[files]"},
      {"sub/deep/[files]", TFolderColumn::Path, "[files]"},
      // A folder without files of its own still has a "[files]" row; its parent has size 0.
      {"empty/[files]", TFolderColumn::TotalSize, "0"},
      {"empty/[files]", TFolderColumn::TotalFiles, "0"},
      {"empty/[files]", TFolderColumn::PercentOfParent, "0.00"},
      {"empty", TFolderColumn::Date, ""},
  };
  // Totals follow the tree: 1000 + 3000 + 500 + 10 = 4510 bytes under the root. Its 4 folders are
  // empty, sub, deep and x,y. Sub's share is 3500 / 4510 = 77.605%, shown as 77.61.
  for (const TCase& c : cases)
    EXPECT_EQ(FolderCellText(c.Column, row(c.Row), '/'), c.Text) << c.Row;

  // 4510 bytes is about 0.004 MB, which shows as 0.0.
  EXPECT_EQ(FolderSizeMBText(row("")), "0.0 MB");
  const TDirectoryEntry* files = row("sub/[files]");
  // With true, a "[files]" row maps to the folder that holds the files; with false it keeps its
  // own "[files]" path. A plain folder maps to itself.
  EXPECT_EQ(FolderRowActionPath(files, true, '/'), Root + "/sub");
  EXPECT_EQ(FolderRowActionPath(files, false, '/'), Root + "/sub/[files]");
  EXPECT_EQ(FolderRowActionPath(row("sub"), true, '/'), Root + "/sub");

  // These values fit 20 plus the percentage of the width, truncated: 50% of 181 is 90.5, giving
  // 110, and 101% of 180 is 181.8, giving 201.
  EXPECT_EQ(FolderBarLength(0.0f, 180), 20);
  EXPECT_EQ(FolderBarLength(50.0f, 181), 110);
  EXPECT_EQ(FolderBarLength(101.0f, 180), 201);  // the root runs past the usable width
}

TEST_F(FolderStatisticsTest, ColumnClicksSortByTheColumnsOwnKey) {
  std::lock_guard lock(Tree().TreeLock);
  Stats.Rebuild(Tree(), 1);
  Stats.SortOrDefault();  // no sort column yet: tree order
  EXPECT_EQ(Stats.SortState.Column, TFolderColumn::FullPath);
  EXPECT_EQ(RelativePaths(Stats, Root),
            (std::vector<std::string>{"", "empty", "sub", "x,y", "[files]"}));

  // Folders and "[files]" rows mix in one size order; a second click reverses it.
  Stats.ColumnClick(TFolderColumn::TotalSize);
  // Largest first: root 4510, sub 3500, the root's own files 1000, x,y 10, empty 0.
  const std::vector<std::string> bySize = {"", "sub", "[files]", "x,y", "empty"};
  EXPECT_EQ(RelativePaths(Stats, Root), bySize);
  Stats.ColumnClick(TFolderColumn::TotalSize);
  EXPECT_EQ(RelativePaths(Stats, Root),
            std::vector<std::string>(bySize.rbegin(), bySize.rend()));

  // A rebuild keeps the sort column and its direction.
  Stats.Rebuild(Tree(), 1);
  EXPECT_EQ(RelativePaths(Stats, Root),
            std::vector<std::string>(bySize.rbegin(), bySize.rend()));

  Stats.ColumnClick(TFolderColumn::Date);  // by name; the root's name is its full path
  // Byte order puts '[' before lowercase letters, so "[files]" precedes "empty".
  EXPECT_EQ(RelativePaths(Stats, Root),
            (std::vector<std::string>{"", "[files]", "empty", "sub", "x,y"}));

  Stats.Rebuild(Tree(), 99);
  Stats.ColumnClick(TFolderColumn::Level);  // deepest first
  EXPECT_EQ(Stats.Rows.front()->Level(), 3);
  EXPECT_EQ(Stats.Rows.back()->Level(), 0);

  // Hiding the extra columns drops "Path" and "Bar" only; the others keep their captions.
  std::vector<std::string> captions;
  // false drops two of the twelve columns that true gives.
  for (const auto& c : FolderStatisticsColumns(false)) captions.push_back(c.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Full Path", "level", "Total Size", "% of parent",
                                                "Total Dirs", "Total Files", "Root Size",
                                                "Root Dirs", "Root Files", "Date"}));
  EXPECT_EQ(FolderStatisticsColumns(true).size(), 12u);
}

TEST_F(FolderStatisticsTest, ExportWritesTheExactFileBytes) {
  std::lock_guard lock(Tree().TreeLock);
  Stats.Rebuild(Tree(), 1);
  Stats.SortOrDefault();
  // The header is tab-separated and uses field names in a different order from the columns. Each
  // data line holds a "+" path indented two spaces per level, total size, root size, total dirs,
  // root dirs, an empty date, full path, level, total files and root files; e.g. the root has 3
  // direct subfolders and 1 file of its own.
  const std::string header =
      "\xEF\xBB\xBFpath:String:4000\ttotal_size: integer\troot_size: integer\ttotal_dirs: "
      "integer\troot_dirs: integer\tDate:Date\tfull_path:String:4000\tlevel: integer\t"
      "total_files: integer\troot_files: integer\r\n";
  // The comma in "x,y" is written unchanged.
  const std::string expected = header +
      "+" + Root + ",4510,1000,4,3,," + Root + ",0,4,1\r\n" +
      "  +" + Root + "/empty,0,0,0,0,," + Root + "/empty,1,0,0\r\n" +
      "  +" + Root + "/sub,3500,3000,1,1,," + Root + "/sub,1,2,1\r\n" +
      "  +" + Root + "/x,y,10,10,0,0,," + Root + "/x,y,1,1,1\r\n" +
      "  +" + Root + "/[files],1000,1000,0,0,," + Root + "/[files],1,1,1\r\n";
  EXPECT_EQ(FolderExportText(Stats.Rows, '/'), expected);

  const std::string path = Dir / "out.csv";
  // A longer file already in place shows that the export truncates rather than overwrites in
  // place.
  testing::WriteFileBytes(path, "an older, longer file that must be replaced entirely");
  ASSERT_TRUE(ExportFolderRows(TPlatform::Default(), path, Stats.Rows, '/').ok());
  EXPECT_EQ(testing::ReadFileBytes(path), expected);

  // No rows still writes the header.
  ASSERT_TRUE(ExportFolderRows(TPlatform::Default(), path, {}, '/').ok());
  EXPECT_EQ(testing::ReadFileBytes(path), header);

  // The parent folder does not exist, so the write fails and the message names the path.
  const TStatus failed =
      ExportFolderRows(TPlatform::Default(), Dir / "missing/out.csv", Stats.Rows, '/');
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.Message().find("missing/out.csv"), std::string::npos) << failed.Message();
}

TEST(FolderStatisticsNames, ExportFileNameIsTimeStampedInTheTemporaryFolder) {
  // Only TMPDIR is overridden; every other variable comes from the real platform.
  class TTmp : public TPlatformWrapper {
   public:
    TTmp() : TPlatformWrapper(TPlatform::Default()) {}
    std::string GetEnv(const std::string& name) override {
      return name == "TMPDIR" ? "/var/tmp/x" : TPlatformWrapper::GetEnv(name);
    }
  } platform;
  TDateTime now = 0;
  ASSERT_TRUE(EncodeDateTime({2014, 2, 7, 23, 17, 16, 123}, &now));
  // The name is the temporary folder plus "treeoutput_", date, time and milliseconds, here 123.
  EXPECT_EQ(FolderExportFileName(now, platform), "/var/tmp/x/treeoutput_20140207_231716_123.csv");
}

}  // namespace
}  // namespace tarnfox
