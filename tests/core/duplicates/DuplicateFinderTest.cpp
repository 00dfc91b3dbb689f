/*
 * Tests TDuplicateFinder, which collects files from a folder list separated by ';', groups files
 * of one size whose bytes are equal, and lists the groups in LvItems with a separator entry before
 * each. A TContentReadPlatform counts opens, bytes read and open descriptors and can fail chosen
 * files. The tests use it to check that no byte is read twice, that descriptor budgets hold and
 * that files which fail join no group. A TCompareCache lets a later run answer from stored
 * outcomes without opening files. Further tests cover the session files, which are zlib streams of
 * lines, as well as the filtered view, the size sort and the size units.
 */
#include "core/duplicates/DuplicateFinder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "core/support/Text.h"
#include "support/ContentReadPlatform.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::TContentReadPlatform;
using testing::TTempDir;
using testing::WriteFileBytes;

// Every finder in a test shares this counting platform, scan control, UI and cache on the settings
// folder; the tests that read the counters reset them first.
struct TFinderFixture : ::testing::Test {
  TTempDir dir;
  std::string settings = dir.Dir("settings");
  TContentReadPlatform platform;
  TScanControl control;
  TRecordingUserInterface ui;
  TCompareCache cache{platform, settings};

  // Writes exactly these bytes to a new path below the fixture and returns the full path.
  std::string Put(const std::string& relative, const std::string& bytes) {
    const std::string path = dir.File(relative);
    WriteFileBytes(path, bytes);
    return path;
  }

  // The budget of open files is 64 unless a test lowers it after this call.
  std::unique_ptr<TDuplicateFinder> Finder(TCompareCache* withCache = nullptr) {
    auto finder = std::make_unique<TDuplicateFinder>(platform, control, ui, withCache);
    finder->Classifier().MaxOpenFiles = 64;
    return finder;
  }

  // Include "*" takes every file name; PathList may name several folders separated by ';'.
  TDuplicateCollectOptions Everything(const std::string& pathList) {
    TDuplicateCollectOptions options;
    options.PathList = pathList;
    options.Include = "*";
    return options;
  }

  // The rows as "-" for a separator and "ID PATH" for a member, paths below the fixture.
  std::vector<std::string> Rows(const TDuplicateFinder& finder) {
    std::vector<std::string> rows;
    for (const TFileEntryDuplicates* row : finder.LvItems) {
      if (finder.IsSeparator(row)) {
        rows.push_back("-");
      } else {
        // Strips the fixture directory and its slash, so rows read like "r/big/one".
        rows.push_back(std::to_string(row->DuplicateGroupId) + " " +
                       row->FullFileName().substr(dir.Path().size() + 1));
      }
    }
    return rows;
  }
};

// XOR with 0x55 always changes the byte, so the result equals the unflipped string everywhere
// except at flipAt.
std::string Bytes(size_t size, char fill, size_t flipAt = std::string::npos) {
  std::string s(size, fill);
  if (flipAt != std::string::npos) s[flipAt] = static_cast<char>(fill ^ 0x55);
  return s;
}

