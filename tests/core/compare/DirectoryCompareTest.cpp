#include "core/compare/DirectoryCompare.h"

#include <gtest/gtest.h>

#include <map>

#include "core/model/JobRunner.h"
#include "support/ContentReadPlatform.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TContentReadPlatform;
using testing::TTempDir;

constexpr int64_t kBlock = 4194304;

// Left and right folders with one file of every kind of outcome.
struct TFolders : ::testing::Test {
  TTempDir dir;
  std::string left = dir.Dir("left");
  std::string right = dir.Dir("right");
  std::string settings = dir.Dir("settings");

  void SetUp() override {
    Pair("same.txt", 1000);
    Pair("sub/deeper/same too", 10);
    Pair("empty", 0);
    Pair("big loose copy", kBlock + 10);
    testing::OverwriteByte(dir / "right/big loose copy", kBlock + 9, 'y');
    Pair("longer", 100);
    dir.File("right/longer", 101);
    dir.File("left/left only", 5);
    dir.File("left/folder left only/file", 5);
    dir.File("right/right only", 5);
    Pair("locked", 20);
    // Names that differ only in case are two files on each side.
    dir.File("left/Case", 3, 0, 'a');
    dir.File("left/case", 3, 0, 'b');
    dir.File("right/Case", 3, 0, 'a');
    dir.File("right/case", 3, 0, 'c');
  }
  void Pair(const std::string& name, int64_t size) {
    dir.File("left/" + name, size);
    dir.File("right/" + name, size);
  }

  // Scans the left folder and compares everything; returns outcome by relative name.
  std::map<std::string, std::string> Run(TPlatform& platform, TCompareCache* cache,
                                         TThreadCompareX** last = nullptr,
                                         bool listedTimes = false) {
    Entries.Clear();
    All.clear();
    Comparer = std::make_unique<TContentComparer>(platform, Control);
    Worker = std::make_unique<TThreadCompareX>(platform, Control, *Comparer, cache);
    Worker->Workers = Workers;
    if (AtOnce) {
      TScan scan(platform, &Control);
      scan.paths = left;
      scan.Workers = Workers;
      Compared = TComparedEntries();
      Worker->ListAndCompare(scan, left, right, &Compared);
      All.assign(Compared.begin(), Compared.end());
    } else {
      TScanControl control;
      TThreadScanX scan(platform, control);
      scan.Init(left, true, nullptr, "*", "", 0, 0);
      scan.Execute();
      AppendCompareEntries(*scan.tempFilesAr, &Entries);
      for (const auto& e : Entries) All.push_back(e.get());
      Worker->UseListedTimes = listedTimes;
      Worker->Init(All, left, right);
      TJobRunner runner(Control);
      runner.Start([&] { Worker->Execute(); });
      runner.RunToEnd(1);
    }
    if (last) *last = Worker.get();
    std::map<std::string, std::string> outcomes;
    for (const TFileEntryCompare* e : All)
      outcomes[RelativeFileName(*e, left)] = CompareStatusToString(e->Status());
    return outcomes;
  }

  TFileEntryCompare* Entry(const std::string& relative) {
    for (TFileEntryCompare* e : All)
      if (RelativeFileName(*e, left) == relative) return e;
    return nullptr;
  }

  int Workers = 1;
  // Lists and compares at once (ListAndCompare) instead of listing first.
  bool AtOnce = false;
  TScanControl Control;
  TObjectListX<TFileEntryCompare> Entries;  // listed first
  TComparedEntries Compared;                // listed and compared at once
  std::vector<TFileEntryCompare*> All;      // the run's records, from either
  std::unique_ptr<TContentComparer> Comparer;
  std::unique_ptr<TThreadCompareX> Worker;
};

const std::map<std::string, std::string> kExpected = {
    {"same.txt", "IDENTICAL"},
    {"sub/deeper/same too", "IDENTICAL"},
    {"empty", "IDENTICAL"},
    {"big loose copy", "loose copy"},
    {"longer", "size is different"},
    {"left only", "right-file not found"},
    {"folder left only/file", "right-file not found"},
    {"locked", "access violation"},
    {"Case", "IDENTICAL"},
    {"case", "loose copy"},
};

