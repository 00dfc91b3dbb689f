#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/model/DiskScanner.h"
#include "core/snapshot/SnapshotText.h"
#include "core/support/DateTime.h"
#include "core/support/UserInterface.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

constexpr int64_t kTime = 1400000000;  // 2014-05-13, a fixed last-write time

// Makes one folder unreadable: by default as a folder without permission is for a normal
// user (tests run as root, where permissions hide nothing), else with another error, when it
// is opened or when it is listed.
class TUnreadableFolderPlatform : public TPlatformWrapper {
 public:
  enum TStep { kOpen, kList };
  TUnreadableFolderPlatform(std::string folder, int error = EACCES, TStep step = kOpen)
      : TPlatformWrapper(TPlatform::Default()), Folder(std::move(folder)), Error(error), Step(step) {}
  TStatus OpenFolder(const TOpenFolder* parent, std::string_view name, std::string fullPath,
                     std::unique_ptr<TOpenFolder>* folder) override {
    if (Step == kOpen && IsTheFolder(fullPath)) {
      folder->reset();
      return TStatus::FromErrno(Error, "open folder", fullPath);
    }
    return TPlatformWrapper::OpenFolder(parent, name, std::move(fullPath), folder);
  }
  TStatus ListOpenFolder(TOpenFolder& folder, const TListingCallback& onItem) override {
    if (Step == kList && IsTheFolder(folder.FullPath()))
      return TStatus::FromErrno(Error, "list folder", folder.FullPath());
    return TPlatformWrapper::ListOpenFolder(folder, onItem);
  }

 private:
  bool IsTheFolder(const std::string& path) const { return path == Folder || path == Folder + "/"; }
  std::string Folder;
  int Error;
  TStep Step;
};

struct TScanResult {
  TDirectoryStats Totals;
  int32_t UnreadableFolders = 0;
  std::vector<std::string> Lines;
};

TScanResult Scan(TPlatform& platform, TTreeModel& tree, const std::string& root) {
  TScanControl control;
  TSnapshotBodyWriter writer(platform, "/tmp");
  tree.ResetEntries();
  tree.ResetDirectories();
  TDiskScanner scanner(platform, tree, control, writer);
  TScanResult result;
  result.Totals = scanner.DiskTreeMap_SearchDisk(root);
  result.UnreadableFolders = scanner.UnreadableFolders;
  std::string text;
  EXPECT_TRUE(writer.ReadAllText(&text).ok());
  TSnapshotText lines;
  lines.Assign(text);
  result.Lines = lines.Lines();
  return result;
}

// The paths of the folder lines, in order ("|PATH/" of "|PATH/|dates|...").
std::vector<std::string> FolderLinePaths(const std::vector<std::string>& lines) {
  std::vector<std::string> paths;
  for (const std::string& line : lines)
    if (line.starts_with("|")) paths.push_back(line.substr(0, line.find('|', 1)));
  return paths;
}

// Makes the folders `names` one inside the other below `root`, each through its parent's
// descriptor, since a path longer than PATH_MAX cannot be made by its full path. Each holds a
// file "f" of 1 byte and, after its subfolder in name order, a folder "side" with a file "g"
// of 2 bytes, which the walker lists on its way back up.
void MakeChain(const std::string& root, const std::vector<std::string>& names) {
  const auto makeFile = [](int folder, const char* name, ssize_t size) {
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::write(fd, "xx", static_cast<size_t>(size)), size);
    ::close(fd);
  };
  const auto makeFolder = [](int parent, const char* name) {
    EXPECT_EQ(::mkdirat(parent, name, 0755), 0) << std::strerror(errno);
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& name : names) {
    const int child = makeFolder(folder, name.c_str());
    ::close(folder);
    ASSERT_GE(child, 0) << std::strerror(errno);
    folder = child;
    makeFile(folder, "f", 1);
    const int side = makeFolder(folder, "side");
    ASSERT_GE(side, 0) << std::strerror(errno);
    makeFile(side, "g", 2);
    ::close(side);
  }
  ::close(folder);
}