TEST_F(TFinderFixture, GroupsAreConfirmedByTheirBytesAndEachFileCountsOnce) {
  Put("r/big/one", Bytes(9000, 'a'));
  Put("r/big/two", Bytes(9000, 'a'));
  dir.Dir("r/zz");
  // A hard link: zz/linked is the same file as big/one and must not form a group with it.
  ASSERT_EQ(::link((dir / "r/big/one").c_str(), (dir / "r/zz/linked").c_str()), 0);
  Put("r/first/x", Bytes(5000, 'b', 0));  // differs from y in its first byte
  Put("r/first/y", Bytes(5000, 'b'));
  Put("r/last/x", Bytes(4000, 'c', 3999));  // ... and in its last
  Put("r/last/y", Bytes(4000, 'c'));
  // Of one size, sorted a, b, c, d: a, b and d equal, c differs.
  Put("r/three/a", Bytes(3000, 'd'));
  Put("r/three/b", Bytes(3000, 'd'));
  Put("r/three/c", Bytes(3000, 'e'));
  Put("r/three/d", Bytes(3000, 'd'));
  Put("r/empty1", "");
  Put("r/empty2", "");
  Put("r/sub/p", Bytes(2000, 'f'));
  Put("r/sub/q", Bytes(2000, 'f'));

  auto finder = Finder(&cache);
  // r/sub is collected twice, as part of r and on its own.
  ASSERT_TRUE(finder->CollectFiles(Everything(dir / "r;" + dir / "r/sub")));
  // 17 names: 15 files, plus r/sub's p and q a second time.
  EXPECT_EQ(finder->FileCount(), 17);
  ASSERT_TRUE(finder->FindDuplicates());
  const std::vector<std::string> expected = {
      "-", "1001 r/big/one", "1001 r/big/two",  //
      "-", "1002 r/three/a", "1002 r/three/b", "1002 r/three/d",  //
      "-", "1003 r/sub/p",   "1003 r/sub/q",
  };
  // Groups are numbered from 1001 by size, largest first. The empty files and the pairs that
  // differ in one byte form no group, and c drops out of its size.
  EXPECT_EQ(Rows(*finder), expected);

  // Every member carries its first member's key; the names collected a second time and the
  // second name of a hard-linked file are in no group.
  std::map<std::string, std::pair<int, std::string>> byName;
  for (const TFileEntryDuplicates* e : finder->duplicateFilesLVItems) {
    const std::string name = e->FullFileName().substr(dir.Path().size() + 1);
    if (e->DuplicateGroupId != 0) byName[name] = {e->DuplicateGroupId, e->Checksum};
  }
  EXPECT_EQ(byName.size(), 7u);
  // The key is the size right-aligned in 16 characters with comma grouping, then a space, then the
  // first member's full path.
  EXPECT_EQ(byName["r/three/d"].second, "           3,000 " + dir / "r/three/a");
  EXPECT_EQ(byName["r/sub/q"].second, byName["r/sub/p"].second);
  // 7 grouped files hold 31,000 bytes, and one copy of each of the 3 groups holds 14,000.
  EXPECT_EQ(finder->SummaryCaption,
            "Files: 7 ( " + SizeToGBMB(2 * 9000 + 3 * 3000 + 2 * 2000) + " ) , Unique files: 3 ( " +
                SizeToGBMB(9000 + 3000 + 2000) + " ) ");
  // No byte was read twice.
  EXPECT_LE(platform.BytesRead.load(), 2 * 9000 + 2 * 5000 + 2 * 4000 + 4 * 3000 + 2 * 2000);
}

// The search a pairwise comparison in sorted order gives: the outcome the classes must match.
std::vector<std::string> PairwiseRows(TPlatform& platform, TScanControl& control,
                                      std::vector<TFileEntryDuplicates*> items) {
  // Compares whole contents pair by pair, the slow way, to give the reference groups.
  TContentComparer comparer(platform, control);
  std::vector<std::string> rows;
  std::vector<bool> processed(items.size(), false);
  int group = 1000;
  auto identity = [&](const TFileEntryDuplicates* e) {
    TFileState s;
    EXPECT_TRUE(platform.GetFileState(e->FullFileName(), &s).ok());
    return s.Identity;
  };
  // items must be sorted so that equal sizes sit together. A file that matches nothing stays
  // unprocessed and may start a later group of its own.
  for (size_t i = 0; i < items.size(); ++i) {
    if (processed[i] || items[i]->Size == 0) continue;
    bool opened = false;
    std::vector<TFileIdentity> members;
    for (size_t j = i + 1; j < items.size() && items[j]->Size == items[i]->Size; ++j) {
      if (processed[j]) continue;
      // A hard link of i, or of a member already in the group, is skipped, so each file is counted
      // once.
      if (identity(items[j]) == identity(items[i]) ||
          std::find(members.begin(), members.end(), identity(items[j])) != members.end())
        continue;
      if (comparer.CompareContents(items[j]->FullFileName(), items[i]->FullFileName()) !=
          FC_IDENTICAL)
        continue;
      // Only files that matched are marked. The first match opens the group with a separator and
      // i's row, and every member carries i's key.
      processed[i] = processed[j] = true;
      if (!opened) {
        opened = true;
        ++group;
        rows.push_back("-");
        rows.push_back(std::to_string(group) + " " + items[i]->FullFileName() + " " +
                       GroupKey(*items[i]));
      }
      members.push_back(identity(items[j]));
      rows.push_back(std::to_string(group) + " " + items[j]->FullFileName() + " " +
                     GroupKey(*items[i]));
    }
  }
  return rows;
}