// Several workers take the folders in turns; the outcomes and the counts are those of one.
// Listing and comparing at once gives them too: the first run with the cache loaded before
// (each folder compared as it is listed), the second with the cache loaded on first use
// (the folders compared after the listing).
TEST_F(TFolders, OutcomesThenASecondRunFromTheCacheWithoutReading) {
  for (const auto& [workers, atOnce] :
       std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, false}, {1, true}, {2, true}}) {
    SCOPED_TRACE(std::to_string(workers) + " workers" + (atOnce ? ", at once" : ""));
    Workers = workers;
    AtOnce = atOnce;
    const std::string folder =
        dir.Dir("settings" + std::to_string(workers) + (atOnce ? "at once" : ""));
    TContentReadPlatform platform;
    platform.FailOpen = "right/locked";
    TCompareCache cache(platform, folder);
    ASSERT_TRUE(cache.EnsureLoaded().ok());
    TThreadCompareX* worker = nullptr;
    EXPECT_EQ(Run(platform, &cache, &worker), kExpected);
    EXPECT_EQ(worker->CacheHits, 0);
    // "longer" and "left only" are decided without opening either file.
    EXPECT_EQ(worker->ContentsRead, 7);
    EXPECT_EQ(platform.Opens, 2 * 7);
    ASSERT_TRUE(cache.SaveCompareCache().ok());

    TContentReadPlatform again;
    again.FailOpen = "right/locked";
    TCompareCache reloaded(again, folder);
    EXPECT_EQ(Run(again, &reloaded, &worker), kExpected);
    EXPECT_EQ(worker->CacheHits, 6);
    EXPECT_EQ(again.BytesRead, 0);
    EXPECT_EQ(again.Opens, 2);  // only the pair that failed is tried again
  }
}

// A folder of more files than a batch holds: each file keeps its own outcome across the
// batches, whether it was settled by the right file, by its contents or by the cache.
TEST_F(TFolders, AFolderOfManyFilesKeepsEachOutcome) {
  std::map<std::string, std::string> expected = kExpected;
  for (int k = 0; k < 150; ++k) {
    const std::string name = "many/f" + std::to_string(k);
    dir.File("left/" + name, 7);
    if (k % 3 == 0) {
      expected[name] = "right-file not found";
      continue;
    }
    dir.File("right/" + name, k % 5 == 0 ? 8 : 7);
    expected[name] = k % 5 == 0 ? "size is different" : "IDENTICAL";
  }
  TContentReadPlatform platform;
  platform.FailOpen = "right/locked";
  TCompareCache cache(platform, settings);
  TThreadCompareX* worker = nullptr;
  for (const bool atOnce : {false, true}) {
    AtOnce = atOnce;
    EXPECT_EQ(Run(platform, &cache, &worker), expected);
  }
  EXPECT_EQ(worker->CacheHits, 6 + 80);
}

// The times a listing gives key the cache as the files' own times do: a pair recorded by one
// kind of run is a hit for the other. A link's listed time is the link's, not its file's.
TEST_F(TFolders, ListedTimesFindTheLinesOfLookedUpTimes) {
  // The listing gives a link its own size too: the length of its text, 10 bytes.
  dir.File("left/old target", 10, 1000000000);
  dir.File("right/linked", 10, 1000000000);
  dir.Symlink("left/linked", "old target");
  TCompareCache cache(TPlatform::Default(), settings);
  ASSERT_TRUE(cache.EnsureLoaded().ok());
  TThreadCompareX* worker = nullptr;
  for (const bool listedFirst : {false, true}) {
    SCOPED_TRACE(listedFirst ? "listed times first" : "looked-up times first");
    ASSERT_TRUE(cache.LoadCompareCache().ok());  // forgets the lines of the previous round
    EXPECT_EQ(Run(TPlatform::Default(), &cache, &worker, listedFirst)["linked"], "IDENTICAL");
    const int read = worker->ContentsRead;
    Run(TPlatform::Default(), &cache, &worker, !listedFirst);
    EXPECT_EQ(worker->ContentsRead, 0);
    EXPECT_EQ(worker->CacheHits, read);
  }
}

