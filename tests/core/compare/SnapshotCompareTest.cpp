/*
 * Runs the snapshot comparison end to end. Real scans of a temporary tree are saved as snapshot
 * files. A TThreadCompareSnapshots worker then merges a left and a right source, each a snapshot
 * or a live folder, into MergedFiles and MergedFolders. TCompareFixture starts the worker through
 * RunCompareSnapshots and flattens the merge into strings relative to the scanned root, so a whole
 * result can be compared as one list. Other tests feed IdentifyMovedFiles hand-built entries,
 * write malformed snapshot text byte by byte, and pause and cancel the worker on a TJobRunner
 * thread.
 */
#include "core/compare/SnapshotCompare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/model/JobRunner.h"
#include "core/model/ScanJob.h"
#include "core/support/Compare.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;
namespace fs = std::filesystem;

// Base modification time of every file the trees create; ChangeTree shifts some files by 2, 50, 99
// or 3600 seconds, and those offsets decide between "updated" and "same".
constexpr int64_t kT0 = 1400000000;

// Scans `folder` with the real scanner and keeps its temporary snapshot as `dir/<name>`.
std::string SnapshotOf(TTempDir& dir, const std::string& folder, const std::string& name) {
  TRecordingUserInterface ui;
  TPlatform& platform = TPlatform::Default();
  // The core keeps its settings and its temporary snapshot in these two folders of the test's own
  // directory, so every scan stays inside that directory.
  platform.CreateDirectories(dir / "settings");
  platform.CreateDirectories(dir / "temp");
  TTarnfoxCore core(platform, ui, dir / "settings/", dir / "temp/");
  EXPECT_TRUE(RunScanJob(core, folder, {}, 2).Started);
  const std::string kept = dir / name;
  // The snapshot is renamed without replacing an existing file, so each call in one test needs a
  // name not yet used in dir, as before and after are.
  EXPECT_TRUE(platform.RenameNoReplace(core.CurrentSnapshotFile, kept).ok());
  return kept;
}

// Holds one worker together with the UI and control it reports to; the tests make a new fixture
// for each comparison instead of running one twice.
struct TCompareFixture {
  TRecordingUserInterface UI;
  TScanControl Control;
  TThreadCompareSnapshots Worker{TPlatform::Default(), UI, Control};

  // The right source comes first, so Run(after, before) puts the newer snapshot on the right and
  // the older one on the left, and the statuses "new" and "deleted" read from that point of view.
  TCompareRunResult Run(const std::string& right, const std::string& left) {
    Worker.RightSource = right;
    Worker.LeftSource = left;
    Control.PauseStepMilliseconds = 2;
    const TCompareRunResult result = RunCompareSnapshots(Worker, Control, UI, 2);
    return result;
  }

  // Turns a folder below root into the form "sub/", with a trailing slash, and turns root itself
  // into an empty string; a file line then reads "a/moveme.bin" and the root folder's line begins
  // with a space.
  static std::string Relative(const std::string& path, const std::string& root) {
    if (path == root) return "";
    EXPECT_TRUE(path.starts_with(root + "/")) << path;
    return path.substr(root.size() + 1) + "/";
  }

  // "folder/name status" per merged file; a moved half names its partner.
  std::vector<std::string> Files(const std::string& root) const {
    // Indexed by the status value, so the order must follow the status numbering; MovedFilePairing
    // expects 1 for new, 2 for deleted and 3 for moved.
    static const char* kStatus[] = {"same", "new", "deleted", "moved", "updated"};
    std::vector<std::string> out;
    for (const TMergedFileEntry& m : Worker.MergedFiles) {
      std::string line = Relative(m.GetFileParentPathX2(), root) + m.FileName + " " +
                         kStatus[m.Status];
      // A moved file and its partner must point at each other. The line then names the partner's
      // relative path, so each move appears twice, once from each side.
      if (m.ReferenceFile) {
        EXPECT_EQ(m.ReferenceFile->ReferenceFile, &m);
        line += " " + Relative(m.ReferenceFile->GetFileParentPathX2(), root) +
                m.ReferenceFile->FileName;
      }
      out.push_back(line);
    }
    return out;
  }