TEST_F(TFinderFixture, ManyFilesOfOneSizeGiveThePairwiseGroupsWithinTheDescriptorLimit) {
  // 60 files of two sizes; contents from a few variants that differ early, late or not at all.
  std::mt19937 random(7);
  int64_t total = 0;
  for (int i = 0; i < 60; ++i) {
    // The fixed seed makes the tree the same on every run. Odd i get 3000 bytes and even i 70000;
    // for 3000-byte files the size/2 flip and the 1500 flip hit the same byte, so those two
    // variants are equal.
    const size_t size = i % 2 ? 3000 : 70000;
    const int variant = static_cast<int>(random() % 5);
    const size_t flips[] = {std::string::npos, 0, size / 2, size - 1, 1500};
    Put("m/" + std::to_string(random() % 4) + "/f" + std::to_string(i),
        Bytes(size, 'k', flips[variant]));
    total += static_cast<int64_t>(size);
  }
  // One file names another.
  ASSERT_EQ(::link((dir / "m/0/f0").c_str(), (dir / "m/f0-again").c_str()), 0);

  // Several workers share the descriptors; a budget of 3 is too small to share.
  const struct {
    // The pairs are the open-file budget and the number of workers; {3, 2} makes two workers share
    // a budget too small to split.
    int maxOpen, workers;
  } cases[] = {{3, 1}, {64, 1}, {3, 2}, {64, 2}, {64, 3}};
  for (const auto [maxOpen, workers] : cases) {
    SCOPED_TRACE(std::to_string(maxOpen) + " descriptors, " + std::to_string(workers) + " workers");
    platform.BytesRead = 0;
    platform.MostOpen = 0;
    auto finder = Finder();
    finder->Workers = workers;
    finder->Classifier().MaxOpenFiles = maxOpen;
    finder->Classifier().MemoryBudget = 8192;  // pieces of 512 bytes: several rounds
    ASSERT_TRUE(finder->CollectFiles(Everything(dir / "m")));
    // The reference rows are built first because they read every file; BytesRead is reset
    // afterwards, so the bound counts only the finder's reads.
    const std::vector<std::string> expected =
        PairwiseRows(platform, control, finder->duplicateFilesLVItems);
    platform.BytesRead = 0;
    ASSERT_TRUE(finder->FindDuplicates());
    std::vector<std::string> rows;
    for (const TFileEntryDuplicates* row : finder->LvItems)
      rows.push_back(finder->IsSeparator(row) ? "-"
                                              : std::to_string(row->DuplicateGroupId) + " " +
                                                    row->FullFileName() + " " + row->Checksum);
    EXPECT_EQ(rows, expected);
    EXPECT_GT(rows.size(), 10u);
    // Open descriptors never went above the budget, the case of 3 shared by two workers included.
    EXPECT_LE(platform.MostOpen.load(), maxOpen);
    // total is 30 × 3000 + 30 × 70000 = 2,190,000 bytes; the extra hard-linked name adds nothing.
    EXPECT_LE(platform.BytesRead.load(), total);  // no byte read twice
  }
}

// The workers finish sizes in any order; the rows, the counters and the cache file are still
// those of one worker.
TEST_F(TFinderFixture, SeveralWorkersGiveTheRowsAndTheCacheOfOne) {
  std::mt19937 random(11);
  for (int i = 0; i < 120; ++i) {
    // Sizes run from 1000 to 2100 bytes in steps of 100; when random() % 3 is 0, about one file in
    // three, one byte at a random place is flipped.
    const size_t size = 1000 + 100 * (random() % 12);
    Put("w/" + std::to_string(random() % 5) + "/f" + std::to_string(i),
        Bytes(size, 'w', random() % 3 ? std::string::npos : random() % size));
  }
  std::vector<std::string> rows[2], cacheFiles[2];
  int64_t fromDisk[2] = {};
  for (const int workers : {1, 2}) {
    // Each worker count gets its own settings folder and cache, so the two cache files can be
    // compared byte for byte.
    const std::string folder = dir.Dir("settings" + std::to_string(workers));
    TCompareCache own(platform, folder);
    auto finder = Finder(&own);
    finder->Workers = workers;
    ASSERT_TRUE(finder->CollectFiles(Everything(dir / "w")));
    ASSERT_TRUE(finder->FindDuplicates());
    ASSERT_TRUE(own.SaveCompareCache().ok());
    const int k = workers - 1;
    rows[k] = Rows(*finder);
    fromDisk[k] = finder->ProcessedFromDisk;
    cacheFiles[k] = {ReadFileBytes(own.IdenticalPath()), ReadFileBytes(own.LoosePath())};
  }
  EXPECT_GT(rows[0].size(), 20u);
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(fromDisk[1], fromDisk[0]);
  EXPECT_EQ(cacheFiles[1], cacheFiles[0]);
}

