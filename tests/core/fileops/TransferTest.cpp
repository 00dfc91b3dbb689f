/*
 * Tests file copies and moves: PlanTransfer counts files and bytes and lists the names already
 * taken in the target, and RunTransfer carries out the plan. Between the two calls a test sets
 * each conflict's Choice, or changes the file system to check what happens to a plan that is out
 * of date. TFileOpsPlatform runs on the real file system but counts copies, can fail one copy with
 * ENOSPC or one delete with EBUSY, and can run a hook as each copy starts. Describe turns a tree
 * into a set of lines so that a copy can be compared with its source. A last test checks the line
 * format of TDeletedFilesLog.
 */
#include "core/fileops/Transfer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "core/fileops/DeletedFilesLog.h"
#include "support/Fixture.h"
#include "support/OwnTrashPlatform.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TTempDir;

// A fixed modification time in whole seconds, so that dates in the copies can be compared exactly.
constexpr int64_t kTime = 1400000000;

// The real file system with the Trash in the test folder and one call that can be made to
// fail for one path.
class TFileOpsPlatform : public testing::TOwnTrashPlatform {
 public:
  using TOwnTrashPlatform::TOwnTrashPlatform;
  // The counters and the hook run before the failure check, so a failed copy is counted too, and
  // OnCopy sees each copy before any byte is written.
  TStatus CopyFileContents(const std::string& source, const std::string& target,
                           const std::function<bool(int64_t)>& onProgress, bool durable) override {
    ++Copies;
    if (durable) ++DurableCopies;
    if (OnCopy) OnCopy(source);
    if (source == FailCopyOf) return TStatus::FromErrno(ENOSPC, "write", target);
    return TPlatformWrapper::CopyFileContents(source, target, onProgress, durable);
  }
  // Leaves the file in place and returns EBUSY for the chosen path only.
  TStatus DeleteFile(const std::string& path) override {
    if (path == FailDeleteOf) return TStatus::FromErrno(EBUSY, "delete", path);
    return TPlatformWrapper::DeleteFile(path);
  }
  std::string FailCopyOf, FailDeleteOf;
  std::function<void(const std::string&)> OnCopy;
  int Copies = 0;
  int DurableCopies = 0;  // on the disk before returning
};

struct TRun {
  TTransferResult Result;
  std::vector<std::string> Messages;
};

// Uses its own TScanControl unless the caller passes one, as the cancel test does. The progress is
// discarded, and the UI's error lines become the run's messages.
TRun Transfer(TPlatform& platform, const TTransferPlan& plan, TScanControl* control = nullptr) {
  TScanControl own;
  TTransferProgress progress;
  TRecordingUserInterface ui;
  TRun run;
  run.Result = RunTransfer(platform, plan, control ? *control : own, progress, ui);
  run.Messages = ui.TakeErrorLines();
  return run;
}

// Uses lstat, so a link is described itself and not its target. A failure fails the test and
// returns a zeroed stat.
struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Every file, folder and link below `root` as "path kind bytes-or-target mode mtime".
std::set<std::string> Describe(const std::string& root, const std::string& relative = "") {
  std::set<std::string> out;
  for (const std::string& name : FolderNames(root + relative)) {
    const std::string rel = relative + "/" + name;
    const struct stat st = Stat(root + rel);
    std::string line = rel + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec);
    if (S_ISLNK(st.st_mode)) {
      char target[256] = {};
      // readlink returns the target's length, and the buffer is not NUL-terminated, so that length
      // cuts the string.
      line += " -> " + std::string(target, ::readlink((root + rel).c_str(), target, sizeof target));
    } else if (S_ISREG(st.st_mode)) {
      line += " " + ReadFileBytes(root + rel);
    }
    out.insert(line);
    if (S_ISDIR(st.st_mode)) out.merge(Describe(root, rel));
  }
  return out;
}

