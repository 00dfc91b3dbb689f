#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/model/ScanJob.h"
#include "core/model/SizeMode.h"
#include "core/model/TreeModelSink.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotLine.h"
#include "core/stats/FileStatistics.h"
#include "core/stats/Overview.h"
#include "support/Fixture.h"
#include "support/RunProgram.h"
#include "support/SnapshotFixture.h"

namespace tarnfox {
namespace {

using testing::ShellQuote;
using testing::TTempDir;

struct TTestCore {
  explicit TTestCore(const TTempDir& dir)
      : Core(TPlatform::Default(), UI, dir.Path() + "/settings/", dir.Path() + "/temp/") {
    TPlatform::Default().CreateDirectories(dir.Path() + "/settings");
    TPlatform::Default().CreateDirectories(dir.Path() + "/temp");
  }
  TRecordingUserInterface UI;
  TTarnfoxCore Core;
};

constexpr TSizeMode kApparentOnce{false, true}, kDiskOnce{true, true}, kApparentEvery{false, false},
    kDiskEvery{true, false};

// du's total over the files below `root`. du also counts the folders' own blocks, which the
// tree never held, so it is handed the files alone; it still counts an inode once across all
// of them unless told -l.
int64_t DuOfFiles(const std::string& root, const std::string& options) {
  const std::string command = "find " + ShellQuote(root) +
                              " -type f -print0 | du -c -B1 " + options +
                              " --files0-from=- | tail -n 1";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  long long total = -1;
  if (pipe) {
    EXPECT_EQ(std::fscanf(pipe, "%lld", &total), 1);
    ::pclose(pipe);
  }
  return total;
}

std::string DuOptions(const TSizeMode& mode) {
  std::string options = mode.DiskUsage ? "" : "--apparent-size";
  if (!mode.CountHardLinksOnce) options += " -l";
  return options;
}

// 64 MiB of which one byte in the middle is written: a few KiB on the disk.
void MakeSparseFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
  ASSERT_EQ(::pwrite(fd, "x", 1, 32 << 20), 1);
  ::close(fd);
}

void MakeSparseTree(TTempDir& dir) {
  dir.Dir("data/sub");
  MakeSparseFile(dir / "data/sub/sparse.img");
  dir.File("data/small.txt", 3);
}

// One file of 5000 bytes under three names in three folders, and a plain file beside them.
void MakeHardLinkTree(TTempDir& dir) {
  dir.File("data/a/one", 5000);
  dir.Dir("data/b");
  dir.Dir("data/c");
  ASSERT_EQ(::link((dir / "data/a/one").c_str(), (dir / "data/b/two").c_str()), 0);
  ASSERT_EQ(::link((dir / "data/a/one").c_str(), (dir / "data/c/three").c_str()), 0);
  dir.File("data/c/plain", 100);
}

// Every entry and record, sorted, with both sizes of each file and its hard-link mark.
std::vector<std::string> Describe(TTreeModel& tree) {
  std::lock_guard lock(tree.TreeLock);
  std::vector<std::string> out;
  for (int32_t i = 2; i < tree.TreeMapEntries.Count(); ++i) {
    const TDiskTreeMapEntry* e = tree.TreeMapEntries[i];
    if (!e) continue;
    std::string line = "E " + e->GetNodeFullPath() + " " + std::to_string(e->SizeTotal) + "/" +
                       std::to_string(e->SizeRoot());
    if (e->IsFileLike())
      line += " other " + std::to_string(OtherSize(tree.TreeMapEntries, e)) +
              (e->HardLinkRepeat ? " repeat" : "");
    out.push_back(line);
  }
  out.push_back("R " + std::to_string(tree.Root()->SizeTotal) + "/" +
                std::to_string(tree.Root()->SizeRoot()));
  for (int32_t i = 0; i < tree.DirectoryEntries.Count(); ++i) {
    const TDirectoryEntry* d = tree.DirectoryEntries[i];
    out.push_back("D " + d->CalcPath() + " " + std::to_string(d->RootSize) + "/" +
                  std::to_string(d->TotalSize) + " files " + std::to_string(d->TotalFiles));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void ScanIn(TTestCore& test, const std::string& source, const TSizeMode& mode) {
  test.Core.Tree.SizeMode = mode;
  const TScanJobResult result = RunScanJob(test.Core, source, {}, 5);
  ASSERT_TRUE(result.Started);
  ASSERT_EQ(result.LoadError, "");
}

// Both fixtures, each mode: the root's entry and record equal du's total, and a tree switched
// to a mode equals one scanned in it (the switch and the scan's own sums agree).
TEST(DiskUsageTest, RootTotalsEqualDuInEveryMode) {
  for (auto make : {MakeSparseTree, MakeHardLinkTree}) {
    TTempDir dir;
    make(dir);
    TTestCore switched(dir);
    ScanIn(switched, dir / "data", kApparentOnce);
    for (const TSizeMode& mode : {kDiskOnce, kApparentEvery, kDiskEvery, kApparentOnce}) {
      SCOPED_TRACE(DuOptions(mode) + " " + dir.Path());
      {
        std::lock_guard lock(switched.Core.Tree.TreeLock);
        ApplySizeMode(switched.Core.Tree, mode);
      }
      const int64_t du = DuOfFiles(dir / "data", DuOptions(mode));
      EXPECT_EQ(switched.Core.Tree.Root()->SizeTotal, du);
      EXPECT_EQ(switched.Core.Tree.DirectoryEntries[0]->TotalSize, du);
      const TSizeTotals totals = CountedFileTotals(switched.Core.Tree);
      EXPECT_EQ(mode.DiskUsage ? totals.DiskUsage : totals.Apparent, du);

      TTestCore scanned(dir);
      ScanIn(scanned, dir / "data", mode);
      EXPECT_EQ(Describe(switched.Core.Tree), Describe(scanned.Core.Tree));
    }
  }
}

TEST(DiskUsageTest, SparseFileShowsItsBlocksInDiskUsageMode) {
  TTempDir dir;
  MakeSparseTree(dir);
  struct stat st{};
  ASSERT_EQ(::stat((dir / "data/sub/sparse.img").c_str(), &st), 0);
  if (st.st_blocks * 512 >= st.st_size) GTEST_SKIP() << "the file system keeps no sparse files";
  TTestCore test(dir);
  ScanIn(test, dir / "data", kDiskOnce);
  std::lock_guard lock(test.Core.Tree.TreeLock);
  const TDiskTreeMapEntry* sub = nullptr;
  for (const TDiskTreeMapEntry* child : test.Core.Tree.Root()->ChildrenEntries)
    if (!child->IsFileLike()) sub = child;
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->ChildrenEntries.Count(), 1);
  const TDiskTreeMapEntry* sparse = sub->ChildrenEntries[0];
  EXPECT_EQ(sparse->SizeTotal, st.st_blocks * 512);
  EXPECT_EQ(ApparentSize(test.Core.Tree, sparse), 64 << 20);
  EXPECT_EQ(sub->SizeTotal, st.st_blocks * 512);
}

// The first name in scan order (a/, then b/, then c/) counts; the others show their size and
// the mark, and count again when every name is to count.
TEST(DiskUsageTest, HardLinksCountAtTheirFirstNameOnly) {
  TTempDir dir;
  MakeHardLinkTree(dir);
  TTestCore test(dir);
  ScanIn(test, dir / "data", kApparentOnce);
  TTreeModel& tree = test.Core.Tree;
  std::lock_guard lock(tree.TreeLock);
  std::vector<std::string> counted, marked;
  for (int32_t i = 2; i < tree.TreeMapEntries.Count(); ++i) {
    const TDiskTreeMapEntry* e = tree.TreeMapEntries[i];
    if (!e->IsFileLike() || std::string(e->Name()) == "plain") continue;
    EXPECT_EQ(e->SizeTotal, 5000) << e->Name();
    (e->HardLinkRepeat ? marked : counted).push_back(e->Name());
    EXPECT_EQ(FileCellText(TFileColumn::Size, e, '/', tree.SizeMode),
              e->HardLinkRepeat ? "5,000 (hard link)" : "5,000");
    EXPECT_EQ(FileCellText(TFileColumn::Size, e, '/', kApparentEvery), "5,000");
  }
  EXPECT_EQ(counted, std::vector<std::string>{"one"});
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<std::string>{"three", "two"}));
  EXPECT_EQ(tree.Root()->SizeTotal, 5100);
  for (const TDiskTreeMapEntry* folder : tree.Root()->ChildrenEntries)
    EXPECT_EQ(folder->SizeTotal, std::string(folder->Name()) == "a"   ? 5000
                                 : std::string(folder->Name()) == "b" ? 0
                                                                    : 100)
        << folder->Name();
}