TEST_F(TFinderFixture, ARerunOverUnchangedFilesReadsNothingAndAChangedFileIsReadAgain) {
  Put("r/a1", Bytes(6000, 'a'));
  Put("r/a2", Bytes(6000, 'a'));
  Put("r/a3", Bytes(6000, 'a'));
  Put("r/n1", Bytes(7000, 'n'));
  Put("r/n2", Bytes(7000, 'n', 6999));  // near copies: differ in the last byte
  Put("r/n3", Bytes(7000, 'n', 3500));
  // A size of many distinct contents, one of them twice: a rerun needs every two to be known
  // to differ.
  for (int i = 0; i < 12; ++i) Put("r/m" + std::to_string(i), Bytes(5000, 'm', 100 * i));
  Put("r/m-copy", Bytes(5000, 'm', 0));
  std::vector<std::string> first;
  {
    auto finder = Finder(&cache);
    ASSERT_TRUE(finder->CollectFiles(Everything(dir / "r")));
    ASSERT_TRUE(finder->FindDuplicates());
    first = Rows(*finder);
    // 19 files reach the disk: a1 to a3, n1 to n3, and the 13 files of the 5000-byte size.
    EXPECT_EQ(finder->ProcessedFromDisk.load(), 6 + 13);
    ASSERT_TRUE(cache.SaveCompareCache().ok());
  }
  TCompareCache nextRun(platform, settings);
  auto finder = Finder(&nextRun);
  ASSERT_TRUE(finder->CollectFiles(Everything(dir / "r")));
  platform.Opens = 0;
  platform.BytesRead = 0;
  ASSERT_TRUE(finder->FindDuplicates());
  EXPECT_EQ(Rows(*finder), first);
  // Every pair is answered by the cache, so not a single file is opened.
  EXPECT_EQ(platform.Opens.load(), 0);
  EXPECT_EQ(finder->ProcessedFromCache.load(), 6 + 13);
  EXPECT_EQ(finder->ProcessedFromDisk.load(), 0);
  // Nothing was learnt twice: a1 = a2, a1 = a3, m0 = m-copy; the three near copies differ in
  // pairs, and so do the twelve contents of the third size.
  EXPECT_EQ(nextRun.IdenticalCount(), 3);
  // 66 is 12 × 11 / 2, every two of the twelve distinct contents; the 3 are the near-copy pairs
  // n1-n2, n1-n3 and n2-n3.
  EXPECT_EQ(nextRun.LooseCount(), 3 + 12 * 11 / 2);

  // Rewriting a2 with new contents: only that size is read again, and a2 leaves the group.
  const std::string rewritten = Put("r/a2", Bytes(6000, 'z'));
  // The cache keeps times to the millisecond: a rewrite within the millisecond of the first
  // write, which only a test is fast enough for, would keep its cached answer.
  const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
  // Leaves the access time alone with UTIME_OMIT and sets the modification time a minute back.
  ASSERT_EQ(::utimensat(AT_FDCWD, rewritten.c_str(), times, 0), 0);
  ASSERT_TRUE(finder->CollectFiles(Everything(dir / "r")));
  ASSERT_TRUE(finder->FindDuplicates());
  // a2 leaves its group, while the m group is still answered from the cache and keeps its rows.
  EXPECT_EQ(Rows(*finder), (std::vector<std::string>{"-", "1001 r/a1", "1001 r/a3", "-",
                                                      "1002 r/m-copy", "1002 r/m0"}));
  EXPECT_EQ(finder->ProcessedFromDisk.load(), 2);  // a2 and the set {a1, a3} the cache knew
  // Two reads of 6000 bytes: the new a2 and one file standing for {a1, a3}.
  EXPECT_EQ(platform.BytesRead.load(), 2 * 6000);
}