// Lowers the soft limit of open descriptors for one test to those open now and `room` more.
class TDescriptorLimit {
 public:
  explicit TDescriptorLimit(rlim_t room) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &Saved), 0);
    rlimit lowered = Saved;
    lowered.rlim_cur = static_cast<rlim_t>(HighestOpenDescriptor()) + 1 + room;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &Saved); }

 private:
  static int HighestOpenDescriptor() {
    int highest = 2;
    DIR* fds = ::opendir("/proc/self/fd");
    while (const dirent* entry = fds ? ::readdir(fds) : nullptr)
      if (entry->d_name[0] != '.') highest = std::max(highest, std::atoi(entry->d_name));
    if (fds) ::closedir(fds);
    return highest;
  }
  rlimit Saved{};
};

const TDiskTreeMapEntry* Child(const TDiskTreeMapEntry* e, const std::string& name) {
  for (const TDiskTreeMapEntry* c : e->ChildrenEntries)
    if (name == c->Name()) return c;
  return nullptr;
}

TEST(ScannerTest, FixtureTreeEntryByEntry) {
  TTempDir dir;
  dir.File("x", 3, kTime);
  dir.File("y", 5, kTime);
  dir.Dir("empty");
  dir.File("b/in b", 7, kTime);
  dir.File("A/deep/n\xC3\xBC x.txt", 11, kTime);
  dir.File("A/new\nline|pipe", 2, kTime);
  dir.Symlink("link-to-file", "x");
  dir.Symlink("link-to-folder", "b");
  dir.Symlink("dangling", "nowhere");

  TTreeModel tree;
  const TScanResult r = Scan(TPlatform::Default(), tree, dir.Path());

  // Totals: folders below the root (A, A/deep, b, empty), every file including the links.
  EXPECT_EQ(r.Totals.DirectoriesCount, 4);
  EXPECT_EQ(r.Totals.FilesCount, 7);
  const int64_t linkSizes = 1 + 7;  // a link counts its own size: the length of its target
  EXPECT_EQ(r.Totals.Size, 3 + 5 + 7 + 11 + 2 + linkSizes);

  // Entries: the root named after the path, subfolders in name order, sizes up to the root.
  const TDiskTreeMapEntry* root = tree.Root();
  EXPECT_EQ(root->Name(), dir.Path());
  EXPECT_EQ(root->SizeTotal, r.Totals.Size);
  EXPECT_EQ(root->SizeRoot(), 3 + 5 + linkSizes);
  EXPECT_EQ(Child(root, "link-to-folder"), nullptr);
  ASSERT_NE(Child(root, "link-to-file"), nullptr);
  EXPECT_EQ(Child(root, "link-to-file")->SizeTotal, 1);
  const TDiskTreeMapEntry* a = Child(root, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->EntryType, EntryType_Directory);
  EXPECT_EQ(a->SizeTotal, 13);
  EXPECT_EQ(a->SizeRoot(), 2);
  const TDiskTreeMapEntry* odd = Child(a, "new\nline|pipe");
  ASSERT_NE(odd, nullptr);
  TDateTime expected = FileTimeToDateTime(TFileTime{kTime, 0});
  EXPECT_DOUBLE_EQ(odd->DateM(), expected);
  TRecordingUserInterface ui;
  EXPECT_EQ(tree.GetNodeFullPath(Child(Child(a, "deep"), "n\xC3\xBC x.txt"), ui),
            dir.Path() + "/A/deep/n\xC3\xBC x.txt");

  // Folder records in creation order, each folder followed by its pseudo-entries as it ends.
  std::vector<std::string> records;
  for (int32_t i = 0; i < tree.DirectoryEntries.Count(); ++i) {
    const TDirectoryEntry* d = tree.DirectoryEntries[i];
    EXPECT_EQ(d->Idx(), i + 1);
    records.push_back(std::string(d->FolderName()) + " L" + std::to_string(d->Level()) + " files " +
                      std::to_string(d->RootFiles) + "/" + std::to_string(d->TotalFiles) +
                      " dirs " + std::to_string(d->RootDirs) + "/" + std::to_string(d->TotalDirs) +
                      " bytes " + std::to_string(d->RootSize) + "/" + std::to_string(d->TotalSize));
  }
  const std::string rootName = dir.Path();
  EXPECT_EQ(records, (std::vector<std::string>{
                         rootName + " L0 files 4/7 dirs 3/4 bytes 16/36",
                         "A L1 files 1/2 dirs 1/1 bytes 2/13",
                         "deep L2 files 1/1 dirs 0/0 bytes 11/11",
                         "[files] L3 files 1/1 dirs 0/0 bytes 11/11",
                         "[files] L2 files 1/1 dirs 0/0 bytes 2/2",
                         "b L1 files 1/1 dirs 0/0 bytes 7/7",
                         "[files] L2 files 1/1 dirs 0/0 bytes 7/7",
                         "empty L1 files 0/0 dirs 0/0 bytes 0/0",
                         "[files] L2 files 0/0 dirs 0/0 bytes 0/0",
                         "[files] L1 files 4/4 dirs 0/0 bytes 16/16",
                     }));
  EXPECT_EQ(tree.PendingDirectoryEntries.size(), 5u);  // real folders only

  // Lines: depth-first pre-order, files before subfolders, subfolders by name (A before b).
  std::vector<std::string> kinds;
  for (const std::string& line : r.Lines) {
    if (line.starts_with("|")) {
      kinds.push_back(line.substr(0, line.find('|', 1) == std::string::npos ? line.size()
                                                                            : line.find('|', 1)));
    } else {
      kinds.push_back(line.substr(0, line.find('|')));
    }
  }
  ASSERT_EQ(kinds.size(), 12u);
  EXPECT_EQ(kinds[0], "|" + dir.Path() + "/");
  EXPECT_EQ(std::set<std::string>(kinds.begin() + 1, kinds.begin() + 5),
            (std::set<std::string>{"x", "y", "link-to-file", "dangling"}));
  EXPECT_EQ(std::vector<std::string>(kinds.begin() + 5, kinds.end()),
            (std::vector<std::string>{"|" + dir.Path() + "/A/", "new?0Aline?7Cpipe",
                                      "|" + dir.Path() + "/A/deep/", "n\xC3\xBC x.txt",
                                      "|" + dir.Path() + "/b/", "in b",
                                      "|" + dir.Path() + "/empty/"}));
  EXPECT_EQ(r.Lines[0], "|" + dir.Path() + "/");  // the root line has no dates
  const std::string created = DateTimeToStrX(expected);
  // Each file line ends with the blocks the item itself takes (a link's own, not its target's).
  const auto blocks = [](const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return std::to_string(st.st_blocks);
  };
  for (const std::string& line : r.Lines) {
    if (line.starts_with("in b")) {
      EXPECT_EQ(line, "in b|7|" + line.substr(7, 23) + "|" + created + "|32|" + blocks(dir / "b/in b"));
    } else if (line.starts_with("link-to-file")) {
      // a linked file: 0x20 | 0x400
      EXPECT_TRUE(line.ends_with("|1056|" + blocks(dir / "link-to-file"))) << line;
    } else if (line.starts_with("|" + dir.Path() + "/b/")) {
      EXPECT_TRUE(line.ends_with("|16")) << line;
    }
  }
}

