/*
 * Checks the rows CompareOverviewRows builds from two compare sides and three dates: each
 * snapshot's date and age, then the top folder's path, total size and folder and file counts for
 * each side, with the difference and a signed percentage. The helpers make a time on one fixed day
 * and give a side a single top folder with its separator and totals.
 */
#include "core/compare/CompareOverview.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnfox {
namespace {

TDateTime At(int hour, int minute, int second) {
  TDateTime value = 0;
  // A failed encoding is reported as a test failure, and the time then stays 0.
  EXPECT_TRUE(EncodeDateTime({2024, 3, 5, hour, minute, second, 0}, &value));
  return value;
}

void AddTopFolder(TCompareSide& side, const char* name, char separator, int64_t size,
                  int32_t folders, int32_t files) {
  side.Separator = separator;
  TDirectoryEntry* top = side.Folders.Add(name);
  top->TotalSize = size;
  top->TotalDirs = folders;
  top->TotalFiles = files;
}

TEST(CompareOverviewTest, RowsOfTwoSidesWithDatesAgesAndDifferences) {
  // An older snapshot taken on Windows against a newer one taken here.
  TCompareSide left, right;
  AddTopFolder(left, "C:", '\\', 266, 4, 6);
  AddTopFolder(right, "/data", '/', 305, 5, 6);
  // The third date is the reference for ages: 11:16:40 minus 10:00:00 gives 1h 16m 40s and minus
  // 10:16:40 gives 1h, so they differ by 16m 40s. The size grows by 305 - 266 = 39, which is 39 /
  // 266 = +14.66%, and the folders by 1 of 4, which is +25.00%.
  const TCompareDates dates{At(10, 0, 0), At(10, 16, 40), At(11, 16, 40)};
  const std::vector<TCompareOverviewRow> expected = {
      {"Date of snapshot", "2024-03-05 10:00:00.000", "2024-03-05 10:16:40.000", "", ""},
      {"Age of snapshot", "1h 16m 40s", "1h", "16m 40s", ""},
      {"Path:", "C:\\", "/data", "", ""},
      {"Total size:", "266", "305", "39", "+14.66%"},
      {"Directories:", "4", "5", "1", "+25.00%"},
      {"Files:", "6", "6", "0", "0.00%"},
  };
  EXPECT_EQ(CompareOverviewRows(left, right, dates), expected);
}

TEST(CompareOverviewTest, ASideWithoutFoldersCountsAsEmpty) {
  TCompareSide left, right;
  AddTopFolder(right, "/data", '/', 1234567, 3, 2);
  const TDateTime now = At(12, 0, 0);
  // With all three dates equal, both ages are zero; the left side, with no top folder, gives an
  // empty path and zero totals.
  const std::vector<TCompareOverviewRow> rows = CompareOverviewRows(left, right, {now, now, now});
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[2], (TCompareOverviewRow{"Path:", "", "/data", "", ""}));
  // No percentage of a change from nothing; a shrink has its minus sign.
  EXPECT_EQ(rows[3], (TCompareOverviewRow{"Total size:", "0", "1,234,567", "1,234,567", ""}));
  EXPECT_EQ(CompareOverviewRows(right, left, {now, now, now})[4],
            (TCompareOverviewRow{"Directories:", "3", "0", "-3", "-100.00%"}));
}

}  // namespace
}  // namespace tarnfox