  // "path sizeLeft/sizeRight" per merged folder.
  std::vector<std::string> Folders(const std::string& root) const {
    std::vector<std::string> out;
    for (const TMergedFolderEntry& m : Worker.MergedFolders)
      out.push_back(Relative(m.Path, root) + " " + std::to_string(m.SizeLeft) + "/" +
                    std::to_string(m.SizeRight));
    return out;
  }
};

// Left side of the changed-tree tests, 335 bytes in all, 262 of them in the six root files; b
// starts empty, so moving moveme.bin into it is a move between folders.
void MakeOldTree(TTempDir& dir) {
  dir.File("data/keep.txt", 100, kT0);
  dir.File("data/grow.txt", 10, kT0);
  dir.File("data/touch.txt", 30, kT0);
  dir.File("data/retime.txt", 32, kT0);
  dir.File("data/del.txt", 40, kT0);
  dir.File("data/old name.txt", 50, kT0);
  dir.File("data/a/moveme.bin", 60, kT0);
  dir.Dir("data/b");
  dir.File("data/gone/y", 6, kT0);
  dir.File("data/sub/pipe|x", 3, kT0);
  dir.File("data/sub/\xC3\xA9t\xC3\xA9.doc", 4, kT0);
}

// Each step makes one kind of difference: a size change, a shift of exactly one hour (still
// "same"), a shift of 2 seconds ("updated"), a delete, a rename, a move between folders, a new
// file and new folders, and a removed folder.
void ChangeTree(TTempDir& dir) {
  dir.File("data/grow.txt", 20, kT0 + 50);
  dir.File("data/touch.txt", 30, kT0 + 3600);
  dir.File("data/retime.txt", 32, kT0 + 2);
  fs::remove(dir / "data/del.txt");
  fs::rename(dir / "data/old name.txt", dir / "data/new name.txt");
  fs::rename(dir / "data/a/moveme.bin", dir / "data/b/moveme.bin");
  dir.File("data/add.txt", 70, kT0 + 99);
  dir.File("data/c/x", 5, kT0);
  fs::remove_all(dir / "data/gone");
  dir.File("data/zz/late.txt", 7, kT0);
}

// Root files come first in name order, then each subfolder's files by folder; the rename pairs as
// a move inside the root.
const std::vector<std::string> kChangedFiles = {
    "add.txt new",
    "del.txt deleted",
    "grow.txt updated",
    "keep.txt same",
    "new name.txt moved old name.txt",
    "old name.txt moved new name.txt",
    "retime.txt updated",
    "touch.txt same",
    "a/moveme.bin moved b/moveme.bin",
    "b/moveme.bin moved a/moveme.bin",
    "c/x new",
    "gone/y deleted",
    "sub/pipe|x same",
    "sub/\xC3\xA9t\xC3\xA9.doc same",
    "zz/late.txt new",
};
// Sizes include subfolders: the right root holds 302 bytes of its own files plus 60 + 5 + 7 + 7
// below it, giving 381. gone has no right side and shows 0, and the empty b shows 0 on the left.
const std::vector<std::string> kChangedFolders = {
    " 335/381", "a/ 60/0", "b/ 0/60", "c/ 0/5", "gone/ 6/0", "sub/ 7/7", "zz/ 0/7",
};