TEST(ScannerTest, UnreadableFolderIsRecordedEmpty) {
  TTempDir dir;
  dir.File("locked/secret", 100, kTime);
  dir.File("open/visible", 1, kTime);
  TUnreadableFolderPlatform platform(dir / "locked");
  TTreeModel tree;
  const TScanResult r = Scan(platform, tree, dir.Path());
  EXPECT_EQ(r.Totals.DirectoriesCount, 2);
  EXPECT_EQ(r.Totals.FilesCount, 1);
  const TDiskTreeMapEntry* locked = Child(tree.Root(), "locked");
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->ChildrenEntries.Count(), 0u);
  EXPECT_EQ(locked->SizeTotal, 0);
  const std::string lockedLine = "|" + dir.Path() + "/locked/|";
  EXPECT_TRUE(std::any_of(r.Lines.begin(), r.Lines.end(),
                          [&](const std::string& l) { return l.starts_with(lockedLine); }));
  EXPECT_EQ(tree.DirectoryEntries.Count(), 6);  // root, locked, open, and three pseudo-entries
}

TEST(ScannerTest, FailuresOtherThanPermissionOrAGoneFolderAreCounted) {
  using enum TUnreadableFolderPlatform::TStep;
  struct TCase {
    std::string Folder;  // relative to the root; empty for the root itself
    int Error;
    TUnreadableFolderPlatform::TStep Step;
    int32_t Counted, Folders, Files;
  };
  const TCase cases[] = {
      {"bad", EACCES, kOpen, 0, 2, 1}, {"bad", EPERM, kOpen, 0, 2, 1},
      {"bad", ENOENT, kOpen, 0, 2, 1}, {"bad", ENOTDIR, kOpen, 0, 2, 1},
      {"bad", ELOOP, kOpen, 0, 2, 1},  {"bad", EIO, kOpen, 1, 2, 1},
      {"bad", EMFILE, kOpen, 1, 2, 1}, {"bad", EIO, kList, 1, 2, 1},
      {"bad", EACCES, kList, 0, 2, 1}, {"", EIO, kOpen, 1, 0, 0},
  };
  TTempDir dir;
  dir.File("bad/secret", 100, kTime);
  dir.File("bad/inner/deeper", 10, kTime);
  dir.File("good/visible", 1, kTime);
  for (const TCase& c : cases) {
    SCOPED_TRACE("\"" + c.Folder + "\" " + std::strerror(c.Error) +
                 (c.Step == kOpen ? " when opened" : " when listed"));
    const std::string folder = c.Folder.empty() ? dir.Path() : dir / c.Folder;
    TUnreadableFolderPlatform platform(folder, c.Error, c.Step);
    TTreeModel tree;
    const TScanResult r = Scan(platform, tree, dir.Path());
    EXPECT_EQ(r.UnreadableFolders, c.Counted);
    EXPECT_EQ(r.Totals.DirectoriesCount, c.Folders);
    EXPECT_EQ(r.Totals.FilesCount, c.Files);
    EXPECT_EQ(r.Totals.Size, c.Files);
  }
}