TEST_F(TFinderFixture, FilesThatFailOrVanishAreNeverReportedIdentical) {
  const size_t size = 3 * 4096;
  Put("r/a", Bytes(size, 'a'));
  Put("r/b", Bytes(size, 'a'));
  Put("r/bad", Bytes(size, 'a'));  // its read fails after the first 4 KiB
  Put("r/gone", Bytes(size, 'a'));
  Put("r/lone/x", Bytes(5000, 'x'));
  Put("r/lone/unreadable", Bytes(5000, 'x'));
  platform.FailRead = "/bad";
  platform.FailOpen = "/unreadable";
  platform.FailAfterBytes = 4096;
  // Both a tight budget of 2 and a wide one must give the same single group; gone is rewritten at
  // the start of each round because the round before deleted it.
  for (const int maxOpen : {2, 64}) {
    SCOPED_TRACE(maxOpen);
    if (!std::filesystem::exists(dir / "r/gone")) Put("r/gone", Bytes(size, 'a'));
    auto finder = Finder(&cache);
    finder->Classifier().MaxOpenFiles = maxOpen;
    finder->Classifier().MemoryBudget = 4 * 4096;
    ASSERT_TRUE(finder->CollectFiles(Everything(dir / "r")));
    std::filesystem::remove(dir / "r/gone");  // between collection and search
    ASSERT_TRUE(finder->FindDuplicates());
    EXPECT_EQ(Rows(*finder), (std::vector<std::string>{"-", "1001 r/a", "1001 r/b"}));
  }
  // What could not be read is not remembered either way.
  EXPECT_EQ(cache.CompareFilesFromCache(dir / "r/bad", dir / "r/a"), FC_CACHE_MISS);
  EXPECT_EQ(cache.CompareFilesFromCache(dir / "r/lone/x", dir / "r/lone/unreadable"),
            FC_CACHE_MISS);
  // The pair that was read in full is stored, and it answers in either order.
  EXPECT_EQ(cache.CompareFilesFromCache(dir / "r/b", dir / "r/a"), FC_IDENTICAL);
}

TEST_F(TFinderFixture, CancelKeepsTheGroupsFoundAndWritesNoResults) {
  Put("r/big1", Bytes(9000, 'a'));
  Put("r/big2", Bytes(9000, 'a'));
  Put("r/small1", Bytes(2000, 'b'));
  Put("r/small2", Bytes(2000, 'b'));
  auto finder = Finder();
  // SettingsFolder and SessionText name the session files, and collecting already writes the files
  // list.
  finder->SettingsFolder = settings;
  finder->SessionText = dir / "r";
  ASSERT_TRUE(finder->CollectFiles(Everything(dir / "r")));
  EXPECT_TRUE(std::filesystem::exists(FileListCachePath(settings, dir / "r")));
  // Requests a cancel once two files are done; the larger size is searched first, so only its
  // group is kept.
  finder->OnProgress = [&](int done, int) {
    if (done >= 2) control.CancelRequested = true;
  };
  EXPECT_FALSE(finder->FindDuplicates());
  EXPECT_EQ(Rows(*finder), (std::vector<std::string>{"-", "1001 r/big1", "1001 r/big2"}));
  EXPECT_FALSE(std::filesystem::exists(ResultsCachePath(settings, dir / "r")));
  finder->OnProgress = nullptr;
  // Without the callback, a second search runs to the end and writes the results file.
  EXPECT_TRUE(finder->FindDuplicates());
  EXPECT_TRUE(std::filesystem::exists(ResultsCachePath(settings, dir / "r")));
}

TEST_F(TFinderFixture, ASessionReloadsItsFilesAndResultsWithoutListing) {
  Put("r/a", Bytes(3000, 'a'));
  Put("r/sub/b", Bytes(3000, 'a'));
  Put("r/c", Bytes(2000, 'c'));
  auto first = Finder();
  first->SettingsFolder = settings;
  first->SessionText = dir / "r";
  ASSERT_TRUE(first->CollectFiles(Everything(dir / "r")));
  ASSERT_TRUE(first->FindDuplicates());

  // Nothing is listed when the files list is loaded: a file added since stays unknown.
  Put("r/late", Bytes(3000, 'a'));
  auto next = Finder();
  next->SettingsFolder = settings;
  next->SessionText = dir / "r";
  TDuplicateCollectOptions fromCache = Everything(dir / "r");
  // Loading from the cache reads the saved list instead of the folders, so r/late stays unknown
  // and only three files count.
  fromCache.LoadFromCache = true;
  ASSERT_TRUE(next->CollectFiles(fromCache));
  EXPECT_EQ(next->FileCount(), 3);
  ASSERT_TRUE(next->FindDuplicates());
  EXPECT_EQ(Rows(*next), Rows(*first));

  // LoadResults brings back the stored groups; the first entry's Checksum then holds its group id
  // as text.
  ASSERT_TRUE(next->LoadResults().ok());
  next->RebuildView("", false, false);
  EXPECT_EQ(Rows(*next), (std::vector<std::string>{"-", "1001 r/a", "1001 r/sub/b"}));
  EXPECT_EQ(next->duplicateFilesLVItems[0]->Checksum, "1001");

  // Another session has no files list yet.
  next->SessionText = dir / "other";
  EXPECT_FALSE(next->CollectFiles(fromCache));
  // The failure is reported once, with the list path the other session would use.
  EXPECT_EQ(ui.TakeMessages(), std::vector<std::string>{"Cache file does not exist: " +
                                                        FileListCachePath(settings, dir / "other")});
}

