/*
 * Tests TFileStatistics, which filters the scanned tree's file entries into Rows by name words,
 * folder words, a size range in a chosen unit and whole-day date bounds, then sorts them by a
 * column. Each fixture test scans a temporary folder through TStatsTestCore and holds the tree's
 * TreeLock while filtering. Names reads Rows back in their current order. Other tests cover
 * CalculateBytesSize conversion, keeping the free-space entry out, how column clicks and later
 * filter runs share one sort, the text of each cell, and the last-days preset.
 */
#include "core/stats/FileStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/stats/StatsTestCore.h"

namespace tarnfox {
namespace {

using testing::TStatsTestCore;
using testing::TTempDir;

std::vector<std::string> Names(const TFileStatistics& stats) {
  std::vector<std::string> out;
  for (const TDiskTreeMapEntry* e : stats.Rows) out.push_back(e->Name());
  return out;
}

// A value of 0 gives -1 in any unit; units match in any case and "b" is accepted. Negative values
// scale (-1 GB is -1073741824), and a product past the int64 range, max / 2 GB, is held at int64
// max.
TEST(FileStatisticsBytes, CalculateBytesSize) {
  struct TCase {
    const char* Unit;
    int64_t Value;
    int64_t Bytes;
  } cases[] = {
      {"bytes", 0, -1},          {"GB", 0, -1},
      {"bytes", 7, 7},           {"b", 7, 7},
      {"kb", 1, 1024},           {"KB", 3, 3072},
      {"MB", 5, 5242880},        {"mb", 1, 1048576},
      {"GB", 2, 2147483648},     {"GB", -1, -1073741824},
      {"GB", std::numeric_limits<int64_t>::max() / 2, std::numeric_limits<int64_t>::max()},
  };
  for (const TCase& c : cases) {
    // Preset to 42 so that the failing unit below can show the output left untouched; every
    // successful case overwrites it.
    int64_t bytes = 42;
    ASSERT_TRUE(CalculateBytesSize(c.Unit, c.Value, &bytes).ok()) << c.Unit;
    EXPECT_EQ(bytes, c.Bytes) << c.Unit << " " << c.Value;
  }
  int64_t bytes = 42;
  const TStatus s = CalculateBytesSize("TB", 1, &bytes);
  EXPECT_FALSE(s.ok());
  // The message reports the unit lowercased: "TB" comes back as "tb".
  EXPECT_EQ(s.Message(), "Unknown byte unit: tb");
  EXPECT_EQ(bytes, 42);
}

// The day count of the local midnight that starts the day after `unixSeconds`, and that
// midnight as Unix seconds.
int64_t NextLocalMidnight(int64_t unixSeconds) {
  const TDateTime dt = FileTimeToDateTime({unixSeconds, 0});
  // TDateTime counts days, so floor(dt) + 1 - dt is the part of the local day still to run; e.g.
  // dt ending in .75 (18:00) adds 0.25 * 86400 = 21600 seconds.
  return unixSeconds + std::llround((std::floor(dt) + 1 - dt) * kSecondsPerDay);
}

class FileStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sizes sit around the default lower bound of 5 MB: big.iso lies above it and exact5.bin
    // exactly on it, so the "initial" case shows that bound is inclusive.
    Dir.File("data/big.iso", 6 * 1048576);
    Dir.File("data/exact5.bin", 5 * 1048576);
    Dir.File("data/small.txt", 100);
    Dir.File("data/empty.txt", 0);
    // "Report Final.doc" and "final report.doc" hold the same words in different order and case,
    // and "zarchive" contains "archive", for the word and phrase cases.
    Dir.File("data/docs/Report Final.doc", 2000);
    Dir.File("data/docs/report-draft.doc", 1500);
    Dir.File("data/zarchive/final report.doc", 1024);
    // Four days: d1 in the afternoon, then the first instant and the noon of the next day,
    // then one in the morning of the day after.
    D1 = 1400000000;
    // D2Start is the first instant of the next local day, so d2start lies on the boundary the
    // "before day1" case must exclude.
    D2Start = NextLocalMidnight(D1);
    Dir.File("data/dated/d1", 11, D1);
    Dir.File("data/dated/d2start", 12, D2Start);
    Dir.File("data/dated/d2", 13, D2Start + 43200);
    Dir.File("data/dated/d3", 14, D2Start + 86400 + 3600);
    Test.Scan(Dir / "data");
  }
  TTreeModel& Tree() { return Test.Core.Tree; }
  static TDateTime Day(int64_t unixSeconds) { return FileTimeToDateTime({unixSeconds, 0}); }

  TTempDir Dir;
  TStatsTestCore Test{Dir};
  TFileStatistics Stats;
  int64_t D1 = 0, D2Start = 0;
};

