/*
 * Checks moving items to the trash. The tests cover byte-wise percent-encoding of paths in info
 * files, a home trash under a test data home, numbering of names already taken, a separate trash
 * on another file system, and failures that must leave the item where it was. TTrashPlatform uses
 * the real file system but pins the clock and can make folder creation or no-replace renames fail
 * with a chosen errno. Expected info contents are built by the tests themselves, with the date
 * formatted by the C library.
 */
#include "core/platform/Trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "support/Fixture.h"
#include "support/OwnTrashPlatform.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TTempDir;

// Now pairs this value with a sub-second part; the expected DeletionDate text has whole seconds
// only.
constexpr int64_t kDeletionTime = 1700000000;  // 2023-11-14, UTC

// The real file system, with the data home in a test folder, a fixed clock, and optionally one
// call made to fail.
class TTrashPlatform : public testing::TOwnTrashPlatform {
 public:
  using TOwnTrashPlatform::TOwnTrashPlatform;
  TFileTime Now() override { return {kDeletionTime, 250000000}; }
  TStatus CreatePrivateFolder(const std::string& path) override {
    // A nonzero value fails every call with that errno; zero passes the call through to the real
    // file system.
    if (FailFoldersWith) return TStatus::FromErrno(FailFoldersWith, "create folder", path);
    return TPlatformWrapper::CreatePrivateFolder(path);
  }
  TStatus RenameNoReplace(const std::string& from, const std::string& to) override {
    // Only the no-replace rename is failed; other platform calls still reach the real file system.
    if (FailRenameWith) return TStatus::FromErrno(FailRenameWith, "rename", from);
    return TPlatformWrapper::RenameNoReplace(from, to);
  }
  int FailFoldersWith = 0;
  int FailRenameWith = 0;
};

// The deletion date as the C library puts it in local time, independently of Tarnfox's clock
// code.
std::string LocalDeletionDate() {
  const time_t t = kDeletionTime;
  tm local{};
  // localtime_r uses the process's time zone, so the expected text matches whatever zone the tests
  // run in.
  localtime_r(&t, &local);
  char text[32];
  // This format gives 19 characters, which fits the 32-byte buffer.
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symlink counts as existing even when its target is gone.
  return ::lstat(path.c_str(), &st) == 0;
}