TEST_F(TFinderFixture, TheViewNarrowsGroupsByFilterAndMatchingNames) {
  Put("v/one/a.txt", Bytes(3000, 'a'));
  Put("v/two/a.txt", Bytes(3000, 'a'));
  Put("v/two/b.txt", Bytes(3000, 'a'));
  Put("v/one/keep.dat", Bytes(2000, 'k'));
  Put("v/two/keep.dat", Bytes(2000, 'k'));
  Put("v/three/solo.dat", Bytes(1500, 's'));
  Put("v/one/solo.dat", Bytes(1500, 's'));
  auto finder = Finder();
  ASSERT_TRUE(finder->CollectFiles(Everything(dir / "v")));
  ASSERT_TRUE(finder->FindDuplicates());
  struct Case {
    std::string filter;
    bool matchName, matchParent;
    std::vector<std::string> rows;
  };
  // matchName keeps only members that share a file name with another member, so b.txt goes.
  // matchParent keeps members that share a parent folder, so only two/ remains. A group left with
  // one member is hidden, KEEP matches keep.dat regardless of case, and group numbers stay those
  // of the full search.
  const Case cases[] = {
      {"", false, false,
       {"-", "1001 v/one/a.txt", "1001 v/two/a.txt", "1001 v/two/b.txt", "-",
        "1002 v/one/keep.dat", "1002 v/two/keep.dat", "-", "1003 v/one/solo.dat",
        "1003 v/three/solo.dat"}},
      // b.txt would stand alone.
      {"", true, false,
       {"-", "1001 v/one/a.txt", "1001 v/two/a.txt", "-", "1002 v/one/keep.dat",
        "1002 v/two/keep.dat", "-", "1003 v/one/solo.dat", "1003 v/three/solo.dat"}},
      {"", false, true, {"-", "1001 v/two/a.txt", "1001 v/two/b.txt"}},
      // A filter that leaves one member of a group hides it, the last group too.
      {"-three \"a.txt\"", false, false, {"-", "1001 v/one/a.txt", "1001 v/two/a.txt"}},
      {"KEEP", false, false, {"-", "1002 v/one/keep.dat", "1002 v/two/keep.dat"}},
  };
  for (const Case& c : cases) {
    finder->RebuildView(c.filter, c.matchName, c.matchParent);
    EXPECT_EQ(Rows(*finder), c.rows) << c.filter << c.matchName << c.matchParent;
  }
  // Only three/solo.dat matches, a group of one, so the view is empty and the summary counts zero.
  finder->RebuildView("three", false, false);
  EXPECT_TRUE(finder->LvItems.empty());
  EXPECT_EQ(finder->SummaryCaption, "Files: 0 ( " + SizeToGBMB(0) + " ) , Unique files: 0 ( " +
                                        SizeToGBMB(0) + " ) ");
}

// Inflates into a 1 MiB buffer, which the session text of these tests fits into.
std::string Inflate(const std::string& compressed) {
  std::string out(1 << 20, '\0');
  uLongf length = out.size();
  EXPECT_EQ(::uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  out.resize(length);
  return out;
}

TFileEntryDuplicates Entry(std::string name, std::string path, int64_t size, TDateTime date,
                           int32_t groupId) {
  TFileEntryDuplicates e;
  e.FileName = std::move(name);
  e.Path = std::move(path);
  e.Size = size;
  e.DateM = date;
  e.DuplicateGroupId = groupId;
  return e;
}

TEST(DuplicateSessions, StemsFollowTheFolderListText) {
  // The stem is tarnfox_cache followed by the folder text. Separators and drive colons become '_',
  // as do characters outside the kept set, and runs of '_' collapse, so Año__Nuevo becomes
  // A_o_Nuevo. Spaces, brackets and ~^+,'.- stay, trailing slashes and spaces are dropped, and
  // empty text gives the bare prefix.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Music;D:\\Backup\\Music", "tarnfox_cache_C_Music_D_Backup_Music"},
      {"/home/me/Music;/media/usb/Music/", "tarnfox_cache_home_me_Music_media_usb_Music"},
      {"/data/Fotos Año__Nuevo [2024] ~x^+,'.-", "tarnfox_cache_data_Fotos A_o_Nuevo [2024] ~x^+,'.-"},
      {"/srv/ ", "tarnfox_cache_srv"},
      {"", "tarnfox_cache"},
  };
  for (const auto& [text, stem] : cases) EXPECT_EQ(SessionFileStem(text), stem) << text;
  // In the settings folder, the list ends in .filelist and the results in .results.
  EXPECT_EQ(FileListCachePath("/s", "/a"), "/s/tarnfox_cache_a.filelist");
  EXPECT_EQ(ResultsCachePath("/s", "/a"), "/s/tarnfox_cache_a.results");
}