TEST_F(FileStatisticsTest, FiltersByWordsSizesAndWholeDays) {
  // day3 is 25 hours after the start of day 2, inside the day of d3; it serves only the case whose
  // date bounds are unticked.
  const TDateTime day1 = Day(D1), day2 = Day(D2Start + 43200), day3 = Day(D2Start + 90000);
  struct TCase {
    const char* What;
    std::function<void(TFileFilter&)> Set;
    std::vector<std::string> Names;  // largest first
  } cases[] = {
      {"initial: 5 MB and more", [](TFileFilter&) {}, {"big.iso", "exact5.bin"}},
      {"both bounds inclusive",
       [](TFileFilter& f) { f.Unit = "bytes", f.SizeFrom = 100, f.SizeTo = 2000; },
       {"Report Final.doc", "report-draft.doc", "final report.doc", "small.txt"}},
      {"kb", [](TFileFilter& f) { f.Unit = "kb", f.SizeFrom = 1, f.SizeTo = 2; },
       {"Report Final.doc", "report-draft.doc", "final report.doc"}},
      {"lower above upper", [](TFileFilter& f) { f.Unit = "bytes", f.SizeFrom = 2000, f.SizeTo = 100; },
       {}},
      {"word and minus word, any case",
       [](TFileFilter& f) { f.SizeFrom = 0, f.FileNameWords = "REPORT -draft"; },
       {"Report Final.doc", "final report.doc"}},
      {"quoted phrase keeps its order",
       [](TFileFilter& f) { f.SizeFrom = 0, f.FileNameWords = "\"final report\""; },
       {"final report.doc"}},
      {"folder words", [](TFileFilter& f) { f.SizeFrom = 0, f.DirectoryWords = "ARCHIVE"; },
       {"final report.doc"}},
      {"folder minus words",
       [](TFileFilter& f) { f.SizeFrom = 0, f.FileNameWords = ".doc", f.DirectoryWords = "-docs"; },
       {"final report.doc"}},
      // The folder is matched by its full path, never by the file's own name.
      {"folder words do not see the file name",
       [](TFileFilter& f) { f.SizeFrom = 0, f.DirectoryWords = "final"; },
       {}},
      {"before: up to the end of that day, not the first instant of the next",
       [&](TFileFilter& f) {
         // DateBefore is day1's afternoon yet d1 itself is kept, and d2start, the next day's first
         // instant, is not: the bound runs to the end of that day.
         f.SizeFrom = 0, f.DirectoryWords = "dated", f.DateBeforeOn = true, f.DateBefore = day1;
       },
       {"d1"}},
      {"before: the whole day",
       [&](TFileFilter& f) {
         // day2 is noon, but the bound covers all of day 2, taking d2 and d2start and leaving d3
         // out.
         f.SizeFrom = 0, f.DirectoryWords = "dated", f.DateBeforeOn = true, f.DateBefore = day2;
       },
       {"d2", "d2start", "d1"}},
      {"after: the whole day",
       [&](TFileFilter& f) {
         // Though day2 is noon, d2start at midnight is kept: the after bound is moved back to the
         // start of that day.
         f.SizeFrom = 0, f.DirectoryWords = "dated", f.DateAfterOn = true, f.DateAfter = day2;
       },
       {"d3", "d2", "d2start"}},
      {"after and before the same day",
       [&](TFileFilter& f) {
         f.SizeFrom = 0, f.DirectoryWords = "dated";
         // Both bounds on one day leave just that day's two files, so each bound keeps the whole
         // day.
         f.DateAfterOn = f.DateBeforeOn = true, f.DateAfter = f.DateBefore = day2;
       },
       {"d2", "d2start"}},
      {"unticked dates are ignored",
       [&](TFileFilter& f) {
         // Dates that would exclude everything have no effect while DateAfterOn and DateBeforeOn
         // stay false.
         f.SizeFrom = 0, f.DirectoryWords = "dated", f.DateAfter = day3, f.DateBefore = day1;
       },
       {"d3", "d2", "d2start", "d1"}},
  };
  // Held for the whole loop, since every FilterFiles call walks the tree.
  std::lock_guard lock(Tree().TreeLock);
  for (const TCase& c : cases) {
    TFileFilter filter;
    c.Set(filter);
    ASSERT_TRUE(Stats.FilterFiles(Tree(), filter).ok()) << c.What;
    EXPECT_EQ(Names(Stats), c.Names) << c.What;
  }

  TFileFilter all;
  all.SizeFrom = 0;
  ASSERT_TRUE(Stats.FilterFiles(Tree(), all).ok());
  // 11 = the 7 files made in SetUp plus the 4 dated ones.
  EXPECT_EQ(Stats.Rows.size(), 11u);
  // Under the size sort the only zero-byte file comes last.
  EXPECT_EQ(Stats.Rows.back()->Name(), std::string("empty.txt"));

  // An unknown unit leaves the list empty, whatever it held before.
  all.Unit = "TB";
  // Rows had 11 entries from the run above; the failure clears them instead of keeping them.
  const TStatus failed = Stats.FilterFiles(Tree(), all);
  EXPECT_EQ(failed.Message(), "Unknown byte unit: tb");
  EXPECT_TRUE(Stats.Rows.empty());
}