std::vector<std::string> SnapshotBody(const std::string& file) {
  TRecordingUserInterface ui;
  TSnapshotText lines;
  EXPECT_TRUE(LoadExtendedVolume(TPlatform::Default(), ui, &lines, file).ok());
  return lines.Lines();
}

// A snapshot keeps apparent sizes where readers look for them and records blocks and link
// keys after them; loading it gives the scan's tree in every mode.
TEST(DiskUsageTest, SnapshotRecordsDiskUsageAndLoadsToTheScansTree) {
  TTempDir dir;
  MakeSparseTree(dir);
  MakeHardLinkTree(dir);
  TTestCore scan(dir);
  ScanIn(scan, dir / "data", kDiskOnce);
  const std::string snapshot = scan.Core.CurrentSnapshotFile;

  const std::string header = ExtendedVolume_ReadHeader(TPlatform::Default(), scan.UI, snapshot);
  EXPECT_EQ(HeaderValue(header, "size"), std::to_string((64 << 20) + 3 + 3 * 5000 + 100));
  EXPECT_EQ(HeaderValue(header, "files_count"), "6");
  struct stat linked{};
  ASSERT_EQ(::stat((dir / "data/a/one").c_str(), &linked), 0);
  const std::string key = std::to_string(linked.st_dev) + ":" + std::to_string(linked.st_ino);
  int fileLines = 0;
  for (const std::string& line : SnapshotBody(snapshot)) {
    if (line.empty() || line[0] == '|') continue;
    ++fileLines;
    TSnapshotFileLine parsed;
    std::string error;
    ASSERT_TRUE(ParseSnapshotFileLine(line, &parsed, &error)) << line;
    const std::string name(parsed.Name);
    struct stat st{};
    const std::string path = name == "small.txt"    ? dir / "data/small.txt"
                             : name == "sparse.img" ? dir / "data/sub/sparse.img"
                             : name == "plain"      ? dir / "data/c/plain"
                                                    : dir / "data/a/one";
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(parsed.Size, st.st_size) << line;
    EXPECT_EQ(parsed.Blocks, st.st_blocks) << line;
    EXPECT_EQ(parsed.HasLinkKey, st.st_nlink > 1) << line;
    if (parsed.HasLinkKey) {
      EXPECT_TRUE(line.ends_with("|" + key)) << line;
    }
  }
  EXPECT_EQ(fileLines, 6);

  for (const TSizeMode& mode : {kApparentOnce, kDiskOnce, kApparentEvery, kDiskEvery}) {
    SCOPED_TRACE(DuOptions(mode));
    {
      std::lock_guard lock(scan.Core.Tree.TreeLock);
      ApplySizeMode(scan.Core.Tree, mode);
    }
    TTestCore load(dir);
    ScanIn(load, snapshot, mode);
    EXPECT_TRUE(load.Core.Tree.DiskUsageKnown);
    EXPECT_EQ(Describe(load.Core.Tree), Describe(scan.Core.Tree));
  }
}

