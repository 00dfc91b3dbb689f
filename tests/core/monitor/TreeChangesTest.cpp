#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "core/model/DiskScanner.h"
#include "core/model/SizeMode.h"
#include "core/monitor/TreeChanges.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

namespace fs = std::filesystem;
using testing::TTempDir;
using Clock = std::chrono::steady_clock;

void ScanInto(TTreeModel& tree, const std::string& root) {
  TScanControl control;
  TSnapshotBodyWriter writer(TPlatform::Default(), "/tmp");
  tree.ResetEntries();
  tree.ResetDirectories();
  TDiskScanner scanner(TPlatform::Default(), tree, control, writer);
  scanner.DiskTreeMap_SearchDisk(root);
}

// Every entry below the root as "path kind total own date", sorted: two trees of the same
// folder print the same text whatever the order of their children.
std::string Dump(TTreeModel& tree) {
  std::lock_guard lock(tree.TreeLock);
  std::vector<std::string> lines;
  std::vector<std::pair<const TDiskTreeMapEntry*, std::string>> pending{{tree.Root(), ""}};
  while (!pending.empty()) {
    auto [entry, path] = pending.back();
    pending.pop_back();
    lines.push_back(path + (entry->IsFileLike() ? " file " : " folder ") +
                    std::to_string(entry->SizeTotal) + " " + std::to_string(entry->SizeRoot()) +
                    " " + std::to_string(entry->DateM()) + " type" +
                    std::to_string(static_cast<int>(entry->EntryType)));
    for (const TDiskTreeMapEntry* child : entry->ChildrenEntries)
      pending.push_back({child, path + "/" + child->Name()});
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string FreshScan(const std::string& root) {
  TTreeModel tree;
  ScanInto(tree, root);
  return Dump(tree);
}

// A scanned tree whose monitor's batches the test applies on its own thread, as the window
// does on its event loop.
class TMonitoredTree {
 public:
  explicit TMonitoredTree(const std::string& root, TPlatform& platform = TPlatform::Default())
      : Root(root), Changes(platform, Tree) {
    ScanInto(Tree, root);
    Monitor = std::make_unique<TChangeMonitor>(platform, root, [this](TChangeBatch&& batch) {
      std::lock_guard lock(Mutex);
      ++Delivered;
      Batches.push_back(std::move(batch));
      Arrived.notify_all();
    });
    Monitor->WaitUntilWatching();
  }
  // The watcher's thread delivers into the members below it: it goes first.
  ~TMonitoredTree() { Monitor.reset(); }

  // Applies batches until the tree equals a fresh scan and no batch came for a while, or
  // until the time is up. The tree's text at the end.
  std::string Settle(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = Clock::now() + limit;
    auto quietSince = Clock::now();
    while (Clock::now() < deadline) {
      if (ApplyWaiting(std::chrono::milliseconds(20))) quietSince = Clock::now();
      if (Clock::now() - quietSince > std::chrono::milliseconds(300) &&
          Dump(Tree) == FreshScan(Root))
        break;
    }
    return Dump(Tree);
  }

  bool ApplyWaiting(std::chrono::milliseconds wait) {
    std::deque<TChangeBatch> taken;
    {
      std::unique_lock lock(Mutex);
      Arrived.wait_for(lock, wait, [this] { return !Batches.empty(); });
      taken.swap(Batches);
    }
    for (TChangeBatch& batch : taken) {
      Changes.Apply(batch);
      Messages.insert(Messages.end(), batch.Messages.begin(), batch.Messages.end());
    }
    return !taken.empty();
  }

  std::string Root;
  TTreeModel Tree;
  TTreeChanges Changes;
  std::unique_ptr<TChangeMonitor> Monitor;
  std::vector<std::string> Messages;
  std::atomic<int> Delivered{0};  // batches handed over so far

 private:
  std::mutex Mutex;
  std::condition_variable Arrived;
  std::deque<TChangeBatch> Batches;
};

void Append(const std::string& path, int64_t bytes) {
  FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::string block(static_cast<size_t>(bytes), 'y');
  std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
}

struct TChangeCase {
  const char* Name;
  // Before the scan: `dir` is the scanned folder, `outside` a folder beside it.
  std::function<void(TTempDir& dir, TTempDir& outside)> Before;
  std::function<void(TTempDir& dir, TTempDir& outside)> Change;
};

void PrintTo(const TChangeCase& c, std::ostream* os) { *os << c.Name; }

void StandardTree(TTempDir& dir, TTempDir&) {
  dir.File("top.bin", 1000, 1400000000);
  dir.File("a/one.bin", 2000, 1400000000);
  dir.File("a/deep/two.bin", 3000, 1400000000);
  dir.File("b/three.bin", 4000, 1400000000);
  dir.Dir("empty");
}

const TChangeCase kChangeCases[] = {
    {"CreateFile", StandardTree, [](TTempDir& d, TTempDir&) { d.File("a/new.bin", 1 << 20); }},
    {"GrowFile", StandardTree, [](TTempDir& d, TTempDir&) { Append(d / "a/deep/two.bin", 5000); }},
    {"ShrinkPastFourGigabytes",
     [](TTempDir& d, TTempDir& o) {
       StandardTree(d, o);
       ASSERT_EQ(::truncate(d.File("big.bin").c_str(), int64_t{5} << 30), 0);
     },
     [](TTempDir& d, TTempDir&) { ASSERT_EQ(::truncate((d / "big.bin").c_str(), 10), 0); }},
    {"GrowPastFourGigabytes", StandardTree,
     [](TTempDir& d, TTempDir&) {
       ASSERT_EQ(::truncate((d / "b/three.bin").c_str(), (int64_t{6} << 30) + 7), 0);
     }},
    {"DeleteFile", StandardTree, [](TTempDir& d, TTempDir&) { fs::remove(d / "b/three.bin"); }},
    {"DeleteFolder", StandardTree, [](TTempDir& d, TTempDir&) { fs::remove_all(d / "a"); }},
    {"RenameFileInFolder", StandardTree,
     [](TTempDir& d, TTempDir&) { fs::rename(d / "a/one.bin", d / "a/uno.bin"); }},
    {"RenameFolderThenWriteInIt", StandardTree,
     [](TTempDir& d, TTempDir&) {
       fs::rename(d / "a", d / "c");
       d.File("c/deep/after.bin", 77);
     }},
    {"MoveFileBetweenFolders", StandardTree,
     [](TTempDir& d, TTempDir&) { fs::rename(d / "a/one.bin", d / "b/one.bin"); }},
    {"MoveFolderBetweenFolders", StandardTree,
     [](TTempDir& d, TTempDir&) {
       fs::rename(d / "a/deep", d / "b/deep");
       d.File("b/deep/later.bin", 5);
     }},
    {"MoveOverExistingFile", StandardTree,
     [](TTempDir& d, TTempDir&) { fs::rename(d / "top.bin", d / "b/three.bin"); }},
    {"FolderOutOfTree", StandardTree,
     [](TTempDir& d, TTempDir& o) {
       fs::rename(d / "a", o / "a");
       // Changes out there are none of the tree's business.
       o.File("a/deep/elsewhere.bin", 99);
     }},
    {"FolderIntoTree",
     [](TTempDir& d, TTempDir& o) {
       StandardTree(d, o);
       o.File("in/x.bin", 300);
       o.File("in/sub/y.bin", 400);
     },
     [](TTempDir& d, TTempDir& o) {
       fs::rename(o / "in", d / "b/in");
       d.File("b/in/sub/z.bin", 500);
     }},
    {"FolderReplacedByAnother",
     [](TTempDir& d, TTempDir& o) {
       StandardTree(d, o);
       o.File("a/other.bin", 600);
     },
     [](TTempDir& d, TTempDir& o) {
       fs::remove_all(d / "a");
       fs::rename(o / "a", d / "a");
     }},
    {"FileIntoTreeAndOut",
     [](TTempDir& d, TTempDir& o) {
       StandardTree(d, o);
       o.File("x.bin", 300);
     },
     [](TTempDir& d, TTempDir& o) {
       fs::rename(o / "x.bin", d / "x.bin");
       fs::rename(d / "top.bin", o / "top.bin");
     }},
    {"FileInNewSubfolders", StandardTree,
     [](TTempDir& d, TTempDir&) { d.File("new/sub/deeper/f.bin", 1234); }},
    {"FileBecomesFolder", StandardTree,
     [](TTempDir& d, TTempDir&) {
       fs::remove(d / "top.bin");
       d.File("top.bin/inner.bin", 10);
     }},
    {"LinkToFolderIsLeftOut", StandardTree,
     [](TTempDir& d, TTempDir&) {
       d.Symlink("link", d / "a");
       d.File("a/seen.bin", 3);
     }},
    {"Burst", StandardTree,
     [](TTempDir& d, TTempDir&) {
       for (int folder = 0; folder < 30; ++folder)
         for (int file = 0; file < 100; ++file)
           d.File("burst/f" + std::to_string(folder) + "/" + std::to_string(file), 1024);
       for (int file = 0; file < 50; ++file) fs::remove(d / ("burst/f7/" + std::to_string(file)));
       fs::rename(d / "burst/f3", d / "a/f3");
     }},
};

class TreeChangesTest : public ::testing::TestWithParam<TChangeCase> {};

// The test that matters: after the change, the tree holds what a fresh scan holds.
TEST_P(TreeChangesTest, TreeEqualsFreshScanAfterChange) {
  TTempDir dir, outside;
  GetParam().Before(dir, outside);
  TMonitoredTree monitored(dir.Path());
  ASSERT_EQ(Dump(monitored.Tree), FreshScan(dir.Path()));
  GetParam().Change(dir, outside);
  EXPECT_EQ(monitored.Settle(), FreshScan(dir.Path()));
  EXPECT_TRUE(monitored.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, TreeChangesTest, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A queue that can lose records as a full kernel queue does, refuses watches past a count, and
// can be kept busy: never empty, as under a flood of changes.
class TLossyQueue final : public TChangeQueue {
 public:
  TLossyQueue(std::unique_ptr<TChangeQueue> real, std::atomic<bool>& losing,
              std::atomic<bool>& busy, int maxWatches)
      : Real(std::move(real)), Losing(losing), Busy(busy), MaxWatches(maxWatches) {}
  TStatus AddWatch(const std::string& folder, int32_t* watch) override {
    if (Added >= MaxWatches) return TStatus::FromErrno(ENOSPC, "watch", folder);
    ++Added;
    TStatus status = Real->AddWatch(folder, watch);
    if (RootWatch < 0) RootWatch = *watch;
    return status;
  }
  void RemoveWatch(int32_t watch) override { Real->RemoveWatch(watch); }
  TStatus Read(int timeout, std::vector<TChangeRecord>* records) override {
    if (Busy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      records->push_back(TChangeRecord{RootWatch, chModified, 0, "top.bin"});
      return TStatus::Ok();
    }
    TStatus status = Real->Read(timeout, records);
    if (Losing) {
      if (!records->empty()) Lost = true;
      records->clear();
    } else if (Lost) {
      Lost = false;
      records->insert(records->begin(), TChangeRecord{-1, chOverflow, 0, ""});
    }
    return status;
  }
  void Wake() override { Real->Wake(); }

 private:
  std::unique_ptr<TChangeQueue> Real;
  std::atomic<bool>& Losing;
  std::atomic<bool>& Busy;
  int MaxWatches;
  int32_t RootWatch = -1;
  int Added = 0;
  bool Lost = false;
};

class TLossyPlatform : public TPlatformWrapper {
 public:
  explicit TLossyPlatform(int maxWatches = 1 << 30)
      : TPlatformWrapper(TPlatform::Default()), MaxWatches(maxWatches) {}
  TStatus OpenChangeQueue(std::unique_ptr<TChangeQueue>* queue) override {
    std::unique_ptr<TChangeQueue> real;
    TStatus status = Target.OpenChangeQueue(&real);
    if (status.ok())
      *queue = std::make_unique<TLossyQueue>(std::move(real), Losing, Busy, MaxWatches);
    return status;
  }
  std::atomic<bool> Losing{false};
  std::atomic<bool> Busy{false};
  int MaxWatches;
};

TEST(TreeChangesLostChanges, OverflowRereadsTheTreeAndSaysSo) {
  TTempDir dir, outside;
  StandardTree(dir, outside);
  TLossyPlatform platform;
  TMonitoredTree monitored(dir.Path(), platform);
  platform.Losing = true;
  dir.File("lost/a.bin", 10);
  fs::remove_all(dir / "b");
  Append(dir / "a/one.bin", 100);
  // One more change after the loss brings the overflow record.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  platform.Losing = false;
  dir.File("after.bin", 1);
  EXPECT_EQ(monitored.Settle(), FreshScan(dir.Path()));
  ASSERT_EQ(monitored.Messages.size(), 1u);
  EXPECT_NE(monitored.Messages[0].find("read again"), std::string::npos);
  // Folders made while records were lost are watched after the reread.
  dir.File("lost/b.bin", 20);
  EXPECT_EQ(monitored.Settle(), FreshScan(dir.Path()));
}

// A flood must not hold every change back until it ends.
TEST(TreeChangesBatches, AQueueThatIsNeverEmptyIsHandedOverInBatchesMeanwhile) {
  TTempDir dir, outside;
  StandardTree(dir, outside);
  TLossyPlatform platform;
  TMonitoredTree monitored(dir.Path(), platform);
  platform.Busy = true;
  dir.File("wake.bin");  // ends the wait that began before
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_GE(monitored.Delivered, 600 / TChangeMonitor::kMaxBatchMilliseconds - 2);
  platform.Busy = false;
}

TEST(TreeChangesLostChanges, WatchLimitRereadsTheUnwatchedFolderAndSaysHowToRaiseIt) {
  TTempDir dir, outside;
  StandardTree(dir, outside);  // five folders with the root
  TLossyPlatform platform(5);
  TMonitoredTree monitored(dir.Path(), platform);
  EXPECT_EQ(monitored.Monitor->WatchCount(), 5);
  // Moved in whole, so that nothing happens in it after it was read.
  outside.File("new/inside.bin", 10);
  fs::rename(outside / "new", dir / "new");
  EXPECT_EQ(monitored.Settle(), FreshScan(dir.Path()));
  ASSERT_EQ(monitored.Messages.size(), 1u);
  EXPECT_NE(monitored.Messages[0].find("5 folders are watched"), std::string::npos);
  EXPECT_NE(monitored.Messages[0].find("fs.inotify.max_user_watches"), std::string::npos);
}

// The file operations change folders while no monitor runs, and resync the folders they
// touched.
TEST(TreeChangesSync, SyncExistingFolderBringsOneFolderInLine) {
  TTempDir dir, outside;
  StandardTree(dir, outside);
  TTreeModel tree;
  ScanInto(tree, dir.Path());
  TTreeChanges changes(TPlatform::Default(), tree);
  std::vector<std::string> removed;
  changes.BeforeRemove = [&](TDiskTreeMapEntry* e) { removed.push_back(e->Name()); };

  dir.File("a/copied/x.bin", 30);  // a folder copied in: read whole
  fs::remove(dir / "a/one.bin");
  dir.File("a/added.bin", 40);
  fs::remove_all(dir / "a/deep");
  EXPECT_TRUE(changes.SyncExistingFolder(dir / "a"));
  EXPECT_EQ(Dump(tree), FreshScan(dir.Path()));
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"deep", "one.bin"}));

  // A subfolder not named is not read again; naming it is enough.
  dir.File("b/more.bin", 5);
  EXPECT_FALSE(changes.SyncExistingFolder(dir.Path()));
  EXPECT_TRUE(changes.SyncExistingFolder(dir / "b/"));
  EXPECT_EQ(Dump(tree), FreshScan(dir.Path()));

  // A folder that is gone leaves the tree; paths outside it are ignored.
  fs::remove_all(dir / "b");
  EXPECT_TRUE(changes.SyncExistingFolder(dir / "b"));
  EXPECT_FALSE(changes.SyncExistingFolder(outside.Path()));
  EXPECT_EQ(Dump(tree), FreshScan(dir.Path()));
}

// In disk usage mode the files the monitor adds or resizes show their blocks, as a fresh scan
// in that mode does: a sparse file arrives, another file grows.
TEST(TreeChangesDiskUsage, AddedAndResizedFilesShowTheirBlocks) {
  TTempDir dir;
  dir.File("a/grows.bin", 10);
  TMonitoredTree monitored(dir.Path());
  constexpr TSizeMode kDiskUsage{true, true};
  {
    std::lock_guard lock(monitored.Tree.TreeLock);
    ApplySizeMode(monitored.Tree, kDiskUsage);
  }
  const auto freshScan = [&] {
    TTreeModel tree;
    tree.SizeMode = kDiskUsage;
    ScanInto(tree, dir.Path());
    return Dump(tree);
  };
  ASSERT_EQ(Dump(monitored.Tree), freshScan());

  const int fd = ::open((dir / "a/sparse.img").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
  ASSERT_EQ(::pwrite(fd, "x", 1, 32 << 20), 1);
  ::close(fd);
  Append(dir / "a/grows.bin", 9000);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Dump(monitored.Tree) != freshScan() && Clock::now() < deadline)
    monitored.ApplyWaiting(std::chrono::milliseconds(20));
  EXPECT_EQ(Dump(monitored.Tree), freshScan());
}

TEST(TreeChangesSync, StoppingTheMonitorStopsReporting) {
  TTempDir dir, outside;
  StandardTree(dir, outside);
  TMonitoredTree monitored(dir.Path());
  const std::string before = Dump(monitored.Tree);
  monitored.Monitor.reset();
  dir.File("unseen.bin", 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(monitored.ApplyWaiting(std::chrono::milliseconds(0)));
  EXPECT_EQ(Dump(monitored.Tree), before);
}

}  // namespace
}  // namespace tarnfox
