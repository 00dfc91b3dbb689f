/*
 * Tests the folder listing. ParseInclusionExclusion splits mask lists. ScanDirectory and TScan
 * walk folders, keeping files by masks, size and date bounds and skipping excluded folders. With
 * several workers, TScan must give the same files, order and statistics as one. An OnFolderListed
 * hook can take a folder's files as it is listed and gets tokens back in one thread's order.
 * TThreadScanX can list a single named folder and honours a cancel.
 */
#include "core/compare/FileListScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "core/model/JobRunner.h"
#include "support/ContentReadPlatform.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

// The full names found, relative to the fixture, sorted (the file system decides the order
// within a folder).
std::vector<std::string> Found(const TTempDir& dir, const TObjectListX<TFileType>& files) {
  std::vector<std::string> names;
  // Cuts the fixture's path and the separator after it, so names read as "m/a.txt".
  for (const auto& f : files) names.push_back(f->FullFileName().substr(dir.Path().size() + 1));
  std::sort(names.begin(), names.end());
  return names;
}

using TNames = std::vector<std::string>;

TEST(FileListScannerTest, ParseInclusionExclusion) {
  EXPECT_EQ(ParseInclusionExclusion(""), TNames{});
  // An empty item between two separators is kept, while the trailing ";;" adds none.
  EXPECT_EQ(ParseInclusionExclusion("*.txt;;*.jpg;;"), (TNames{"*.txt", "", "*.jpg"}));
  // A leading separator gives an empty first item.
  EXPECT_EQ(ParseInclusionExclusion(";a"), (TNames{"", "a"}));
}

TEST(FileListScannerTest, Masks) {
  TTempDir dir;
  // The names cover upper case, a space, brackets, a missing dot and a non-ASCII letter, for the
  // cases below.
  for (const char* name : {"a.txt", "B.JPG", "c.png", "README", "report 2.txt", "x[1].log",
                           "xa1b.log", "Über.txt"})
    dir.File(std::string("m/") + name, 1);
  struct Case {
    std::string include, exclude;
    TNames expected;
  };
  const Case cases[] = {
      {"*.txt;*.jpg", "", {"m/B.JPG", "m/a.txt", "m/report 2.txt", "m/Über.txt"}},
      {"", "", {"m/B.JPG", "m/README", "m/a.txt", "m/c.png", "m/report 2.txt", "m/x[1].log",
                "m/xa1b.log", "m/Über.txt"}},
      {"port", "", {"m/report 2.txt"}},                    // a bare word matches anywhere
      {"*.*", "", {"m/B.JPG", "m/a.txt", "m/c.png", "m/report 2.txt", "m/x[1].log",
                   "m/xa1b.log", "m/Über.txt"}},          // needs a dot: README is left out
      {"*.txt", "report*", {"m/a.txt", "m/Über.txt"}},     // exclusion wins
      {" ;*.png ; ;", "", {"m/c.png"}},                    // empty items are ignored
      {"x[1].log", "", {"m/x[1].log", "m/xa1b.log"}},      // brackets: one character each
      {"ü*", "", {"m/Über.txt"}},                          // the name is lower-cased
      {"?ber.txt", "", {"m/Über.txt"}},                    // "?" takes a whole character
  };
  for (const Case& c : cases) {
    // The scan is recursive and takes the case's inclusion and exclusion masks.
    const auto files =
        ScanDirectory(TPlatform::Default(), dir / "m", true, c.include, false, {}, nullptr, c.exclude);
    EXPECT_EQ(Found(dir, *files), c.expected) << c.include << " / " << c.exclude;
  }
}

TEST(FileListScannerTest, FolderListsAndExclusions) {
  TTempDir dir;
  dir.File("p/a", 1);
  dir.File("p/sub/b", 1);
  dir.File("p/sub/deep/c", 1);
  dir.File("p/Sub2/d", 1);
  dir.File("p/sub2/e", 1);
  const std::string p = dir / "p", sub = dir / "p/sub";
  struct Case {
    std::string paths;
    TNames expected;
    // When set, no folder whose name holds this text may reach the platform's listing calls.
    std::string unread = {};  // no folder holding this is even listed
  };
  const Case cases[] = {
      // A subfolder named before its parent is listed once, with the parent.
      {sub + ";" + p, {"p/Sub2/d", "p/a", "p/sub/b", "p/sub/deep/c", "p/sub2/e"}},
      // Named after its parent it is listed again.
      {p + " ; " + sub, {"p/Sub2/d", "p/a", "p/sub/b", "p/sub/b", "p/sub/deep/c",
                         "p/sub/deep/c", "p/sub2/e"}},
      {p + ";-" + sub, {"p/Sub2/d", "p/a", "p/sub2/e"}, "p/sub/"},
      {p + ";-deep", {"p/Sub2/d", "p/a", "p/sub/b", "p/sub2/e"}, "deep"},  // a name, anywhere
      // Case counts when one folder hides another: these are two folders.
      {dir / "p/sub2;" + dir / "p/Sub2", {"p/Sub2/d", "p/sub2/e"}},
      {dir / "missing;" + sub, {"p/sub/b", "p/sub/deep/c"}},
  };
  for (const Case& c : cases) {
    // Each case must give the same files with one worker and with three.
    for (const int workers : {1, 3}) {
      testing::TContentReadPlatform platform;
      TScan scan(platform);
      scan.paths = c.paths;
      scan.Workers = workers;
      scan.Scan();
      EXPECT_EQ(Found(dir, *scan.tempFilesAr), c.expected) << c.paths << ", " << workers;
      if (c.unread.empty()) continue;
      // This checks that excluded folders are never opened, not just filtered out afterwards.
      for (const std::string& listed : platform.ListedFolders())
        EXPECT_EQ(listed.find(c.unread), std::string::npos) << listed;
    }
  }
}