// Letters, digits, '-', '_', '.', '/' and the characters ' ( ) ! ~ * pass through unchanged.
// Space, '%', control bytes, bytes of 0x80 and above, and ? # & = + ; : @ $ , become uppercase
// %XX, for example a space becomes %20 and '%' becomes %25. A relative path is encoded as it
// stands.
TEST(Trash, PathsAreEncodedByteForByte) {
  const struct {
    const char* Path;
    const char* Encoded;
  } cases[] = {
      {"/home/u/plain-name_1.txt", "/home/u/plain-name_1.txt"},
      {"/a b/c%d", "/a%20b/c%25d"},
      {"/x/new\nline\ttab", "/x/new%0Aline%09tab"},
      {"/\xC3\xBC/\xFF", "/%C3%BC/%FF"},
      {"rel/it's (1)!~*", "rel/it's%20(1)!~*"},
      {"/q?#&=+;:@$,", "/q%3F%23%26%3D%2B%3B%3A%40%24%2C"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeTrashInfoPath(c.Path), c.Encoded) << c.Path;
}

TEST(Trash, HomeTrashTakesFilesFoldersAndLinksWithTheirInfo) {
  TTempDir dir;
  // The data home does not exist yet, so the trash and all its parents must be created.
  TTrashPlatform platform(dir / "data/home");  // missing: made with its parents
  // The name has a space, a percent sign, a two-byte character and a newline; the trashed name
  // keeps these bytes, while the info file's Path holds them encoded.
  const std::string file = dir.File("docs/a b%\xC3\xBC\nc.txt", 5);
  dir.File("docs/folder/inner.txt", 3);
  const std::string link = dir.Symlink("docs/link", "folder/inner.txt");
  const std::string trash = dir / "data/home/Trash";

  TTrashedItem trashed;
  ASSERT_TRUE(MoveToTrash(platform, file, &trashed).ok());
  EXPECT_EQ(trashed.TrashFolder, trash);
  EXPECT_EQ(trashed.Name, "a b%\xC3\xBC\nc.txt");
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(ReadFileBytes(trash + "/files/" + trashed.Name), "xxxxx");
  // Each info file has a header line, the encoded absolute path and the local deletion time, each
  // ended by a single LF.
  EXPECT_EQ(ReadFileBytes(trash + "/info/" + trashed.Name + ".trashinfo"),
            "[Trash Info]\nPath=" + EncodeTrashInfoPath(file) +
                "\nDeletionDate=" + LocalDeletionDate() + "\n");

  // A trailing slash still trashes the folder under its own name, together with its contents.
  ASSERT_TRUE(MoveToTrash(platform, dir / "docs/folder/", &trashed).ok());
  EXPECT_EQ(ReadFileBytes(trash + "/files/folder/inner.txt"), "xxx");
  // The link's target folder is already in the trash, so the link is dangling; it must still move
  // as a link.
  ASSERT_TRUE(MoveToTrash(platform, link, &trashed).ok());
  struct stat st;
  ASSERT_EQ(::lstat((trash + "/files/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link goes, not what it points to";
  EXPECT_EQ(FolderNames(dir / "docs"), std::vector<std::string>{});
  ASSERT_EQ(::stat(trash.c_str(), &st), 0);
  // The trash folder is created with mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Trash, ATakenNameGetsANumberBeforeTheExtension) {
  TTempDir dir;
  TTrashPlatform platform(dir / "data");
  const std::string trash = dir / "data/Trash";
  // Each iteration creates a new r.txt and trashes it; the second one becomes r.2.txt.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(MoveToTrash(platform, dir.File("r.txt", 1)).ok());
  // A name in files/ without an info file (another program's half-done work) is skipped too.
  dir.File("data/Trash/files/r.3.txt", 9);
  TTrashedItem trashed;
  ASSERT_TRUE(MoveToTrash(platform, dir.File("r.txt", 2), &trashed).ok());
  // r.3.txt is taken in files/ even though it has no info file, so the next free number is 4. The
  // number goes before the extension.
  EXPECT_EQ(trashed.Name, "r.4.txt");
  // info/ gets no entry for the stray r.3.txt.
  EXPECT_EQ(FolderNames(trash + "/info"),
            (std::vector<std::string>{"r.2.txt.trashinfo", "r.4.txt.trashinfo",
                                      "r.txt.trashinfo"}));
  EXPECT_EQ(ReadFileBytes(trash + "/files/r.4.txt"), "xx");
}

// An item on another file system goes to the trash folder at that file system's top, with its
// path relative to the top; it is never copied into the home trash.
TEST(Trash, AnotherFileSystemHasItsOwnTrashFolder) {
  TTempDir dir;
  TTrashPlatform platform(dir / "data");
  struct stat home, shm;
  // The test needs /dev/shm on a different device than the temporary folder; otherwise it is
  // skipped.
  if (::stat(dir.Path().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      home.st_dev == shm.st_dev)
    GTEST_SKIP() << "/dev/shm is not a file system of its own here";
  TTempDir other("/dev/shm");
  const std::string file = other.File("sub/far.txt", 4);
  // The per-user trash is named .Trash- followed by the numeric uid, at the top of that file
  // system.
  const std::string trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
  // Remembered so that clean-up removes only the folders this test created.
  const bool trashExisted = Exists(trash);
  TTrashedItem trashed;
  ASSERT_TRUE(MoveToTrash(platform, file, &trashed).ok());
  EXPECT_EQ(trashed.TrashFolder, trash);
  const std::string info = trash + "/info/" + trashed.Name + ".trashinfo";
  // Path is relative to the file system's top: the temporary folder's name under /dev/shm, then
  // /sub/far.txt, with no leading slash.
  EXPECT_EQ(ReadFileBytes(info), "[Trash Info]\nPath=" + other.Path().substr(std::string("/dev/shm/").size()) +
                                     "/sub/far.txt\nDeletionDate=" + LocalDeletionDate() + "\n");
  EXPECT_EQ(ReadFileBytes(trash + "/files/" + trashed.Name), "xxxx");
  // The home trash is never created for an item on another file system.
  EXPECT_FALSE(Exists(dir / "data/Trash"));
  ::unlink(info.c_str());
  ::unlink((trash + "/files/" + trashed.Name).c_str());
  if (!trashExisted) {
    // Removes files, then info, then the trash itself; rmdir fails on a non-empty folder, so
    // anything else stored there is left alone.
    for (const char* folder : {"/files", "/info", ""}) ::rmdir((trash + folder).c_str());
  }
}

TEST(Trash, AFailureLeavesTheItemAndNoInfoFile) {
  TTempDir dir;
  TTrashPlatform platform(dir / "data");
  const std::string file = dir.File("keep.txt", 6);

  // A failed folder creation gives a message that names the item and the Trash.
  platform.FailFoldersWith = EACCES;
  TStatus status = MoveToTrash(platform, file);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.Message().find("Could not move " + file + " to the Trash"), std::string::npos)
      << status.Message();

  platform.FailFoldersWith = 0;
  // EXDEV stands for a rename across file systems; its errno must come back unchanged, and no info
  // file may remain.
  platform.FailRenameWith = EXDEV;
  status = MoveToTrash(platform, file);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.ErrorNumber(), EXDEV);
  EXPECT_EQ(FolderNames(dir / "data/Trash/info"), std::vector<std::string>{});
  // The item keeps its six bytes in place.
  EXPECT_EQ(ReadFileBytes(file), "xxxxxx");

  platform.FailRenameWith = 0;
  EXPECT_FALSE(MoveToTrash(platform, dir / "missing").ok());
  // A missing path and the root itself both fail.
  EXPECT_FALSE(MoveToTrash(platform, "/").ok());
}

}  // namespace
}  // namespace tarnfox