TEST(SnapshotCompareTest, TwoScansOfAChangedTree) {
  TTempDir dir;
  MakeOldTree(dir);
  const std::string root = dir / "data";
  const std::string before = SnapshotOf(dir, root, "before.snapshot");
  ChangeTree(dir);
  const std::string after = SnapshotOf(dir, root, "after.snapshot");

  TCompareFixture run;
  EXPECT_EQ(run.Run(after, before).Error, "");
  EXPECT_EQ(run.Files(root), kChangedFiles);
  EXPECT_EQ(run.Folders(root), kChangedFolders);
  EXPECT_EQ(run.Worker.LiveFolderPrefix, "");
  EXPECT_TRUE(run.UI.TakeMessages().empty());
  // Folder(1) is the scanned root on the right, with six root files (add, grow, keep, new name,
  // retime, touch) and eleven in all. a stays behind as an empty folder, so a, b, c, sub and zz
  // make five folders.
  const TDirectoryEntry* top = run.Worker.Right.Folder(1);
  EXPECT_EQ(top->FolderName(), root);
  EXPECT_EQ(top->TotalFiles, 11);
  EXPECT_EQ(top->RootFiles, 6);
  EXPECT_EQ(top->TotalDirs, 5);
  EXPECT_EQ(top->RootDirs, 5);
  EXPECT_EQ(run.Worker.Right.Folder(2)->Level(), 1);

  // The same snapshot on both sides: nothing differs.
  TCompareFixture same;
  same.Run(before, before);
  // The before snapshot holds ten files, and each one merges with its own copy.
  ASSERT_EQ(same.Worker.MergedFiles.size(), 10u);
  for (const TMergedFileEntry& m : same.Worker.MergedFiles) EXPECT_EQ(m.Status, Status_Same);
  for (const TMergedFolderEntry& m : same.Worker.MergedFolders) {
    EXPECT_TRUE(m.DirLeft && m.DirRight);
    EXPECT_EQ(m.SizeLeft, m.SizeRight);
  }
}

TEST(SnapshotCompareTest, LiveFolderAsTheRightSide) {
  TTempDir dir;
  MakeOldTree(dir);
  const std::string root = dir / "data";
  const std::string before = SnapshotOf(dir, root, "before.snapshot");
  ChangeTree(dir);
  dir.Symlink("data/sub/linked", dir / "data/b");  // a linked folder is neither walked nor listed

  TCompareFixture run;
  // A trailing slash on a live folder is accepted; the worker keeps that folder as a lower-cased
  // prefix that ends in one slash.
  EXPECT_EQ(run.Run(root + "/", before).Error, "");
  EXPECT_EQ(run.Worker.LiveFolderPrefix, LowerCaseUtf8(root) + "/");
  EXPECT_EQ(run.Files(root), kChangedFiles);
  EXPECT_EQ(run.Worker.MergedFolders.size(), kChangedFolders.size());
}

TEST(SnapshotCompareTest, WholeFolderSnapshotAgainstOneLiveSubfolder) {
  TTempDir dir;
  dir.File("data/top.txt", 1, kT0);
  dir.File("data/Proj/keep.txt", 2, kT0);
  dir.File("data/Proj/deep/d.txt", 3, kT0);
  dir.File("data/Proj2/z.txt", 4, kT0);  // shares the prefix "Proj" but lies outside
  dir.File("data/zed/w.txt", 5, kT0);
  const std::string before = SnapshotOf(dir, dir / "data", "before.snapshot");
  dir.File("data/Proj/new.txt", 6, kT0 + 10);
  fs::remove(dir / "data/Proj/deep/d.txt");

  TCompareFixture run;
  const std::string proj = dir / "data/Proj";
  // The live right side covers only Proj, so the left snapshot is narrowed to that folder. Its
  // root line compares 2 + 3 = 5 bytes with 2 + 6 = 8, and top.txt, zed and Proj2 do not appear.
  EXPECT_EQ(run.Run(proj, before).Error, "");
  EXPECT_EQ(run.Folders(proj), (std::vector<std::string>{" 5/8", "deep/ 3/0"}));
  EXPECT_EQ(run.Files(proj),
            (std::vector<std::string>{"keep.txt same", "new.txt new", "deep/d.txt deleted"}));
}

