/*
 * Runs RunScanJob end to end, both as a folder scan that writes a temporary snapshot under the
 * settings folder and as a load of a snapshot file into the core's tree. Each test builds its own
 * TTestCore, so that settings and temp folders live inside a TTempDir and no two cores share
 * files. Gated platforms hold a scan or a load at a known point, so a test can set the control's
 * pause and cancel flags while the job is certainly mid-way. Describe turns a tree into text, so
 * that a scanned and a loaded tree can be compared. ExpectConsistent checks that every folder's
 * size is the sum of its children's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/model/ScanJob.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotFiles.h"
#include "core/support/DateTime.h"
#include "support/Fixture.h"
#include "support/GatedPlatform.h"
#include "support/SnapshotFixture.h"

namespace tarnfox {
namespace {

using testing::TGatedPlatform;
using testing::TTempDir;

// A core of its own, with its settings folder inside the test's temporary folder.
struct TTestCore {
  // The body runs after Core is built, so the settings and temp folders exist only from then on,
  // before any job uses them.
  explicit TTestCore(const TTempDir& dir, TPlatform& platform = TPlatform::Default())
      : Core(platform, UI, dir.Path() + "/settings/", dir.Path() + "/temp/") {
    platform.CreateDirectories(dir.Path() + "/settings");
    platform.CreateDirectories(dir.Path() + "/temp");
  }
  // UI is declared before Core, so it is built first; Core is handed a reference to it in the
  // constructor.
  TRecordingUserInterface UI;
  TTarnfoxCore Core;
};

// Six files and four folders below data (sub, sub/deeper, sub2, empty), with sizes
// 1000+20+300+4+9+55 = 1388. The UTF-8, pipe, newline and leading-space names must survive the
// snapshot round trip.
void MakeVariedTree(TTempDir& dir) {
  dir.File("data/a.bin", 1000, 1400000000);
  dir.File("data/B c.txt", 20, 1400000100);
  dir.File("data/sub/deeper/\xC3\xA9t\xC3\xA9.doc", 300, 1400000200);
  dir.File("data/sub/pipe|and\nnewline", 4, 1400000300);
  dir.File("data/sub2/ leading space", 9, 1400000400);
  dir.File("data/top.log", 55, 1400000500);
  dir.Dir("data/empty");
}

// One line per entry and record, so that two trees compare as text.
std::vector<std::string> Describe(TTreeModel& tree) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < tree.TreeMapEntries.Count(); ++i) {
    const TDiskTreeMapEntry* e = tree.TreeMapEntries[i];
    if (i == 1) continue;  // the free space changes between two runs
    int32_t parent = -1;
    // The parent is found by pointer among the earlier entries only, so p-1 also shows up a child
    // stored before its parent.
    for (int32_t j = 0; j < i; ++j)
      if (tree.TreeMapEntries[j] == e->ParentNodeIdx) parent = j;
    // Loaded dates are whole seconds.
    const double seconds = std::floor(e->DateM() * 86400.0 + 1e-6);
    out.push_back("E " + std::string(e->Name()) + " t" + std::to_string(e->EntryType) + " " +
                  std::to_string(e->SizeTotal) + "/" + std::to_string(e->SizeRoot()) + " p" +
                  std::to_string(parent) + " d" + std::to_string(seconds) + " c" +
                  std::to_string(e->ChildrenEntries.Count()));
  }
  for (int32_t i = 0; i < tree.DirectoryEntries.Count(); ++i) {
    const TDirectoryEntry* d = tree.DirectoryEntries[i];
    out.push_back("D " + d->CalcPath() + " #" + std::to_string(d->Idx()) + " L" +
                  std::to_string(d->Level()) + " " + std::to_string(d->RootFiles) + "/" +
                  std::to_string(d->TotalFiles) + " " + std::to_string(d->RootDirs) + "/" +
                  std::to_string(d->TotalDirs) + " " + std::to_string(d->RootSize) + "/" +
                  std::to_string(d->TotalSize) + " parent " +
                  std::to_string(d->ParentIdx ? d->ParentIdx->Idx() : 0) + " children " +
                  std::to_string(d->ChildrenEntries.Count()));
  }
  return out;
}

TEST(ScanJobTest, ScanSnapshotAndLoadGiveTheSameTree) {
  TTempDir dir;
  MakeVariedTree(dir);
  TTestCore scan(dir);
  // Expected counts follow MakeVariedTree: 6 files, 4 folders and 1388 bytes, the same in the
  // totals and in the snapshot header.
  const TScanJobResult scanned = RunScanJob(scan.Core, dir / "data", {}, 5);
  ASSERT_TRUE(scanned.Started && scanned.FolderScan);
  EXPECT_EQ(scan.Core.ScanTotals.FilesCount, 6);
  EXPECT_EQ(scan.Core.ScanTotals.DirectoriesCount, 4);
  const std::string temp = scan.Core.CurrentSnapshotFile;
  ASSERT_TRUE(TPlatform::Default().FileExists(temp)) << temp;
  EXPECT_TRUE(temp.starts_with(dir.Path() + "/settings/"));
  EXPECT_TRUE(temp.ends_with(".temp_snapshot"));
  EXPECT_EQ(scan.Core.CurrentSnapshotRoot, dir / "data");

  const std::string header = ExtendedVolume_ReadHeader(TPlatform::Default(), scan.UI, temp);
  EXPECT_EQ(HeaderValue(header, "files_count"), "6");
  EXPECT_EQ(HeaderValue(header, "folders_count"), "4");
  EXPECT_EQ(HeaderValue(header, "size"), "1388");
  // The description marks a snapshot the scan wrote for itself, as opposed to one saved by name.
  EXPECT_EQ(HeaderValue(header, "description"), ">temp snapshot");

  for (int round = 0; round < 2; ++round) {  // a second load gives the same again
    TTestCore load(dir);
    const TScanJobResult loaded = RunScanJob(load.Core, temp, {}, 5);
    ASSERT_TRUE(loaded.Started);
    EXPECT_FALSE(loaded.FolderScan);
    EXPECT_EQ(loaded.LoadError, "");
    EXPECT_EQ(Describe(load.Core.Tree), Describe(scan.Core.Tree));
    EXPECT_EQ(load.Core.CurrentSnapshotFile, "");  // a load leaves no snapshot to save
    // Every folder record of a loaded tree has a ModifiedCount of exactly 1.
    for (int32_t i = 0; i < load.Core.Tree.DirectoryEntries.Count(); ++i)
      EXPECT_EQ(load.Core.Tree.DirectoryEntries[i]->ModifiedCount, 1);
  }
  // A clean scan and two clean loads report nothing to the user.
  EXPECT_TRUE(scan.UI.TakeMessages().empty());
}

// tmpfs keeps dates past year 9999 (ext4 stops at 2446); one such file must not make the
// whole snapshot unloadable.
TEST(ScanJobTest, AFileDatedAfterYear9999ScansIntoASnapshotThatLoads) {
  // Seconds since the Unix epoch to the first moment of year 10000.
  constexpr int64_t kYear10000 = 253402300800;
  if (!TPlatform::Default().DirectoryExists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TTempDir tmpfs("/dev/shm");
  tmpfs.File("data/far future.txt", 5, kYear10000);
  tmpfs.File("data/near.txt", 7, 1400000000);
  TFileTime stored;
  ASSERT_TRUE(TPlatform::Default()
                  .GetItemInfo(tmpfs / "data/far future.txt", nullptr, nullptr, nullptr, &stored)
                  .ok());
  // A file system that clamps or rejects the date cannot show the case, so the test is skipped
  // there rather than failed.
  if (stored.Seconds != kYear10000) GTEST_SKIP() << "/dev/shm does not keep year 10000";

  TTempDir dir;
  TTestCore scan(dir);
  ASSERT_TRUE(RunScanJob(scan.Core, tmpfs / "data", {}, 5).Started);
  TTestCore load(dir);
  const TScanJobResult loaded = RunScanJob(load.Core, scan.Core.CurrentSnapshotFile, {}, 5);
  EXPECT_EQ(loaded.LoadError, "");
  // The root, the free-space entry and the two files.
  ASSERT_EQ(load.Core.Tree.TreeMapEntries.Count(), 4);
  std::vector<std::string> dates;
  // Entries 2 and 3 are the two files in an order the test does not rely on, hence the sort. The
  // far-future date loads clamped to the last day of 9999, and 1400000000 gives 2014-05-13.
  for (int32_t i = 2; i < 4; ++i)
    dates.push_back(DateTimeToStrX(load.Core.Tree.TreeMapEntries[i]->DateM()).substr(0, 10));
  std::sort(dates.begin(), dates.end());
  EXPECT_EQ(dates, (std::vector<std::string>{"2014-05-13", "9999-12-31"}));
}

TEST(ScanJobTest, ANewScanDeletesOnlyATemporarySnapshotAsTheCurrentOne) {
  const struct {
    const char* Name;
    bool Deleted;
  } cases[] = {
      {"old.temp_snapshot", true},
      {"OLD.Temp_Snapshot", true},
      {"kept.temp_snapshot.bak", false},
      {"a.temp_snapshot.d/kept", false},
      {"kept.snapshot", false},
  };
  // Only a file whose name ends in .temp_snapshot, in any letter case, is removed. A longer
  // suffix, a folder merely named that way, or a plain .snapshot is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    dir.File("data/f", 1);
    TTestCore core(dir);
    const std::string current = dir.File(c.Name, 1);
    core.Core.CurrentSnapshotFile = current;
    ASSERT_TRUE(RunScanJob(core.Core, dir / "data", {}, 5).Started);
    EXPECT_EQ(TPlatform::Default().FileExists(current), !c.Deleted);
  }
}

TEST(ScanJobTest, BareSnapshotNameIsLookedUpInTheSnapshotsFolder) {
  TTempDir dir;
  dir.File("data/f", 1);
  TTestCore core(dir);
  ASSERT_TRUE(RunScanJob(core.Core, dir / "data", {}, 5).Started);
  // SaveSnapshot writes named.snapshot into the settings folder, where a bare name is looked up.
  ASSERT_TRUE(SaveSnapshot(core.Core, "named"));
  const TScanJobResult load = RunScanJob(core.Core, "named.snapshot", {}, 5);
  EXPECT_TRUE(load.Started);
  EXPECT_FALSE(load.FolderScan);
  EXPECT_EQ(core.Core.ScanSource, dir.Path() + "/settings/named.snapshot");
  EXPECT_EQ(core.Core.Tree.DirectoryEntries[0]->TotalFiles, 1);
  // A name that matches no file neither scans nor loads.
  EXPECT_FALSE(RunScanJob(core.Core, "no such thing", {}, 5).Started);
}


int32_t LiveEntries(TTreeModel& tree) {
  // The scan thread adds entries under TreeLock, so the count is read only while holding it.
  std::lock_guard lock(tree.TreeLock);
  return tree.TreeMapEntries.Count();
}

// Every folder's size is the sum of its children's: the tree is consistent at any stop.
void ExpectConsistent(TTreeModel& tree) {
  std::lock_guard lock(tree.TreeLock);
  for (int32_t i = 0; i < tree.TreeMapEntries.Count(); ++i) {
    const TDiskTreeMapEntry* e = tree.TreeMapEntries[i];
    // Null slots and file-like entries have no children to sum.
    if (!e || e->IsFileLike()) continue;
    int64_t sum = 0;
    for (const TDiskTreeMapEntry* c : e->ChildrenEntries) sum += c->SizeTotal;
    EXPECT_EQ(e->SizeTotal, sum) << e->Name();
  }
}

TEST(ScanJobTest, PauseHoldsTheScanAndCancelWhilePausedEndsIt) {
  TTempDir dir;
  // 30 files before the gate, 30 behind it in data/gate, and 30 more in data/later that a finished
  // scan would reach.
  for (int i = 0; i < 30; ++i) dir.File("data/a" + std::to_string(i), 10);
  for (int i = 0; i < 30; ++i) dir.File("data/gate/g" + std::to_string(i), 10);
  for (int i = 0; i < 30; ++i) dir.File("data/later/z" + std::to_string(i), 10);
  TGatedPlatform platform("gate");
  TTestCore core(dir, platform);
  // The paused scan looks at its flags every 20 ms, so both the cancel and the end of the pause
  // are noticed quickly.
  core.Core.Control.PauseStepMilliseconds = 20;

  TScanJobResult result;
  std::thread job([&] { result = RunScanJob(core.Core, dir / "data", {}, 5); });
  // The scan waits at the gate folder; pause is asked for before the gate opens, so it stops at
  // its next check.
  platform.WaitUntilReached();
  core.Core.Control.PauseRequested = true;
  platform.OpenGate();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int32_t whilePaused = LiveEntries(core.Core.Tree);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(LiveEntries(core.Core.Tree), whilePaused);  // nothing is added while paused
  // The full count is the root and free-space entries, three folders and 90 files; fewer shows the
  // pause held the scan mid-way.
  EXPECT_LT(whilePaused, 2 + 3 + 90);                   // and the scan had not finished

  core.Core.Control.CancelRequested = true;
  job.join();
  EXPECT_TRUE(result.Cancelled);
  ExpectConsistent(core.Core.Tree);
  // A cancelled scan still leaves a temporary snapshot of what it saw.
  ASSERT_TRUE(platform.FileExists(core.Core.CurrentSnapshotFile));
  // A fresh core loads the partial snapshot and must find the same number of files under the root.
  TTestCore load(dir);
  const TScanJobResult loaded = RunScanJob(load.Core, core.Core.CurrentSnapshotFile, {}, 5);
  EXPECT_EQ(loaded.LoadError, "");
  EXPECT_EQ(load.Core.Tree.DirectoryEntries[0]->TotalFiles,
            core.Core.Tree.DirectoryEntries[0]->TotalFiles);
}

TEST(ScanJobTest, ResumeAfterPauseFinishesTheScan) {
  TTempDir dir;
  for (int i = 0; i < 20; ++i) dir.File("data/gate/g" + std::to_string(i), 10);
  dir.File("data/zz/last", 5);
  TGatedPlatform platform("gate");
  TTestCore core(dir, platform);
  // 20 gated files plus data/zz/last make the 21 files a finished scan counts.
  core.Core.Control.PauseStepMilliseconds = 20;
  TScanJobResult result;
  std::thread job([&] { result = RunScanJob(core.Core, dir / "data", {}, 5); });
  platform.WaitUntilReached();
  core.Core.Control.PauseRequested = true;
  platform.OpenGate();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Clearing the flag alone resumes; the join shows the scan then runs to its end.
  core.Core.Control.PauseRequested = false;
  job.join();
  EXPECT_FALSE(result.Cancelled);
  EXPECT_EQ(core.Core.ScanTotals.FilesCount, 21);
  ExpectConsistent(core.Core.Tree);
}

// A container written by the real writer from the given body lines.
std::string WriteSnapshot(const TTempDir& dir, const std::string& name,
                          const std::vector<std::string>& body) {
  const std::string path = dir / name;
  testing::WriteSnapshotFile(path, body);
  return path;
}

TEST(ScanJobTest, SnapshotTakenOnWindowsLoadsWithItsSeparator) {
  TTempDir dir;
  const std::string file = WriteSnapshot(
      dir, "win.snapshot",
      {"|files.v2|", "|C:\\", "root.txt|1|2014-01-01 10:00:00.000|2014-01-01 12:00:01.999|32",
       "|C:\\a\\|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|16",
       "  padded.txt  |2|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32",
       "|C:\\a\\b\\|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|16",
       "inb|4|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32",
       "|C:\\ab\\|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|16",
       "inab|8|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32"});
  TTestCore core(dir);
  const TScanJobResult loaded = RunScanJob(core.Core, file, {}, 5);
  EXPECT_EQ(loaded.LoadError, "");
  TTreeModel& tree = core.Core.Tree;
  EXPECT_EQ(tree.PathSeparator, '\\');
  EXPECT_EQ(std::string(tree.Root()->Name()), "C:");
  // 1+2+4+8 from the four files.
  EXPECT_EQ(tree.Root()->SizeTotal, 15);
  std::vector<std::string> records;
  for (int32_t i = 0; i < tree.DirectoryEntries.Count(); ++i) {
    const TDirectoryEntry* d = tree.DirectoryEntries[i];
    if (!d->IsFilesPseudoEntry())
      records.push_back(d->CalcPath('\\') + " L" + std::to_string(d->Level()) + " dirs " +
                        std::to_string(d->TotalDirs));
  }
  EXPECT_EQ(records, (std::vector<std::string>{"C:\\ L0 dirs 3", "C:\\a L1 dirs 1",
                                               "C:\\a\\b L2 dirs 0", "C:\\ab L1 dirs 0"}));
  // Only GetNodeFullPath needs a user interface here.
  TRecordingUserInterface ui;
  // The name's blanks are trimmed and milliseconds are not read back.
  const TDiskTreeMapEntry* a = tree.TreeMapEntries[3];
  ASSERT_EQ(std::string(a->Name()), "a");
  ASSERT_EQ(a->ChildrenEntries.Count(), 2u);
  EXPECT_EQ(tree.GetNodeFullPath(a->ChildrenEntries[0], ui), "C:\\a\\padded.txt");
  TDateTime noon;
  ASSERT_TRUE(StrToDateTimeX("2014-01-01 12:00:01", &noon));
  // root.txt was written with a modified time of 12:00:01.999, which reads back as 12:00:01.
  EXPECT_DOUBLE_EQ(tree.TreeMapEntries[2]->DateM(), noon);
}

// Serves one file whose reading stops after its first `gateAt` bytes until the test opens the
// gate, so that a load is certainly half-way when the test acts.
class TGatedFilePlatform : public TPlatformWrapper, public testing::TGate {
 public:
  TGatedFilePlatform(std::string file, size_t gateAt)
      : TPlatformWrapper(TPlatform::Default()), File(std::move(file)), GateAt(gateAt) {}

  TStatus OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>* file) override {
    TStatus status = TPlatformWrapper::OpenForRead(path, file);
    // Only the chosen file is wrapped; every other path is served as the default platform serves
    // it.
    if (status.ok() && path == File) *file = std::make_unique<TGatedFile>(*this, std::move(*file));
    return status;
  }

 private:
  struct TGatedFile final : TReadableFile {
    TGatedFile(TGatedFilePlatform& owner, std::unique_ptr<TReadableFile> file)
        : Owner(owner), File(std::move(file)) {}
    TStatus Read(void* buffer, size_t size, size_t* bytesRead) override {
      // Before the gate, a read is shortened to end exactly at GateAt: with GateAt 65536, a
      // 100000-byte request at position 0 reads 65536. Every read from then on first calls Pass.
      if (Position >= Owner.GateAt)
        Owner.Pass();
      else
        size = std::min(size, Owner.GateAt - Position);
      TStatus status = File->Read(buffer, size, bytesRead);
      // Position counts the bytes actually read, which can be fewer than asked for.
      Position += *bytesRead;
      return status;
    }
    TGatedFilePlatform& Owner;
    std::unique_ptr<TReadableFile> File;
    size_t Position = 0;
  };

  std::string File;
  size_t GateAt;
};

// The loader keeps the tree lock over a batch of changes, and the body is read from the disk as
// it is loaded; paused, or waiting for the disk, it must leave the tree to the window, which
// would otherwise wait for it while the user cannot press Resume.
TEST(ScanJobTest, APausedOrWaitingLoadHoldsNoTreeLock) {
  TTempDir dir;
  std::vector<std::string> body{"|files.v2|", "|/data/"};
  // 200000 file lines make a body far larger than the 64 KiB read before the gate, so the load is
  // certainly unfinished there.
  constexpr int kFiles = 200000;
  for (int i = 0; i < kFiles; ++i)
    body.push_back("f" + std::to_string(i) + "|1|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32");
  const std::string file = WriteSnapshot(dir, "many.snapshot", body);
  TGatedFilePlatform platform(file, 64 * 1024);
  TTestCore core(dir, platform);
  TTreeModel& tree = core.Core.Tree;
  core.Core.Control.PauseStepMilliseconds = 2;
  std::thread job([&] { RunScanJob(core.Core, file, {}, 2); });

  const auto expectTreeLeftAlone = [&](const char* state) {
    int32_t count = 0;
    for (int i = 0; i < 20; ++i) {
      // try_to_lock makes a held lock fail the test instead of hanging it behind the loader.
      std::unique_lock lock(tree.TreeLock, std::try_to_lock);
      ASSERT_TRUE(lock.owns_lock()) << "the " << state << " loader holds the tree lock";
      // The count from the first try must stay the same over 20 tries about 100 ms apart.
      if (i == 0) count = tree.TreeMapEntries.Count();
      EXPECT_EQ(tree.TreeMapEntries.Count(), count);
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 2 + kFiles is the root, the free-space entry and every file.
    EXPECT_LT(count, 2 + kFiles) << "the load had not finished";
  };
  // What was read before the gate (or the pause) is loaded once the count stays put for a
  // while; a slow machine (a sanitizer, other builds) takes longer than any fixed sleep.
  const auto waitUntilSettled = [&] {
    int32_t last = -1;
    int stable = 0;
    // At most 2000 polls of 10 ms; ten equal readings in a row end the wait. A failed try_lock
    // reads as -1, which resets the run.
    for (int i = 0; i < 2000 && stable < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::unique_lock lock(tree.TreeLock, std::try_to_lock);
      const int32_t count = lock.owns_lock() ? tree.TreeMapEntries.Count() : -1;
      stable = count >= 0 && count == last ? stable + 1 : 0;
      last = count;
    }
  };
  // First state: the loader is blocked in Read at the gate.
  platform.WaitUntilReached();
  waitUntilSettled();
  expectTreeLeftAlone("waiting");
  // Pause is asked for before the gate opens, so the loader reads on and then pauses.
  core.Core.Control.PauseRequested = true;
  platform.OpenGate();
  waitUntilSettled();
  expectTreeLeftAlone("paused");
  core.Core.Control.PauseRequested = false;
  job.join();
  EXPECT_EQ(tree.TreeMapEntries.Count(), 2 + kFiles);
}

TEST(ScanJobTest, MalformedLineStopsTheLoadWithItsFileAndLine) {
  TTempDir dir;
  const std::string file = WriteSnapshot(
      dir, "bad.snapshot",
      {"|files.v2|", "|/data/", "ok|5|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32",
       "|/data/sub/|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|16",
       "bad|12a|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32",
       "never|1|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32"});
  TTestCore core(dir);
  const TScanJobResult loaded = RunScanJob(core.Core, file, {}, 5);
  EXPECT_TRUE(loaded.Started);
  EXPECT_EQ(loaded.LoadError,
            "Could not read snapshot " + file + ", line 5: the size \"12a\" is not a whole number");
  EXPECT_EQ(core.UI.TakeMessages(), std::vector<std::string>{loaded.LoadError});
  // What was read before the line stays: the root, its file and the open subfolder.
  EXPECT_EQ(core.Core.Tree.TreeMapEntries.Count(), 2 + 2);
  // A load that stops early adds no totals and no pseudo-entries to the folder records.
  EXPECT_EQ(core.Core.Tree.DirectoryEntries.Count(), 2);  // no totals, no pseudo-entries
}

TEST(ScanJobTest, TruncatedSnapshotReportsAndKeepsWhatWasRead) {
  TTempDir dir;
  std::vector<std::string> body{"|files.v2|", "|/data/"};
  for (int i = 0; i < 20000; ++i)
    body.push_back("file" + std::to_string(i) + "|" + std::to_string(i) +
                   "|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32");
  const std::string file = WriteSnapshot(dir, "cut.snapshot", body);
  std::string bytes = testing::ReadFileBytes(file);
  // Only the first half of the file's bytes is kept, so the container ends mid-way.
  testing::WriteFileBytes(file, bytes.substr(0, bytes.size() / 2));
  TTestCore core(dir);
  const TScanJobResult loaded = RunScanJob(core.Core, file, {}, 5);
  EXPECT_NE(loaded.LoadError.find(file), std::string::npos) << loaded.LoadError;
  const int32_t entries = core.Core.Tree.TreeMapEntries.Count();
  // More than the root, the free-space entry and the folder shows some files loaded, and fewer
  // than all 20000 shows the cut was noticed.
  EXPECT_GT(entries, 2 + 1);
  EXPECT_LT(entries, 2 + 1 + 20000);
}

}  // namespace
}  // namespace tarnfox