void MakeSourceTree(TTempDir& dir) {
  dir.File("src/tree/a.txt", 3, kTime);
  // A name with a two-byte UTF-8 letter, a newline and a space, holding 70000 bytes of 'q'.
  dir.File("src/tree/sub/n\xC3\xBC\nx y.bin", 70000, kTime + 60, 'q');
  dir.Dir("src/tree/empty");
  // A relative link, so its copy points at the copied a.txt.
  dir.Symlink("src/tree/link", "a.txt");
  ::chmod((dir / "src/tree/a.txt").c_str(), 0640);
  ::chmod((dir / "src/tree/sub").c_str(), 0750);
  // The times are atime kTime and mtime kTime+120. They are set last, after sub's contents exist,
  // because adding an entry to a folder changes its modification time.
  const timespec times[2] = {{kTime, 0}, {kTime + 120, 0}};
  ::utimensat(AT_FDCWD, (dir / "src/tree/sub").c_str(), times, 0);
}

TEST(Transfer, CopyKeepsBytesDatesPermissionsAndLinks) {
  TTempDir dir;
  MakeSourceTree(dir);
  dir.Dir("dst");
  TFileOpsPlatform platform(dir / "data");
  const TTransferPlan plan =
      PlanTransfer(platform, TTransferKind::Copy, {dir / "src/tree/"}, dir / "dst");
  // The link counts as a file, and the empty folder does not.
  EXPECT_EQ(plan.TotalFiles, 3);
  EXPECT_EQ(plan.TotalBytes, 3 + 70000 + 5);  // the link holds "a.txt"
  EXPECT_TRUE(plan.Conflicts.empty());
  const TRun run = Transfer(platform, plan);
  EXPECT_EQ(run.Messages, std::vector<std::string>{});
  EXPECT_EQ(run.Result.Transferred, 3);
  EXPECT_EQ(Describe(dir / "dst/tree"), Describe(dir / "src/tree"));
  // The copied file stands alone in sub, so no temporary file is left beside it.
  EXPECT_EQ(FolderNames(dir / "dst/tree/sub").size(), 1u) << "no partial file left";
}

TEST(Transfer, EveryTakenNameFollowsItsAnswerAndNothingIsOverwrittenUnasked) {
  TTempDir dir;
  for (const char* name : {"over", "skip", "both", "unasked", "late"})
    dir.File(std::string("src/") + name + ".txt", 4, kTime, 'n');
  for (const char* name : {"over", "skip", "both", "unasked"})
    dir.File(std::string("dst/") + name + ".txt", 2, kTime, 'o');
  TFileOpsPlatform platform(dir / "data");
  std::vector<std::string> sources;
  for (const char* name : {"over", "skip", "both", "unasked", "late"})
    sources.push_back(dir / (std::string("src/") + name + ".txt"));
  TTransferPlan plan = PlanTransfer(platform, TTransferKind::Copy, sources, dir / "dst");
  // There are four conflicts, because late.txt did not exist yet when the plan was made.
  ASSERT_EQ(plan.Conflicts.size(), 4u);
  plan.Conflicts[0].Choice = TConflictChoice::Overwrite;
  plan.Conflicts[1].Choice = TConflictChoice::Skip;
  plan.Conflicts[2].Choice = TConflictChoice::KeepBoth;
  dir.File("dst/late.txt", 1, kTime, 'w');  // written by someone else after the question

  const TRun run = Transfer(platform, plan);
  EXPECT_EQ(ReadFileBytes(dir / "dst/over.txt"), "nnnn");
  // Overwrite moves the old target into the platform's Trash.
  EXPECT_EQ(ReadFileBytes(dir / "data/Trash/files/over.txt"), "oo") << "the old file is restorable";
  EXPECT_EQ(ReadFileBytes(dir / "dst/skip.txt"), "oo");
  // KeepBoth keeps the old file and writes the new one under a changed name, checked below.
  EXPECT_EQ(ReadFileBytes(dir / "dst/both.txt"), "oo");
  EXPECT_EQ(ReadFileBytes(dir / "dst/unasked.txt"), "oo");
  EXPECT_EQ(ReadFileBytes(dir / "dst/late.txt"), "w");
  const std::vector<std::string> names = FolderNames(dir / "dst");
  ASSERT_EQ(names.size(), 6u);
  const std::string& kept = names[1];  // "both.txt" sorts first
  EXPECT_TRUE(kept.starts_with("both_") && kept.ends_with(".txt")) << kept;
  EXPECT_EQ(ReadFileBytes(dir / ("dst/" + kept)), "nnnn");
  // A conflict with no choice set is not overwritten, and neither is a name taken after planning.
  // Each gets an "exists" message.
  EXPECT_EQ(run.Messages, (std::vector<std::string>{"Not copied: " + (dir / "dst/unasked.txt") +
                                                         " exists",
                                                     "Not copied: " + (dir / "dst/late.txt") +
                                                         " exists"}));
  // over.txt and the renamed both.txt are transferred; skip, unasked and late are skipped.
  EXPECT_EQ(run.Result.Transferred, 2);
  EXPECT_EQ(run.Result.Skipped, 3);
}