TEST_F(FileStatisticsTest, FreeSpaceIsNoFile) {
  std::lock_guard lock(Tree().TreeLock);
  // What the treemap does to the free-space entry when it fills it.
  TDiskTreeMapEntry* freeSpace = Tree().TreeMapEntries[1];
  Tree().TreeMapEntries.SetName(freeSpace, "Free Space");
  freeSpace->SetFileType(EntryType_File);
  freeSpace->SizeTotal = int64_t{1} << 40;
  freeSpace->ParentNodeIdx = Tree().Root();
  // {} is the default 5 MB filter; the 1 TiB free-space entry would pass on size yet is not
  // listed.
  ASSERT_TRUE(Stats.FilterFiles(Tree(), {}).ok());
  EXPECT_EQ(Names(Stats), (std::vector<std::string>{"big.iso", "exact5.bin"}));
}

TEST_F(FileStatisticsTest, ColumnClicksAndCellTexts) {
  std::lock_guard lock(Tree().TreeLock);
  TFileFilter docs;
  docs.SizeFrom = 0;
  docs.FileNameWords = ".doc";
  ASSERT_TRUE(Stats.FilterFiles(Tree(), docs).ok());
  // Size is the default column before any click.
  EXPECT_EQ(Stats.SortState.Column, TFileColumn::Size);

  // Names compare ignoring case: "final" sorts before "Report", and "Report Final" before
  // "report-draft" because a space sorts before a hyphen.
  Stats.ColumnClick(TFileColumn::Filename);
  EXPECT_EQ(Names(Stats),
            (std::vector<std::string>{"final report.doc", "Report Final.doc", "report-draft.doc"}));
  Stats.ColumnClick(TFileColumn::Path);
  const std::vector<std::string> byPath = {"Report Final.doc", "report-draft.doc",
                                           "final report.doc"};
  EXPECT_EQ(Names(Stats), byPath);
  // A second click on the same column reverses the order, including the two rows that share the
  // docs path.
  Stats.ColumnClick(TFileColumn::Path);
  EXPECT_EQ(Names(Stats), std::vector<std::string>(byPath.rbegin(), byPath.rend()));

  // A new filter run keeps the user's sort.
  ASSERT_TRUE(Stats.FilterFiles(Tree(), docs).ok());
  EXPECT_EQ(Names(Stats), std::vector<std::string>(byPath.rbegin(), byPath.rend()));

  Stats.ColumnClick(TFileColumn::Modified);  // newest first
  for (size_t i = 1; i < Stats.Rows.size(); ++i)
    EXPECT_GE(Stats.Rows[i - 1]->DateM(), Stats.Rows[i]->DateM());

  const TDiskTreeMapEntry* d1 = nullptr;
  TFileFilter dated;
  dated.SizeFrom = 0;
  dated.FileNameWords = "d1";
  ASSERT_TRUE(Stats.FilterFiles(Tree(), dated).ok());
  ASSERT_EQ(Stats.Rows.size(), 1u);
  d1 = Stats.Rows[0];
  // Path is the folder with a trailing separator, built with the '/' passed in.
  EXPECT_EQ(FileCellText(TFileColumn::Filename, d1, '/'), "d1");
  EXPECT_EQ(FileCellText(TFileColumn::Path, d1, '/'), Dir / "data/dated/");
  EXPECT_EQ(FileCellText(TFileColumn::Modified, d1, '/'), DateTimeToStrX_noms(Day(D1)));
  // Created yields empty text for this entry.
  EXPECT_EQ(FileCellText(TFileColumn::Created, d1, '/'), "");
}

TEST(FileStatisticsPresets, LastDaysListsFromMidnightNDaysAgoOnwards) {
  TFileFilter filter;
  filter.DateBeforeOn = true;
  // now is day 45000.75: DateAfter becomes midnight three days back, 45000 - 3 = 44997, and is
  // ticked; DateBefore becomes today's midnight but is unticked.
  ApplyLastDaysPreset(filter, 3, 45000.75);
  EXPECT_TRUE(filter.DateAfterOn);
  EXPECT_EQ(filter.DateAfter, 44997.0);
  EXPECT_FALSE(filter.DateBeforeOn);
  EXPECT_EQ(filter.DateBefore, 45000.0);

  TTempDir dir;
  const int64_t now = TPlatform::Default().Now().Seconds;
  // Four days back falls before the bound and is dropped; two days back is kept, and a file dated
  // tomorrow is kept since no upper bound is ticked.
  dir.File("data/old", 1, now - 4 * 86400);
  dir.File("data/recent", 2, now - 2 * 86400);
  dir.File("data/future", 3, now + 86400);
  TStatsTestCore test(dir);
  test.Scan(dir / "data");
  filter = {};
  filter.SizeFrom = 0;
  ApplyLastDaysPreset(filter, 3, NowDateTime());
  TFileStatistics stats;
  std::lock_guard lock(test.Core.Tree.TreeLock);
  ASSERT_TRUE(stats.FilterFiles(test.Core.Tree, filter).ok());
  // Both pass and sort by size, largest first: future (3 bytes) before recent (2).
  EXPECT_EQ(Names(stats), (std::vector<std::string>{"future", "recent"}));
}

}  // namespace
}  // namespace tarnfox