TEST(FileListScannerTest, SeveralThreadsListInTheOrderOfOne) {
  TTempDir dir;
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 5; ++b) {
      const std::string folder = "t/" + std::to_string(a) + "/" + std::to_string(b);
      dir.File(folder + "/f.txt", 1 + a);
      dir.File(folder + "/g.bin", 10 + b);
      if (b % 2) dir.File(folder + "/deep/h.txt", 100);
      if (a == 2) dir.Dir(folder + "/empty");
    }
  auto listing = [&](int workers, std::vector<std::string>* order) {
    TScan scan(TPlatform::Default());
    // Folder t/4 is excluded, leaving five values of a.
    scan.paths = dir / "t" + ";-" + dir / "t/4";
    scan.Workers = workers;
    // Every file is included, but *.bin files are excluded.
    scan.SetInclusions("*", "*.bin");
    scan.Scan();
    for (const auto& f : *scan.tempFilesAr) {
      EXPECT_TRUE(f->Path.ends_with("/")) << f->Path;
      order->push_back(f->FullFileName());
    }
    return scan.rootStatistics;
  };
  std::vector<std::string> one, several;
  const TRootStatistics counted = listing(1, &one);
  // Five a folders × five b folders give 25 f.txt files, and the two odd b values give 5 × 2 = 10
  // h.txt files, 35 in all.
  EXPECT_EQ(one.size(), 5u * 5 + 5 * 2);
  // The three-worker run is repeated because thread timing can differ from run to run.
  for (int run = 0; run < 5; ++run) {
    several.clear();
    const TRootStatistics countedAgain = listing(3, &several);
    EXPECT_EQ(several, one);
    EXPECT_EQ(countedAgain.FilesCount, counted.FilesCount);
    EXPECT_EQ(countedAgain.DirectoriesCount, counted.DirectoriesCount);
    EXPECT_EQ(countedAgain.Size, counted.Size);
  }
}

// A hook that takes each folder's files as soon as the folder is listed gets its tokens back
// in the order of one thread's listing, across several roots too.
TEST(FileListScannerTest, FoldersTakenAsListedComeBackInTheOrderOfOne) {
  TTempDir dir;
  for (const std::string folder : {"a", "a/b", "a/b/c", "a/d", "a/d/e", "a/f", "g", "g/h"})
    for (const std::string name : {"1", "2", "3"}) dir.File(folder + "/" + name, 1);
  // The empty folder gives a listing with no files.
  dir.Dir("a/empty");
  const std::string paths = dir / "a" + ";" + dir / "g";
  auto listing = [&](int workers, bool hooked) {
    TScan scan(TPlatform::Default());
    scan.paths = paths;
    scan.Workers = workers;
    std::mutex mutex;
    std::vector<std::vector<std::string>> taken;
    // The hook takes every name and empties the folder's list, so the scanner keeps none. It
    // returns the index of its batch as the token, and ListedTokens must put the tokens in one
    // thread's order.
    if (hooked)
      scan.OnFolderListed = [&](const std::string& folder, std::vector<TFileType>& files,
                                int worker) {
        EXPECT_LT(worker, std::max(workers, 1));
        std::vector<std::string> names;
        for (const TFileType& f : files) names.push_back(folder + f.FileName);
        files.clear();
        // Workers may call the hook at the same time, so adding a batch is locked.
        std::lock_guard lock(mutex);
        taken.push_back(names);
        return static_cast<uint64_t>(taken.size() - 1);
      };
    scan.Scan();
    std::vector<std::string> all;
    // Laying the batches out in token order must rebuild the single-thread listing.
    for (const uint64_t token : scan.ListedTokens)
      all.insert(all.end(), taken[token].begin(), taken[token].end());
    EXPECT_EQ(scan.ListedTokens.size(), taken.size());
    for (const auto& f : *scan.tempFilesAr) all.push_back(f->FullFileName());
    EXPECT_TRUE(!hooked || scan.tempFilesAr->Count() == 0);
    return all;
  };
  const std::vector<std::string> one = listing(1, false);
  EXPECT_EQ(one.size(), 8u * 3);
  for (const int workers : {1, 3}) EXPECT_EQ(listing(workers, true), one) << workers;

  // The files a hook leaves are listed with their folder, in the order of one thread.
  TScan scan(TPlatform::Default());
  scan.paths = paths;
  scan.Workers = 3;
  // This hook leaves only the files named "3" and returns token 0 each time; the files it leaves
  // end up in tempFilesAr.
  scan.OnFolderListed = [](const std::string&, std::vector<TFileType>& files, int) {
    std::erase_if(files, [](const TFileType& f) { return f.FileName != "3"; });
    return uint64_t{0};
  };
  scan.Scan();
  std::vector<std::string> left, expected;
  for (const auto& f : *scan.tempFilesAr) left.push_back(f->FullFileName());
  for (const std::string& name : one)
    if (name.ends_with("/3")) expected.push_back(name);
  EXPECT_EQ(left, expected);
}

