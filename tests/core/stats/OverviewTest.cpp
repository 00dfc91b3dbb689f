/*
 * Tests the overview panel. DateTimeToFreeText writes the span between two day-count times as
 * days, hours, minutes and seconds. BuildOverviewRows turns the scanned tree and the path it was
 * loaded from into eight described rows. For a scanned folder the snapshot date is the given now;
 * for a snapshot file it is the file's time, and a file that no longer exists leaves both date
 * rows empty. A tree with nothing scanned gives no rows.
 */
#include "core/stats/Overview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stats/StatsTestCore.h"

namespace tarnfox {
namespace {

using testing::TStatsTestCore;
using testing::TTempDir;

TEST(OverviewTest, DateTimeToFreeText) {
  // A day count far from zero, so that spans are differences of large numbers.
  const TDateTime now = 45678.123456789;
  struct TCase {
    bool AllowPast;
    double Seconds;  // target - now
    const char* Text;
  } cases[] = {
      {false, 0, "0s"},
      {false, 3, "3s"},
      {false, 59.999, "59s"},
      {false, 3600, "1h"},
      {false, 86400 + 5, "1d 5s"},
      {false, 3 * 86400 + 4 * 3600 + 12 * 60 + 5, "3d 4h 12m 5s"},
      {false, 3650.0 * 86400 + 1, "3650d 1s"},  // ten years, still to the second
      {false, -0.4, "0s"},                     // truncated toward zero: not in the past
      {false, -5, "<expired>"},
      {true, -65, "1m 5s ago"},
      {true, 7200, "2h"},
  };
  // Each target is now plus seconds / 86400 days, so seconds are recovered from a difference of
  // two large day counts. Zero parts are left out ("1d 5s"), and 59.999 truncates to 59 rather
  // than rounding to 60.
  for (const TCase& c : cases)
    EXPECT_EQ(DateTimeToFreeText(c.AllowPast, now + c.Seconds / 86400.0, now), c.Text)
        << c.Seconds;
}

class OverviewRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir.File("data/a", 1234);
    Dir.File("data/sub/b", 1000);
    Dir.Dir("data/sub/c");
    Test.Scan(Dir / "data");
  }
  // Takes the lock itself and releases it before the caller looks at the rows.
  std::vector<TOverviewRow> Rows(const std::string& source, TDateTime now) {
    std::lock_guard lock(Test.Core.Tree.TreeLock);
    return BuildOverviewRows(TPlatform::Default(), Test.Core.Tree, source, now);
  }

  TTempDir Dir;
  TStatsTestCore Test{Dir};
};

std::vector<std::string> Descriptions(const std::vector<TOverviewRow>& rows) {
  std::vector<std::string> out;
  for (const TOverviewRow& r : rows) out.push_back(r.Description);
  return out;
}

TEST_F(OverviewRowsTest, LiveScanIsTakenNow) {
  const TDateTime now = 45678.5;
  const std::vector<TOverviewRow> rows = Rows(Dir / "data", now);
  EXPECT_EQ(Descriptions(rows), (std::vector<std::string>{"Date of snapshot", "Age of snapshot",
                                                          "Path:", "Total size:", "Directories:",
                                                          "Files:", "Apparent size:",
                                                          "Disk usage:"}));
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].Value, DateTimeToStrX(now));
  EXPECT_EQ(rows[1].Value, "0s");
  EXPECT_EQ(rows[2].Value, Dir / "data");
  // 1234 + 1000 bytes, the two files under data.
  EXPECT_EQ(rows[3].Value, "2,234");
  EXPECT_EQ(rows[4].Value, "2");
  EXPECT_EQ(rows[5].Value, "2");

  // Terabytes keep every byte.
  {
    std::lock_guard lock(Test.Core.Tree.TreeLock);
    Test.Core.Tree.DirectoryEntries[0]->TotalSize = 3000000000123;
  }
  EXPECT_EQ(Rows(Dir / "data", now)[3].Value, "3,000,000,000,123");
}

TEST_F(OverviewRowsTest, SnapshotIsDatedByItsFile) {
  const int64_t taken = 1400000000;
  // The file's time is set to taken, so the rows should date the snapshot by it instead of by now.
  const std::string snapshot = Dir.File("saved.snapshot", 10, taken);
  const TDateTime date = FileTimeToDateTime({taken, 0});
  // later is exactly 3 days, 4 hours, 12 minutes and 5 seconds after the file's time.
  const TDateTime later = date + (3 * 86400 + 4 * 3600 + 12 * 60 + 5) / 86400.0;

  std::vector<TOverviewRow> rows = Rows(snapshot, later);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].Value, DateTimeToStrX(date));
  EXPECT_EQ(rows[1].Value, "3d 4h 12m 5s");

  rows = Rows(snapshot, date - 1.0);  // the file's time lies in the future
  EXPECT_EQ(rows[1].Value, "<expired>");

  // A snapshot that has gone since it was loaded has no date; the other rows still show.
  rows = Rows(Dir / "gone.snapshot", later);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].Value, "");
  EXPECT_EQ(rows[1].Value, "");
  // The path row still shows the scanned folder, not the snapshot's file name.
  EXPECT_EQ(rows[2].Value, Dir / "data");
}

TEST(OverviewEmptyTest, NothingScannedGivesNoRows) {
  TTreeModel tree;
  // A source path alone gives no rows while the tree is empty.
  EXPECT_TRUE(BuildOverviewRows(TPlatform::Default(), tree, "/", 45678.5).empty());
}

}  // namespace
}  // namespace tarnfox