TEST(DuplicateSessions, FilesAreZlibStreamsOfBomAndCrLfLinesThatReadBack) {
  TTempDir dir;
  TPlatform& platform = TPlatform::Default();
  TRecordingUserInterface ui;
  TDateTime when = 0;
  ASSERT_TRUE(EncodeDateTime({2024, 2, 29, 13, 5, 9, 87}, &when));
  const TFileEntryDuplicates a = Entry("a b.txt", "/x/", 4096, when, 1001);
  // A pipe and a line break in a name are written as '?' plus the character's two-digit hex, 7C
  // and 0A, so each entry stays on one line with its fields intact.
  const TFileEntryDuplicates b = Entry("pipe|new\nline", "/y z/", 4096, when, 1001);
  const TFileEntryDuplicates c = Entry("lone", "/x/", 10, when, 0);
  const std::vector<const TFileEntryDuplicates*> entries{&a, &b, &c};
  const std::string list = dir / "s.filelist", results = dir / "s.results";
  ASSERT_TRUE(SaveFilesList(platform, list, entries).ok());
  ASSERT_TRUE(SaveResults(platform, results, entries).ok());

  const std::string bytes = ReadFileBytes(list);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\x78\x01");  // zlib, level 1
  EXPECT_EQ(Inflate(bytes),
            "\xEF\xBB\xBF"
            "a b.txt|/x/|4096|2024-02-29 13:05:09.087\r\n"
            "pipe?7Cnew?0Aline|/y z/|4096|2024-02-29 13:05:09.087\r\n"
            "lone|/x/|10|2024-02-29 13:05:09.087\r\n");
  // Results hold only grouped entries, with the group id as a fifth field; lone, in group 0, is
  // left out.
  EXPECT_EQ(Inflate(ReadFileBytes(results)),
            "\xEF\xBB\xBF"
            "a b.txt|/x/|4096|2024-02-29 13:05:09.087|1001\r\n"
            "pipe?7Cnew?0Aline|/y z/|4096|2024-02-29 13:05:09.087|1001\r\n");

  TDuplicateEntries loaded;
  ASSERT_TRUE(LoadResults(platform, ui, results, &loaded).ok());
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1].FullFileName(), "/y z/pipe|new\nline");
  EXPECT_EQ(DateTimeToStrX(loaded[1].DateM), "2024-02-29 13:05:09.087");
  EXPECT_EQ(loaded[1].Checksum, "1001");
  // Reading the list replaces loaded instead of appending to it: three entries, not five, each
  // with group 0 and an empty Checksum.
  const TStatus listRead = LoadFilesList(platform, ui, list, &loaded);
  ASSERT_TRUE(listRead.ok()) << listRead.Message();
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[2].DuplicateGroupId, 0);
  EXPECT_EQ(loaded[2].Checksum, "");

  // Plain text is read too; results stop at the first empty line, and a bad line stops the
  // reading with the lines before it kept.
  WriteFileBytes(results, " a | /x/ |5|2024-01-01 00:00:00.000|1002\r\n\r\nb|/x/|5|bad|1\r\n");
  // Fields are trimmed of spaces, so " a | /x/ " gives /x/a, and nothing after the empty line is
  // read.
  ASSERT_TRUE(LoadResults(platform, ui, results, &loaded).ok());
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].FullFileName(), "/x/a");
  WriteFileBytes(list, "a|/x/|5|2024-01-01 00:00:00.000\r\nb|/x/|five|2024-01-01 00:00:00.000\r\n");
  const TStatus bad = LoadFilesList(platform, ui, list, &loaded);
  EXPECT_FALSE(bad.ok());
  // The error names the line, counted from 1, and the file; the lines read before it are kept.
  EXPECT_NE(bad.Message().find("Line 2 of " + list), std::string::npos) << bad.Message();
  EXPECT_EQ(loaded.size(), 1u);
}

