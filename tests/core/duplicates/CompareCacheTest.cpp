/*
 * Exercises TCompareCache, which records for pairs of file paths whether their comparison ended
 * FC_IDENTICAL or FC_LOOSE_COPY, each path stored with its modification time to the millisecond.
 * Pairs are added with AddCompareCacheLine and looked up with CompareFilesFromCache or
 * CompareManyFromCache. SaveCompareCache writes them to one file per outcome in the settings
 * folder, as sorted lines of path|time|path|time. A lookup misses when a file's current or given
 * time differs from the stored one. Loading happens on first use, and the tests also check
 * clearing, reselecting the folder, unreadable files and large tables.
 */
#include "core/duplicates/CompareCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;

constexpr int64_t kMoment = 1368783667;  // some second of 2013

// Formats a time the way the cache writes it, so expected file text can be built from the same
// string.
std::string TimeText(TFileTime t) {
  std::string s;
  AppendFileTimeToStrX(s, t);
  return s;
}

// Sets both the access and the modification time to t, nanoseconds included, so a test can move a
// file within one second.
void SetTime(const std::string& path, TFileTime t) {
  struct timespec times[2] = {{t.Seconds, static_cast<long>(t.Nanoseconds)},
                              {t.Seconds, static_cast<long>(t.Nanoseconds)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Three 5-byte files with one time; tests change a single time, or add files, to make a pair
// differ.
struct TCacheFixture : ::testing::Test {
  TTempDir dir;
  std::string settings = dir.Dir("settings");
  std::string a = dir.File("data/a.bin", 5, kMoment);
  std::string b = dir.File("data/b.bin", 5, kMoment);
  std::string c = dir.File("data/c.bin", 5, kMoment);
};

TEST_F(TCacheFixture, FilesHoldTheSortedLinesWithMillisecondsAndSurviveARun) {
  SetTime(b, {kMoment, 250000000});
  {
    TCompareCache cache(TPlatform::Default(), settings);
    cache.AddCompareCacheLine(c, a, FC_IDENTICAL);
    cache.AddCompareCacheLine(a, b, FC_IDENTICAL);
    cache.AddCompareCacheLine(b, c, FC_LOOSE_COPY);
    cache.AddCompareCacheLine(a, c, FC_SIZE_DIFFERENT);  // only the two content outcomes count
    ASSERT_TRUE(cache.SaveCompareCache().ok());
  }
  const std::string ta = TimeText({kMoment, 0}), tb = TimeText({kMoment, 250000000});
  ASSERT_TRUE(tb.ends_with(".250")) << tb;
  // Lines are sorted, so the a|b line comes before c|a, yet each line keeps its pair in the order
  // it was added. b's 250 ms show as .250, and every line ends in CR LF after a three-byte prefix
  // at the start of the file.
  EXPECT_EQ(ReadFileBytes(settings + "/compare_T_identical.ini"),
            "\xEF\xBB\xBF" + a + "|" + ta + "|" + b + "|" + tb + "\r\n" +  //
                c + "|" + ta + "|" + a + "|" + ta + "\r\n");
  EXPECT_EQ(ReadFileBytes(settings + "/compare_T_loose.ini"),
            "\xEF\xBB\xBF" + b + "|" + tb + "|" + c + "|" + ta + "\r\n");

  // The next run reads them on first use and answers in both orders.
  TCompareCache next(TPlatform::Default(), settings);
  EXPECT_FALSE(next.Loaded());
  // A lookup answers in either order of the two paths, and the first lookup is what loads the
  // files.
  EXPECT_EQ(next.CompareFilesFromCache(b, a), FC_IDENTICAL);
  EXPECT_TRUE(next.Loaded());
  EXPECT_EQ(next.CompareFilesFromCache(c, b), FC_LOOSE_COPY);
  EXPECT_EQ(next.CompareFilesFromCache(c, c), FC_CACHE_MISS);
  // Nothing changed, so nothing is written.
  const std::string before = ReadFileBytes(settings + "/compare_T_identical.ini");
  // Emptying the file on disk shows that the save leaves it untouched; a rewrite would bring both
  // lines back.
  WriteFileBytes(settings + "/compare_T_identical.ini", "");
  ASSERT_TRUE(next.SaveCompareCache().ok());
  EXPECT_EQ(ReadFileBytes(settings + "/compare_T_identical.ini"), "");
}

TEST_F(TCacheFixture, ATouchedFileMissesEvenWithinTheSameSecond) {
  TCompareCache cache(TPlatform::Default(), settings);
  cache.AddCompareCacheLine(a, b, FC_IDENTICAL);
  EXPECT_EQ(cache.CompareFilesFromCache(a, b), FC_IDENTICAL);
  // 400 ms later in the same second is a different stored time, so the pair misses; restoring the
  // time brings the hit back.
  SetTime(b, {kMoment, 400000000});
  EXPECT_EQ(cache.CompareFilesFromCache(a, b), FC_CACHE_MISS);
  SetTime(b, {kMoment, 0});
  EXPECT_EQ(cache.CompareFilesFromCache(a, b), FC_IDENTICAL);
}

TEST_F(TCacheFixture, NamesDifferingOnlyInCaseAreDifferentFiles) {
  const std::string upper = dir.File("data/A.bin", 5, kMoment);
  TCompareCache cache(TPlatform::Default(), settings);
  cache.AddCompareCacheLine(upper, b, FC_IDENTICAL);
  cache.AddCompareCacheLine(a, b, FC_LOOSE_COPY);
  EXPECT_EQ(cache.CompareFilesFromCache(upper, b), FC_IDENTICAL);
  EXPECT_EQ(cache.CompareFilesFromCache(a, b), FC_LOOSE_COPY);
  // Given times are day counts here. A path that differs from a stored one only in case is a
  // different path and misses.
  EXPECT_EQ(cache.CompareFilesFromCache(dir / "DATA/a.bin", b, 40000.5, 40000.5),
            FC_CACHE_MISS);
}

TEST_F(TCacheFixture, APairInBothListsIsIdentical) {
  TCompareCache cache(TPlatform::Default(), settings);
  cache.AddCompareCacheLine(a, b, FC_LOOSE_COPY);
  cache.AddCompareCacheLine(b, a, FC_IDENTICAL);
  // When a pair is in both lists, the identical answer wins, whichever order each line was added
  // in.
  EXPECT_EQ(cache.CompareFilesFromCache(a, b), FC_IDENTICAL);
}

TEST_F(TCacheFixture, NoFileNameCanPoseAsAnotherPair) {
  // Written as they stand, the two pairs would have one line: p|T|q|T|c|T.
  const TCacheTime t = TFileTime{kMoment, 0};
  const std::string text = "|" + TimeText(*t) + "|";
  TCompareCache cache(TPlatform::Default(), settings);
  cache.AddCompareCacheLine(dir / "p" + text + dir / "q", c, FC_IDENTICAL, t, t);
  EXPECT_EQ(cache.CompareFilesFromCache(dir / "p", dir / "q" + text + c, t, t), FC_CACHE_MISS);
  EXPECT_EQ(cache.CompareFilesFromCache(dir / "p" + text + dir / "q", c, t, t), FC_IDENTICAL);

  // A line break in a name neither splits the line nor loses the pair.
  const std::string newline = dir.File("data/n\nm", 1, kMoment);
  // This name holds a line break, which has to survive saving and reloading as part of one line;
  // after the reload, both this pair and the pipe pair count.
  cache.AddCompareCacheLine(newline, c, FC_IDENTICAL);
  ASSERT_TRUE(cache.SaveCompareCache().ok());
  TCompareCache next(TPlatform::Default(), settings);
  EXPECT_EQ(next.CompareFilesFromCache(newline, c), FC_IDENTICAL);
  EXPECT_EQ(next.IdenticalCount(), 2);
}

TEST_F(TCacheFixture, GivenTimesAndMissingFiles) {
  TCompareCache cache(TPlatform::Default(), settings);
  cache.AddCompareCacheLine(a, dir / "gone", FC_IDENTICAL);
  // An unreadable time is day 0, so the line matches while the file stays unreadable.
  EXPECT_EQ(cache.CompareFilesFromCache(a, dir / "gone"), FC_IDENTICAL);
  // A line written with no times records the day-0 text for both files.
  EXPECT_NE(TCompareCache::CacheLine(a, std::nullopt, b, std::nullopt)
                .find("|1899-12-30 00:00:00.000|"),
            std::string::npos);
  // A day-count time below 100 means "not given": the file's current time is used.
  EXPECT_EQ(cache.CompareFilesFromCache(a, dir / "gone", 0.0, 0.0), FC_IDENTICAL);
  // A given time of 45000 differs from the day 0 stored for the missing file, so the lookup
  // misses.
  EXPECT_EQ(cache.CompareFilesFromCache(a, dir / "gone", 45000.0, 0.0), FC_CACHE_MISS);
}

TEST_F(TCacheFixture, ClearLeavesNoFilesBehindAndReloadKeepsTheChangedFlags) {
  TCompareCache cache(TPlatform::Default(), settings);
  cache.AddCompareCacheLine(a, b, FC_IDENTICAL);
  ASSERT_TRUE(cache.SaveCompareCache().ok());
  cache.AddCompareCacheLine(a, c, FC_LOOSE_COPY);
  TRecordingUserInterface ui;
  // Clearing drops both the saved line and the unsaved one and reports once; the next save then
  // removes the files instead of writing them empty.
  cache.ClearCompareCache(ui);
  EXPECT_EQ(ui.TakeMessages(), std::vector<std::string>{"Cache cleared"});
  ASSERT_TRUE(cache.SaveCompareCache().ok());
  EXPECT_EQ(testing::FolderNames(settings), std::vector<std::string>{});
  EXPECT_EQ(cache.CompareFilesFromCache(a, b), FC_CACHE_MISS);

  // Selecting the folder again drops the unsaved line, but the list is still written.
  cache.AddCompareCacheLine(a, b, FC_IDENTICAL);
  ASSERT_TRUE(cache.SaveCompareCache().ok());
  cache.AddCompareCacheLine(b, c, FC_IDENTICAL);
  // SelectFolder reloads from disk: b|c was never saved, so it is gone and only a|b is counted.
  cache.SelectFolder(settings);
  EXPECT_EQ(cache.CompareFilesFromCache(b, c), FC_CACHE_MISS);
  EXPECT_EQ(cache.IdenticalCount(), 1);
}

TEST_F(TCacheFixture, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string stored = settings + "/compare_T_identical.ini";
  WriteFileBytes(stored, "\xEF\xBB\xBF" "kept line\r\n");
  // Fails only the opening of the identical file; the loose file opens normally.
  struct TUnreadable : TPlatformWrapper {
    TUnreadable() : TPlatformWrapper(TPlatform::Default()) {}
    TStatus OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>* file) override {
      if (path.ends_with("identical.ini")) return TStatus::FromErrno(EACCES, "open", path);
      return Target.OpenForRead(path, file);
    }
  } platform;
  TCompareCache cache(platform, settings);
  EXPECT_FALSE(cache.LoadCompareCache().ok());
  cache.AddCompareCacheLine(a, b, FC_IDENTICAL);
  cache.AddCompareCacheLine(a, c, FC_LOOSE_COPY);
  // The save reports failure and leaves the unreadable identical file as it was, but the loose
  // file is still written.
  EXPECT_FALSE(cache.SaveCompareCache().ok());
  EXPECT_EQ(ReadFileBytes(stored), "\xEF\xBB\xBF" "kept line\r\n");
  EXPECT_FALSE(ReadFileBytes(settings + "/compare_T_loose.ini").empty());
}

TEST_F(TCacheFixture, LinesOutOfOrderAreSortedOnLoad) {
  const std::string ta = TimeText({kMoment, 0});
  const std::string ab = a + "|" + ta + "|" + b + "|" + ta;
  // Out of order, with an empty line and one line ending in LF only; "x" stands where a time would
  // be, and these lines still load.
  WriteFileBytes(settings + "/compare_T_identical.ini",
                 "\xEF\xBB\xBF" "zz|x|zz|x\r\n\r\n" + ab + "\n" + "AA|x|aa|x\r\n");
  TCompareCache cache(TPlatform::Default(), settings);
  EXPECT_EQ(cache.CompareFilesFromCache(b, a), FC_IDENTICAL);
  cache.AddCompareCacheLine(c, a, FC_IDENTICAL);
  ASSERT_TRUE(cache.SaveCompareCache().ok());
  const std::string text = ReadFileBytes(settings + "/compare_T_identical.ini");
  // After the save all lines are in order: the absolute temporary paths, which begin with a slash,
  // come before AA, and AA comes before zz. The empty line is not written.
  EXPECT_LT(text.find(ab), text.find(c + "|"));
  EXPECT_LT(text.find(c + "|"), text.find("AA|x"));
  EXPECT_LT(text.find("AA|x"), text.find("zz|x"));

  // Lines added after a save go in order among all the others at the next; a line added twice
  // is written twice, as it is counted.
  cache.AddCompareCacheLine(b, c, FC_IDENTICAL);
  cache.AddCompareCacheLine(c, a, FC_IDENTICAL);
  ASSERT_TRUE(cache.SaveCompareCache().ok());
  // Six lines: the three loaded from the file, the first c|a, then b|c and the second c|a.
  EXPECT_EQ(cache.IdenticalCount(), 6);
  const std::string ca = c + "|" + ta + "|" + a + "|" + ta, bc = b + "|" + ta + "|" + c + "|" + ta;
  EXPECT_EQ(ReadFileBytes(settings + "/compare_T_identical.ini"),
            "\xEF\xBB\xBF" + ab + "\r\n" + bc + "\r\n" + ca + "\r\n" + ca +
                "\r\nAA|x|aa|x\r\nzz|x|zz|x\r\n");
}

TEST_F(TCacheFixture, ThousandsOfLinesReadAndAddedAreAllFound) {
  // Enough lines that the table grows several times, both while the file is read and after.
  const TFileTime t{kMoment, 0};
  auto name = [](const char* side, int k) { return "/data/" + std::string(side) + std::to_string(k); };
  std::string text = "\xEF\xBB\xBF";
  // 3000 loose lines come from the file, which is only read at the first lookup, after 3000
  // identical lines have already been added in memory.
  for (int k = 0; k < 3000; ++k)
    text += TCompareCache::CacheLine(name("x", k), t, name("y", k), t) + "\r\n";
  WriteFileBytes(settings + "/compare_T_loose.ini", text);
  TCompareCache cache(TPlatform::Default(), settings);
  // For each k, x and y are a loose pair and p and q an identical pair; x was never paired with q,
  // so that lookup must miss.
  for (int k = 0; k < 3000; ++k) cache.AddCompareCacheLine(name("p", k), name("q", k), FC_IDENTICAL, t, t);
  for (int k = 0; k < 3000; ++k) {
    ASSERT_EQ(cache.CompareFilesFromCache(name("y", k), name("x", k), t, t), FC_LOOSE_COPY) << k;
    ASSERT_EQ(cache.CompareFilesFromCache(name("p", k), name("q", k), t, t), FC_IDENTICAL) << k;
    ASSERT_EQ(cache.CompareFilesFromCache(name("x", k), name("q", k), t, t), FC_CACHE_MISS) << k;
  }
  EXPECT_EQ(cache.LooseCount(), 3000);
  EXPECT_EQ(cache.IdenticalCount(), 3000);

  // Asked many at once, in either order, with other times, the answers are the same.
  const TFileTime later{kMoment, 1000000};
  std::vector<std::string> names;
  for (int k = 0; k < 3000; ++k)
    for (const char* side : {"x", "y", "p", "q"}) names.push_back(name(side, k));
  std::vector<TCompareCache::TQuestion> questions;
  // Five questions for each k: the loose pair reversed, the identical pair both ways, the
  // identical pair with q one millisecond later, and an unpaired cross pair.
  for (size_t k = 0; k + 4 <= names.size(); k += 4) {
    const std::string &x = names[k], &y = names[k + 1], &p = names[k + 2], &q = names[k + 3];
    questions.push_back({y, x, t, t});
    questions.push_back({p, q, t, t});
    questions.push_back({q, p, t, t});
    questions.push_back({p, q, t, later});
    questions.push_back({x, q, t, t});
  }
  cache.CompareManyFromCache(questions);
  // Each answer in the batch must equal the single lookup for the same two paths and times.
  for (const TCompareCache::TQuestion& asked : questions)
    ASSERT_EQ(asked.Answer, cache.CompareFilesFromCache(std::string(asked.File1),
                                                        std::string(asked.File2), asked.Time1,
                                                        asked.Time2))
        << asked.File1 << " " << asked.File2;
  EXPECT_EQ(questions[0].Answer, FC_LOOSE_COPY);
  EXPECT_EQ(questions[1].Answer, FC_IDENTICAL);
  EXPECT_EQ(questions[2].Answer, FC_IDENTICAL);
  EXPECT_EQ(questions[3].Answer, FC_CACHE_MISS);
}

}  // namespace
}  // namespace tarnfox