TEST(FileListScannerTest, BoundsLinksAndStatistics) {
  TTempDir dir;
  // The sizes sit at, one byte under and above the 1048576 bound, and the times fall on either
  // side of the date bound used below.
  dir.File("r/exact", 1048576, 1400000000);
  dir.File("r/small", 1048575, 1400000000);
  dir.File("r/big", 2000000, 1500000000);
  dir.File("r/sub/f", 1048576, 1500000000);
  dir.Dir("r/empty");
  dir.File("elsewhere/hidden", 1048576);
  dir.Symlink("r/linked", dir / "elsewhere");
  dir.Symlink("r/link-to-file", dir / "r/exact");

  TScan scan(TPlatform::Default());
  scan.paths = dir / "r";
  // The minimum is inclusive: exact (1048576) is kept and small (1048575) is dropped.
  scan.UnitFsMinSize = 1048576;
  scan.Scan();
  // The linked folder is neither entered nor counted; the linked file is listed as itself.
  EXPECT_EQ(Found(dir, *scan.tempFilesAr), (TNames{"r/big", "r/exact", "r/sub/f"}));
  EXPECT_EQ(scan.rootStatistics.FilesCount, 3);
  EXPECT_EQ(scan.rootStatistics.DirectoriesCount, 2);
  // The total is exact + sub/f + big = 1048576 × 2 + 2000000.
  EXPECT_EQ(scan.rootStatistics.Size, 1048576 * 2 + 2000000);

  TScan bounded(TPlatform::Default());
  bounded.paths = dir / "r";
  // A non-recursive scan skips r/sub, and the inclusive maximum keeps exact but drops big.
  bounded.flagRecursive = false;
  bounded.UnitFsMaxSize = 1048576;
  bounded.UseUtcDates = true;
  // The bound is the day 1450000000 seconds after the Unix epoch, so files stamped 1400000000 pass
  // and big, stamped 1500000000, does not.
  bounded.UnitFsMaxDate = kUnixEpochDay + 1450000000 / kSecondsPerDay;
  bounded.Scan();
  EXPECT_EQ(Found(dir, *bounded.tempFilesAr), (TNames{"r/exact", "r/small"}));
  const TFileType* first = (*bounded.tempFilesAr)[0];
  EXPECT_EQ(first->Path, dir / "r/");
  // DateM counts days from the same base as the bound: the epoch day plus the file's seconds
  // divided by kSecondsPerDay.
  EXPECT_NEAR(first->DateM, kUnixEpochDay + 1400000000 / kSecondsPerDay, 1e-9);
  // A scan that records no dates still keeps to the date bound.
  bounded.RecordDates = false;
  bounded.Scan();
  EXPECT_EQ(Found(dir, *bounded.tempFilesAr), (TNames{"r/exact", "r/small"}));
}

TEST(FileListScannerTest, WorkerListsOneFolderWhoseNameHoldsASemicolon) {
  TTempDir dir;
  // The folder's name holds ";-", which in a path list would split it and exclude "b".
  dir.File("a;-b/x", 1);
  dir.File("a/y", 1);
  TScanControl control;
  TJobRunner runner(control);
  TThreadScanX worker(TPlatform::Default(), control);
  std::vector<std::string> entered;
  // The callback records each folder the worker enters.
  worker.Init(dir / "a;-b", true, [&](const std::string& f) { entered.push_back(f); }, "*", "",
              0, 0);
  // With one folder set, the whole path is a single folder rather than a list, so a/y is not
  // listed.
  worker.SetOneFolder(true);
  runner.Start([&] { worker.Execute(); });
  runner.RunToEnd(1);
  EXPECT_EQ(Found(dir, *worker.tempFilesAr), TNames{"a;-b/x"});
  EXPECT_EQ(entered, TNames{dir / "a;-b/"});
  EXPECT_EQ(worker.rootStatistics.FilesCount, 1);

  // Cancelled before it starts: nothing is listed.
  runner.Start([&] {
    // The cancel is set before Execute, and the count below shows the earlier run's file is not
    // kept either.
    control.CancelRequested = true;
    worker.Execute();
  });
  runner.RunToEnd(1);
  EXPECT_EQ(worker.tempFilesAr->Count(), 0);
}

}  // namespace
}  // namespace tarnfox