TEST(Transfer, FailuresLoseNothingAndAreEachReported) {
  TTempDir dir;
  dir.File("src/full.bin", 10, kTime);
  dir.File("src/fine.txt", 4, kTime);
  dir.File("src/gone.txt", 4, kTime);
  dir.Dir("dst");
  TFileOpsPlatform platform(dir / "data");
  platform.FailCopyOf = dir / "src/full.bin";  // the disk fills up during this copy
  const TTransferPlan plan =
      PlanTransfer(platform, TTransferKind::Copy,
                   {dir / "src/full.bin", dir / "src/gone.txt", dir / "src/fine.txt"}, dir / "dst");
  ::unlink((dir / "src/gone.txt").c_str());  // vanishes after the plan
  const TRun run = Transfer(platform, plan);
  // The failed copy leaves no partial full.bin in dst, and the vanished file is reported rather
  // than created.
  EXPECT_EQ(FolderNames(dir / "dst"), std::vector<std::string>{"fine.txt"});
  EXPECT_EQ(ReadFileBytes(dir / "src/full.bin"), "xxxxxxxxxx");
  ASSERT_EQ(run.Messages.size(), 2u);
  EXPECT_TRUE(run.Messages[0].starts_with("Could not copy " + (dir / "src/full.bin") + ": "))
      << run.Messages[0];
  // Messages come in source order, with the vanished file named as such.
  EXPECT_EQ(run.Messages[1], "Could not copy " + (dir / "src/gone.txt") + ": it no longer exists");
  EXPECT_EQ(run.Result.Failed, 2);

  // A folder copied into its own subfolder would never end.
  dir.Dir("src/x");
  const TRun intoItself =
      Transfer(platform, PlanTransfer(platform, TTransferKind::Copy, {dir / "src"}, dir / "src/x"));
  EXPECT_EQ(intoItself.Result.Failed, 1);
  EXPECT_EQ(FolderNames(dir / "src/x"), std::vector<std::string>{});
}

TEST(Transfer, MoveWithinAFileSystemRenames) {
  TTempDir dir;
  MakeSourceTree(dir);
  dir.File("dst/tree/a.txt", 1, kTime);  // the folders merge; this one name is taken
  TFileOpsPlatform platform(dir / "data");
  const std::set<std::string> before = Describe(dir / "src/tree");
  // The moved folder keeps its inode, and no file is copied, which shows it was renamed rather
  // than copied and deleted.
  const ino_t inode = Stat(dir / "src/tree/sub").st_ino;
  TTransferPlan plan = PlanTransfer(platform, TTransferKind::Move, {dir / "src/tree"}, dir / "dst");
  ASSERT_EQ(plan.Conflicts.size(), 1u);
  plan.Conflicts[0].Choice = TConflictChoice::Overwrite;
  const TRun run = Transfer(platform, plan);
  EXPECT_EQ(run.Messages, std::vector<std::string>{});
  EXPECT_EQ(platform.Copies, 0);
  EXPECT_EQ(Stat(dir / "dst/tree/sub").st_ino, inode);
  // src/tree is gone, even though its contents were merged into an existing folder.
  EXPECT_EQ(FolderNames(dir / "src"), std::vector<std::string>{});
  std::set<std::string> after = Describe(dir / "dst/tree");
  EXPECT_EQ(after.size(), before.size());
}