TEST(ScannerTest, PathsLongerThanPathMaxAreScannedWhole) {
  TTempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("a" + std::to_string(100 + i) + std::string(150, 'x'));
  MakeChain(dir.Path(), names);

  TTreeModel tree;
  const TScanResult r = Scan(TPlatform::Default(), tree, dir.Path());
  EXPECT_EQ(r.UnreadableFolders, 0);
  EXPECT_EQ(r.Totals.DirectoriesCount, 80);
  EXPECT_EQ(r.Totals.FilesCount, 80);
  EXPECT_EQ(r.Totals.Size, 40 * 3);

  // Down the chain, then each "side" folder on the way back up, every one by its full path.
  std::vector<std::string> chain{"|" + dir.Path()};
  for (const std::string& name : names) chain.push_back(chain.back() + "/" + name);
  ASSERT_GT(chain.back().size(), 6000u);
  std::vector<std::string> expected;
  for (const std::string& path : chain) expected.push_back(path + "/");
  for (size_t i = chain.size() - 1; i > 0; --i) expected.push_back(chain[i] + "/side/");
  EXPECT_EQ(FolderLinePaths(r.Lines), expected);
}

TEST(ScannerTest, DeepTreesAreWalkedWithAFewFoldersOpen) {
  TTempDir dir;
  constexpr int kDepth = 3000;
  MakeChain(dir.Path(), std::vector<std::string>(kDepth, "a"));

  TTreeModel tree;
  TScanResult r;
  {
    // The root, the window of open folders, and a few for the snapshot writer's scratch file.
    TDescriptorLimit limit(TListingPipeline::kOpenAncestors + 1 + 4);
    r = Scan(TPlatform::Default(), tree, dir.Path());
  }
  EXPECT_EQ(r.UnreadableFolders, 0);
  EXPECT_EQ(r.Totals.DirectoriesCount, 2 * kDepth);
  EXPECT_EQ(r.Totals.FilesCount, 2 * kDepth);
  EXPECT_EQ(r.Totals.Size, 3 * kDepth);
  const std::vector<std::string> paths = FolderLinePaths(r.Lines);
  ASSERT_EQ(paths.size(), 2u * kDepth + 1);
  EXPECT_EQ(paths.back(), "|" + dir.Path() + "/a/side/");
}

}  // namespace
}  // namespace tarnfox