// A snapshot written before disk usage was recorded: written here by hand, as such files are.
// It loads to the tree it always gave, with the apparent size as each file's disk usage, and
// the overview says the disk usage is not known.
TEST(DiskUsageTest, OlderSnapshotLoadsAsBeforeAndSaysDiskUsageIsNotKnown) {
  TTempDir dir;
  const std::string times = "|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32";
  const std::string file = dir / "older.snapshot";
  testing::WriteSnapshotFile(file, {"|files.v2|", "|/r/", "a.txt|1000" + times,
                                    "|/r/sub/" + times, "b.bin|24" + times, "c.bin|0" + times});
  const std::vector<std::string> expected = {
      "D /r 1000/1024 files 3",
      "D /r/[files] 1000/1000 files 1",
      "D /r/sub 24/24 files 2",
      "D /r/sub/[files] 24/24 files 2",
      "E /r/a.txt 1000/1000 other 1000",
      "E /r/sub 24/24",
      "E /r/sub/b.bin 24/24 other 24",
      "E /r/sub/c.bin 0/0 other 0",
      "R 1024/1000",
  };
  for (const TSizeMode& mode : {kApparentOnce, kDiskOnce}) {
    TTestCore load(dir);
    ScanIn(load, file, mode);
    EXPECT_FALSE(load.Core.Tree.DiskUsageKnown);
    EXPECT_EQ(Describe(load.Core.Tree), expected);
    std::lock_guard lock(load.Core.Tree.TreeLock);
    const std::vector<TOverviewRow> rows =
        BuildOverviewRows(TPlatform::Default(), load.Core.Tree, file, 45678.5);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[6].Value, "1,024");
    EXPECT_EQ(rows[7].Value, kDiskUsageNotKnown);
  }
}