// Across file systems each file is copied and flushed before its source goes; a source that
// cannot be removed stays, and both copies are reported.
TEST(Transfer, MoveAcrossFileSystemsCopiesThenDeletesItemByItem) {
  TTempDir dir;
  struct stat home, shm;
  // Runs only where /dev/shm is on another device than the test folder, so a rename between them
  // cannot work.
  if (::stat(dir.Path().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      home.st_dev == shm.st_dev)
    GTEST_SKIP() << "/dev/shm is not a file system of its own here";
  TTempDir other("/dev/shm");
  other.File("tree/a.txt", 3, kTime);
  other.File("tree/sub/b.txt", 5, kTime);
  other.File("tree/sub/stuck.txt", 7, kTime);
  dir.Dir("dst");
  TFileOpsPlatform platform(dir / "data");
  // stuck.txt cannot be removed from the source.
  platform.FailDeleteOf = other / "tree/sub/stuck.txt";
  const TRun run =
      Transfer(platform, PlanTransfer(platform, TTransferKind::Move, {other / "tree"}, dir / "dst"));
  // All three files are copied, each one flushed to the disk before its source is removed.
  EXPECT_EQ(platform.Copies, 3);
  EXPECT_EQ(platform.DurableCopies, 3);
  EXPECT_EQ(ReadFileBytes(dir / "dst/tree/a.txt"), "xxx");
  EXPECT_EQ(ReadFileBytes(dir / "dst/tree/sub/b.txt"), "xxxxx");
  EXPECT_EQ(ReadFileBytes(dir / "dst/tree/sub/stuck.txt"), "xxxxxxx");
  // a.txt and b.txt are gone, but sub and tree stay because sub still holds stuck.txt.
  EXPECT_EQ(FolderNames(other / "tree"), std::vector<std::string>{"sub"});
  EXPECT_EQ(FolderNames(other / "tree/sub"), std::vector<std::string>{"stuck.txt"});
  ASSERT_EQ(run.Messages.size(), 1u);
  // The one message names the file that now exists in both places.
  EXPECT_TRUE(run.Messages[0].starts_with("Copied " + (other / "tree/sub/stuck.txt")));
}

TEST(Transfer, ACancelLeavesNoPartialFile) {
  TTempDir dir;
  // 3 MiB each (3 << 20 bytes).
  dir.File("src/1.bin", 3 << 20, kTime);
  dir.File("src/2.bin", 3 << 20, kTime);
  dir.Dir("dst");
  TFileOpsPlatform platform(dir / "data");
  TScanControl control;
  control.PauseStepMilliseconds = 1;
  // Cancel is asked for as the first copy starts, so that copy is abandoned. Nothing may remain in
  // dst, and both sources stay.
  platform.OnCopy = [&](const std::string&) { control.CancelRequested = true; };
  const TRun run = Transfer(
      platform,
      PlanTransfer(platform, TTransferKind::Copy, {dir / "src/1.bin", dir / "src/2.bin"}, dir / "dst"),
      &control);
  EXPECT_TRUE(run.Result.Cancelled);
  EXPECT_EQ(FolderNames(dir / "dst"), std::vector<std::string>{});
  EXPECT_EQ(FolderNames(dir / "src"), (std::vector<std::string>{"1.bin", "2.bin"}));
}

TEST(DeletedFilesLog, LinesWithTheirTimeAfterOneByteOrderMark) {
  TTempDir dir;
  // The settings folder is given with its trailing "/"; the log file name is added to it.
  TDeletedFilesLog log(TPlatform::Default(), dir.Path() + "/");
  log.LogDeletion("/a/b c.txt", false);
  log.LogDeletion("/a/\xC3\xBC", true);
  const std::string text = ReadFileBytes(dir / "Tarnfox_DeletedFiles.log");
  // The file starts with a UTF-8 byte order mark, written once before the first line.
  ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF")) << text;
  const std::string lines = text.substr(3);
  // "yyyy-mm-dd hh:nn:ss: " is 21 bytes.
  const size_t second = lines.find("\r\n") + 2;
  // Skipping the 21-byte time stamp leaves "deleting", the path and CRLF.
  EXPECT_EQ(lines.substr(21, second - 21), "deleting /a/b c.txt\r\n");
  // A deletion to the Trash adds " (to the Trash)" to its line.
  EXPECT_EQ(lines.substr(second + 21), "deleting /a/\xC3\xBC (to the Trash)\r\n");
  // Index 4 is the dash after the four-digit year.
  EXPECT_EQ(lines[4], '-');
  // The 19-character date and time are followed by ": ".
  EXPECT_EQ(lines.substr(19, 2), ": ");
}

}  // namespace
}  // namespace tarnfox