TEST(SnapshotCompareTest, MovedFilePairing) {
  // Each case: the deleted (left) and new (right) files as size and seconds, and the expected
  // status of each, deleted ones first.
  struct TCase {
    const char* Name;
    std::vector<std::pair<int64_t, double>> Deleted, Added;
    std::vector<std::string> Expected;  // "<status><partner index or ->"
  };
  // Files pair only if their sizes are equal and their times lie within a second of each other or
  // of one hour apart: 0.9 s and 3600.5 s pair, while 2 s, 3599 s and 3601 s do not. In "pairs
  // across sizes" the 5-byte entry 0 pairs with 4 and the 9-byte entry 1 pairs with 2, which
  // leaves the 7-byte entry 3 new.
  const TCase cases[] = {
      {"renamed", {{10, 0}}, {{10, 0}}, {"3:1", "3:0"}},
      {"empty files", {{0, 5}}, {{0, 5}}, {"3:1", "3:0"}},
      {"one hour shift", {{10, 0}}, {{10, 3600}}, {"3:1", "3:0"}},
      {"within a second", {{10, 0}}, {{10, 0.9}}, {"3:1", "3:0"}},
      {"two seconds apart", {{10, 0}}, {{10, 2}}, {"2:-", "1:-"}},
      {"other size", {{10, 0}}, {{11, 0}}, {"2:-", "1:-"}},
      {"two new, one deleted", {{10, 0}}, {{10, 0}, {10, 0}}, {"3:1", "3:0", "1:-"}},
      {"pairs across sizes", {{5, 0}, {9, 7}}, {{9, 7}, {7, 0}, {5, 0}},
       {"3:4", "3:2", "3:1", "1:-", "3:0"}},
      // Deleted at t and t + 30 min, added at t + 1 h: only the first is a daylight-saving pair.
      {"an hour after the earlier of two",
       {{10, 0}, {10, 1800}},
       {{10, 3600}},
       {"3:2", "2:-", "3:0"}},
      {"an hour before", {{10, 3600.5}}, {{10, 0}}, {"3:1", "3:0"}},
      {"an hour and a second", {{10, 0}}, {{10, 3601}}, {"2:-", "1:-"}},
      {"an hour less a second", {{10, 3599}}, {{10, 0}}, {"2:-", "1:-"}},
      {"same time before an hour apart", {{10, 0}}, {{10, 3600}, {10, 0}}, {"3:2", "1:-", "3:0"}},
      // The later deleted file chooses first and takes the only partner of the earlier one,
      // which it gives up for its own partner an hour earlier.
      {"a choice given up for one more pair",
       {{10, 2}, {10, 0.8}},
       {{10, 1.5}, {10, -3597.5}},
       {"3:3", "3:2", "3:1", "3:0"}},
      {"equal files pair in their order",
       {{10, 0}, {10, 0}, {10, 0}},
       {{10, 0}, {10, 0}},
       {"3:3", "3:4", "2:-", "3:0", "3:1"}},
      {"later files choose first", {{10, 0}, {10, 1}}, {{10, 0.5}}, {"2:-", "3:2", "3:1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::deque<TMergedFileEntry> merged;
    for (const auto& [size, seconds] : c.Deleted) {
      TMergedFileEntry& m = merged.emplace_back();
      m.FileLeft = reinterpret_cast<TFileEntry*>(1);
      m.SizeLeft = size;
      // Times are day counts, so the seconds are turned into a fraction of a day and added to one
      // fixed day.
      m.DateMLeft = 40000.0 + seconds / kSecondsPerDay;
      m.Status = Status_Deleted;
    }
    for (const auto& [size, seconds] : c.Added) {
      TMergedFileEntry& m = merged.emplace_back();
      m.FileRight = reinterpret_cast<TFileEntry*>(1);
      m.SizeRight = size;
      m.DateMRight = 40000.0 + seconds / kSecondsPerDay;
      m.Status = Status_New;
    }
    merged.emplace_back().Status = Status_Same;  // never touched
    IdentifyMovedFiles(merged);
    std::vector<std::string> got;
    // Stops before the last entry, the Same sentinel, which is checked on its own. Partners are
    // found by address, so the deque must not reallocate its entries between IdentifyMovedFiles
    // and this loop.
    for (size_t i = 0; i + 1 < merged.size(); ++i) {
      const TMergedFileEntry* ref = merged[i].ReferenceFile;
      std::string partner = "-";
      for (size_t j = 0; j < merged.size(); ++j)
        if (&merged[j] == ref) partner = std::to_string(j);
      got.push_back(std::to_string(merged[i].Status) + ":" + partner);
    }
    EXPECT_EQ(got, c.Expected);
    EXPECT_EQ(merged.back().Status, Status_Same);
  }
}

TEST(SnapshotCompareTest, BadSnapshotLinesEndTheRunNamingFileAndLine) {
  TTempDir dir;
  dir.File("data/f", 1, kT0);
  const std::string good = SnapshotOf(dir, dir / "data", "good.snapshot");
  struct TCase {
    const char* Body;
    std::string Expected;  // after "Could not read snapshot <file>, "
  };
  const TCase cases[] = {
      {"|files.v2|\r\n|/x/\r\na|1|2014-05-13 18:53:20.000|2014-05-13 18:53:20.000|32\r\n"
       "b|12x|2014-05-13 18:53:20.000|2014-05-13 18:53:20.000|32\r\n",
       "line 4: the size \"12x\" is not a whole number"},
      {"|files.v2|\r\n|/x/\r\n|/x/s/|2014-05-13 18:53:20.000|2014-05-13 18:53:20.000|16\r\n"
       "b|5|2014-05-13 18:53:20.000|yesterday|32\r\n",
       "line 4: the date \"yesterday\" cannot be read"},
      {"|files.v2|\r\nb|5|2014-05-13 18:53:20.000|2014-05-13 18:53:20.000|32\r\n",
       "line 2: a file line before the first folder line"},
      {"|files.v2|\r\n|/x/\r\n|/y/\r\n", "line 3: a folder outside the snapshot's root folder"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    const std::string bad = dir / "bad.snapshot";
    testing::WriteFileBytes(bad, c.Body);
    // Each bad file is tried on both sides; the error text is the same either way, it is shown to
    // the user exactly once, and no partial merge is kept.
    for (bool badOnTheLeft : {true, false}) {
      TCompareFixture run;
      const TCompareRunResult result =
          badOnTheLeft ? run.Run(good, bad) : run.Run(bad, good);
      const std::string message = "Could not read snapshot " + bad + ", " + c.Expected;
      EXPECT_EQ(result.Error, message);
      EXPECT_EQ(run.UI.TakeMessages(), std::vector<std::string>{message});
      EXPECT_TRUE(run.Worker.MergedFiles.empty());
      EXPECT_TRUE(run.Worker.MergedFolders.empty());
    }
  }
}

TEST(SnapshotCompareTest, SnapshotTakenOnWindowsKeepsItsSeparator) {
  TTempDir dir;
  const std::string left = dir / "left.snapshot", right = dir / "right.snapshot";
  // The folder lines here carry "x" in their date fields and are still read without an error.
  const std::string date = "|2014-05-13 18:53:20.000|2014-05-13 18:53:20.000|32\r\n";
  testing::WriteFileBytes(left, "|files.v2|\r\n|C:\\Data\\\r\n|C:\\Data\\Sub\\|x|x|16\r\n"
                                "a.txt|5" + date);
  testing::WriteFileBytes(right, "|files.v2|\r\n|c:\\data\\\r\n|c:\\data\\sub\\|x|x|16\r\n"
                                 "A.TXT|5" + date);
  TCompareFixture run;
  EXPECT_EQ(run.Run(right, left).Error, "");
  ASSERT_EQ(run.Worker.MergedFiles.size(), 1u);  // paths and names ignore case
  const TMergedFileEntry& m = run.Worker.MergedFiles[0];
  EXPECT_EQ(m.Status, Status_Same);
  // The merged name and the first folder's path come from the left side. Each side's parent path
  // keeps its own spelling and backslashes, with no trailing separator.
  EXPECT_EQ(m.FileName, "a.txt");
  EXPECT_EQ(m.GetFileParentPath_Left(), "C:\\Data\\Sub");
  EXPECT_EQ(m.GetFileParentPath_Right(), "c:\\data\\sub");
  ASSERT_EQ(run.Worker.MergedFolders.size(), 2u);
  EXPECT_EQ(run.Worker.MergedFolders[0].Path, "C:\\Data");
}

TEST(SnapshotCompareTest, MissingSourcesAndCorruptFolders) {
  TTempDir dir;
  dir.File("data/f", 1, kT0);
  const std::string good = SnapshotOf(dir, dir / "data", "good.snapshot");

  TCompareFixture noRight;
  // A missing right source is not an error: the run ends with only a status text. A missing left
  // source instead returns an error that names the path.
  EXPECT_EQ(noRight.Run(dir / "nothing", good).Error, "");
  EXPECT_EQ(noRight.Control.GetThreadStatusA(), "Right snapshot or volume unavailable");
  EXPECT_TRUE(noRight.Worker.MergedFiles.empty());

  TCompareFixture noLeft;
  EXPECT_EQ(noLeft.Run(good, dir / "nothing").Error, "Snapshot not found: " + dir / "nothing");
  EXPECT_TRUE(noLeft.Worker.MergedFiles.empty());

  // A folder line without a path: the folder merge stops, the file merge still runs.
  const std::string corrupt = dir / "corrupt.snapshot";
  // The folder line "|" carries no path. Its f does not pair with the good snapshot's f, so the
  // file merge lists one entry for each side.
  testing::WriteFileBytes(corrupt, "|files.v2|\r\n|\r\nf|1|2014-05-13 18:53:20.000|"
                                   "2014-05-13 18:53:20.000|32\r\n");
  TCompareFixture run;
  EXPECT_EQ(run.Run(good, corrupt).Error, "");
  EXPECT_EQ(run.UI.TakeMessages(), std::vector<std::string>{"Corrupt left snapshot"});
  EXPECT_TRUE(run.Worker.MergedFolders.empty());
  EXPECT_EQ(run.Worker.MergedFiles.size(), 2u);
}

TEST(SnapshotCompareTest, PauseHoldsTheWorkerAndCancelEndsIt) {
  TTempDir dir;
  dir.File("data/a/f", 1, kT0);
  dir.File("data/b/g", 1, kT0);
  const std::string snapshot = SnapshotOf(dir, dir / "data", "s.snapshot");
  TRecordingUserInterface ui;
  TScanControl control;
  control.PauseStepMilliseconds = 2;
  TThreadCompareSnapshots worker(TPlatform::Default(), ui, control);
  worker.RightSource = dir / "data";
  worker.LeftSource = snapshot;
  TJobRunner runner(control);
  // Paused before the comparison reads anything.
  runner.Start([&] {
    // The job pauses itself before Execute, so the worker has to stop at its first pause check;
    // the status then begins with ">" and the right source path.
    runner.Pause(true);
    worker.Execute();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(runner.Running());
  EXPECT_TRUE(control.GetThreadStatusA().starts_with(">" + dir / "data")) << control.GetThreadStatusA();
  runner.Cancel();
  // Waits at most about one second, 500 steps of 2 ms, for the cancel to end the worker.
  for (int i = 0; i < 500 && runner.Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(runner.Running());
  runner.Join();
  EXPECT_TRUE(worker.MergedFiles.empty());
  // The cancel came before the right side finished reading, so fewer than three folders are stored
  // for a tree of root, a and b.
  EXPECT_LT(worker.Right.Folders.Count(), 3);
}

}  // namespace
}  // namespace tarnfox