TEST(DiskUsageTest, FileLineFieldsAfterTheAttributes) {
  const std::string head = "n|10|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32";
  const struct {
    std::string Tail;
    int64_t Blocks;
    bool HasKey;
    uint64_t Device, Inode;
  } cases[] = {
      {"", -1, false, 0, 0},
      {"|8", 8, false, 0, 0},
      {"| 8 |2049:77", 8, true, 2049, 77},
      {"||2049:77", -1, true, 2049, 77},  // blocks not known, still a link
      {"|x8|2049", -1, false, 0, 0},       // unreadable optional fields count as absent
      {"|-1|:5", -1, false, 0, 0},
      {"|36028797018963968", -1, false, 0, 0},  // bytes beyond 64 bits
      {"|8|2049:77|more", 8, true, 2049, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tail);
    TSnapshotFileLine parsed;
    std::string error;
    ASSERT_TRUE(ParseSnapshotFileLine(head + c.Tail, &parsed, &error));
    EXPECT_EQ(parsed.Size, 10);
    EXPECT_EQ(parsed.Blocks, c.Blocks);
    EXPECT_EQ(parsed.HasLinkKey, c.HasKey);
    EXPECT_EQ(parsed.Device, c.Device);
    EXPECT_EQ(parsed.Inode, c.Inode);
  }
}

// Built through the sink from a made-up feed: sizes far apart (a sparse file of terabytes), and
// a folder moved below a folder made after it, as the change monitor can do.
TEST(DiskUsageTest, SwitchingKeepsWideDifferencesAndSumsWhateverTheRegistryOrder) {
  TTreeModel tree;
  tree.ResetEntries();
  {
    TTreeModelSink sink(tree, TTreeModelSink::TTotals::OnClose);
    TTreeFeed feed(sink);
    TSinkFolder folder;
    folder.Name = "/r";
    feed.OpenFolder(folder);
    folder.Name = "old";
    feed.OpenFolder(folder);
    TSinkFile file;
    file.Name = "huge";
    file.Size = int64_t{3} << 40;
    file.Blocks = 8;
    feed.AddFile(file);
    feed.CloseFolder();
    folder.Name = "new";
    feed.OpenFolder(folder);
    file.Name = "small";
    file.Size = 1;
    file.Blocks = 1;
    feed.AddFile(file);
    feed.CloseFolder();
    feed.CloseFolder();
  }
  std::lock_guard lock(tree.TreeLock);
  TDiskTreeMapEntry* root = tree.Root();
  TDiskTreeMapEntry* older = root->ChildrenEntries[0];
  TDiskTreeMapEntry* newer = root->ChildrenEntries[1];
  const TDiskTreeMapEntry* huge = older->ChildrenEntries[0];
  EXPECT_EQ(huge->OtherSizeDelta, kWideSizeDelta);
  EXPECT_EQ(tree.TreeMapEntries.WideSizeDeltas.size(), 1u);
  root->ChildrenEntries.Remove(older);
  newer->ChildrenEntries.Add(older);
  older->ParentNodeIdx = newer;

  ApplySizeMode(tree, kDiskOnce);
  EXPECT_EQ(huge->SizeTotal, 8 * 512);
  EXPECT_EQ(OtherSize(tree.TreeMapEntries, huge), int64_t{3} << 40);
  EXPECT_EQ(newer->SizeTotal, 8 * 512 + 512);
  EXPECT_EQ(newer->SizeRoot(), 512);
  EXPECT_EQ(root->SizeTotal, 8 * 512 + 512);
  ApplySizeMode(tree, kApparentOnce);
  EXPECT_EQ(root->SizeTotal, (int64_t{3} << 40) + 1);
  EXPECT_EQ(OtherSize(tree.TreeMapEntries, huge), 8 * 512);
  EXPECT_EQ(tree.DirectoryEntries[0]->TotalSize, (int64_t{3} << 40) + 1);
}

}  // namespace
}  // namespace tarnfox