TEST_F(TFolders, CancelKeepsTheStatusOfEntriesNotReached) {
  TScanControl control;
  TThreadScanX scan(TPlatform::Default(), control);
  scan.Init(left, true, nullptr, "*", "", 0, 0);
  scan.Execute();
  AppendCompareEntries(*scan.tempFilesAr, &Entries);
  for (const auto& e : Entries) e->SetStatus(FC_CANCELLED);
  TContentComparer comparer(TPlatform::Default(), control);
  TThreadCompareX worker(TPlatform::Default(), control, comparer, nullptr);
  std::vector<TFileEntryCompare*> all;
  for (const auto& e : Entries) all.push_back(e.get());
  worker.Init(all, left, right);
  control.CancelRequested = true;
  worker.Execute();
  for (const auto& e : Entries) EXPECT_EQ(e->Status(), FC_CANCELLED);
  EXPECT_EQ(worker.fileCurrent.load(), all.front());
}

TEST_F(TFolders, DeleteConfirmsTheRightFileOnceMore) {
  TCompareCache cache(TPlatform::Default(), settings);
  Run(TPlatform::Default(), &cache);
  TContentComparer comparer(TPlatform::Default(), Control);

  // Still identical (from the cache): deleted.
  TFileEntryCompare* same = Entry("same.txt");
  EXPECT_TRUE(DeleteIdenticalLeftFile(TPlatform::Default(), comparer, &cache, *same, left, right).ok());
  EXPECT_EQ(same->Status(), FC_DELETED);
  EXPECT_FALSE(TPlatform::Default().FileExists(dir / "left/same.txt"));
  EXPECT_TRUE(TPlatform::Default().FileExists(dir / "right/same.txt"));

  // The right file changed after the comparison: refused, the left file stays.
  TFileEntryCompare* deeper = Entry("sub/deeper/same too");
  dir.File("right/sub/deeper/same too", 10, 1400000000, 'z');
  TStatus refused = DeleteIdenticalLeftFile(TPlatform::Default(), comparer, &cache, *deeper, left, right);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.Message().find("no longer identical"), std::string::npos) << refused.Message();
  EXPECT_EQ(deeper->Status(), FC_IDENTICAL);
  EXPECT_TRUE(TPlatform::Default().FileExists(dir / "left/sub/deeper/same too"));

  // The right file is gone: refused.
  TFileEntryCompare* empty = Entry("empty");
  ASSERT_TRUE(TPlatform::Default().DeleteFile(dir / "right/empty").ok());
  EXPECT_FALSE(DeleteIdenticalLeftFile(TPlatform::Default(), comparer, &cache, *empty, left, right).ok());
  EXPECT_TRUE(TPlatform::Default().FileExists(dir / "left/empty"));

  // Without the cache a fresh comparison decides.
  TFileEntryCompare* upper = Entry("Case");
  EXPECT_TRUE(DeleteIdenticalLeftFile(TPlatform::Default(), comparer, nullptr, *upper, left, right).ok());
  EXPECT_TRUE(TPlatform::Default().FileExists(dir / "left/case"));
}

TEST_F(TFolders, DeleteRefusesTheSameFileOrFolderUnderAnotherName) {
  TCompareCache cache(TPlatform::Default(), settings);
  Run(TPlatform::Default(), &cache);
  TContentComparer comparer(TPlatform::Default(), Control);

  // The right folder is the left one by a link.
  const std::string alias = dir.Symlink("alias", left);
  EXPECT_TRUE(IsSameLocation(TPlatform::Default(), left, alias + "/"));
  EXPECT_FALSE(IsSameLocation(TPlatform::Default(), left, right));
  TStatus s = DeleteIdenticalLeftFile(TPlatform::Default(), comparer, &cache, *Entry("same.txt"),
                                      left, alias);
  EXPECT_EQ(s.Message(), kSameRootsMessage);
  EXPECT_TRUE(TPlatform::Default().FileExists(dir / "left/same.txt"));

  // The right file is a link to the left file: deleting would leave it dangling.
  ASSERT_TRUE(TPlatform::Default().DeleteFile(dir / "right/same.txt").ok());
  dir.Symlink("right/same.txt", dir / "left/same.txt");
  s = DeleteIdenticalLeftFile(TPlatform::Default(), comparer, &cache, *Entry("same.txt"), left, right);
  EXPECT_NE(s.Message().find("are the same file"), std::string::npos) << s.Message();
  EXPECT_TRUE(TPlatform::Default().FileExists(dir / "left/same.txt"));
}

}  // namespace
}  // namespace tarnfox