TEST(DuplicateSessions, SortSizesAndUnits) {
  TFileEntryDuplicates big = Entry("b", "/z/", 10, 0, 0);
  TFileEntryDuplicates inA = Entry("B", "/a/", 5, 0, 0);
  TFileEntryDuplicates inA2 = Entry("a", "/a/", 5, 0, 0);
  TFileEntryDuplicates inAB = Entry("a", "/a b/", 5, 0, 0);
  TFileEntryDuplicates inASub = Entry("a", "/a/c/", 5, 0, 0);
  std::vector<TFileEntryDuplicates*> items{&inASub, &inAB, &inA, &big, &inA2};
  std::stable_sort(items.begin(), items.end(), [](auto* x, auto* y) {
    return DuplicateFilesLV_SortBySize(x, y) < 0;
  });
  // Largest first, then by folder, then by name, not in byte order: /a/a comes before /a/B, and
  // /a/c/ before /a b/, although a space comes before a slash in bytes.
  EXPECT_EQ(items, (std::vector<TFileEntryDuplicates*>{&big, &inA2, &inA, &inASub, &inAB}));

  // The finder's sort, which ranks the folders first, keeps exactly this order, also for
  // folders and names that differ only in case.
  // A long list, whose entries come in runs of one folder as a listing gives them, is sorted
  // in halves on two threads.
  const char* folders[] = {"/a/", "/A/", "/a/c/", "/a b/", "/Ab/", "/ab/", "/b/"};
  const char* names[] = {"x", "X", "y", "é", "É"};
  for (const auto& [count, workers] : {std::pair{300, 1}, std::pair{70000, 2}}) {
    TScanControl control;
    TRecordingUserInterface quiet;
    TDuplicateFinder finder(TPlatform::Default(), control, quiet, nullptr);
    finder.Workers = workers;
    std::mt19937 random(3);
    for (int i = 0; i < count; ++i) {
      // With two workers the folder changes roughly every nine entries; sizes of 0 to 2 give many
      // ties for the folder and name order to break.
      const char* folder = folders[workers > 1 ? (i / 9 + random() % 2) % 7 : random() % 7];
      finder.DuplicateFiles.push_back(
          Entry(names[random() % 5], folder, static_cast<int64_t>(random() % 3), 0, 0));
    }
    for (TFileEntryDuplicates& e : finder.DuplicateFiles) finder.duplicateFilesLVItems.push_back(&e);
    std::vector<TFileEntryDuplicates*> expected = finder.duplicateFilesLVItems;
    std::stable_sort(expected.begin(), expected.end(), [](auto* x, auto* y) {
      return DuplicateFilesLV_SortBySize(x, y) < 0;
    });
    // SortBySize must match a stable sort by DuplicateFilesLV_SortBySize, so entries equal in
    // every key keep the order they came in.
    finder.SortBySize();
    EXPECT_EQ(finder.duplicateFilesLVItems, expected) << count;
  }

  TRecordingUserInterface ui;
  // KB, MB and GB multiply by 1024, 1024² and 1024³ in either case: 3 KB is 3072. Bytes are taken
  // as given.
  EXPECT_EQ(DecodeSize("KB", 3, ui), 3072);
  EXPECT_EQ(DecodeSize("mb", 2, ui), 2 << 20);
  EXPECT_EQ(DecodeSize("GB", 1, ui), int64_t{1} << 30);
  EXPECT_EQ(DecodeSize("bytes", 100, ui), 100);
  EXPECT_TRUE(ui.TakeMessages().empty());
  // An unknown unit returns the number unchanged and reports "Unknown size type".
  EXPECT_EQ(DecodeSize("TB", 7, ui), 7);
  EXPECT_EQ(ui.TakeMessages(), std::vector<std::string>{"Unknown size type"});
  // PageMinimumSize raises 0 to 1024 and leaves 5 MiB as it is.
  EXPECT_EQ(PageMinimumSize(0), 1024);
  EXPECT_EQ(PageMinimumSize(5 << 20), 5 << 20);
}

}  // namespace
}  // namespace tarnfox
