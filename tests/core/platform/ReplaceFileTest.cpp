/*
 * Checks ReplaceWholeFile and OpenForReplace, which write to a temporary file beside the target
 * and change the target only when the writer closes successfully. The tests cover kept permissions
 * and symlinks, names near the length limit, writes that run out of space, writers dropped without
 * closing, and errors from the real file system. After each case the folder listing confirms that
 * no temporary file is left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/platform/Platform.h"
#include "support/Fixture.h"
#include "support/NoSpacePlatform.h"

namespace tarnfox {
namespace {

namespace fs = std::filesystem;
using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TNoSpacePlatform;
using testing::TTempDir;
using testing::WriteFileBytes;

using TNames = std::vector<std::string>;

// Masks with 07777 to keep the permission, setuid, setgid and sticky bits and drop the file-type
// bits, so the result compares directly with a chmod mode such as 0640. If stat fails, the EXPECT
// records it and the zeroed struct gives 0.
mode_t PermissionsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ReplaceFileTest, ReplacesTheWholeFileKeepingPermissionsAndLinks) {
  TTempDir dir;
  TPlatform& platform = TPlatform::Default();
  // The file starts with 5000 bytes, so reading back exactly "short" shows the old tail was not
  // kept.
  const std::string path = dir.File("tarnfox.ini", 5000);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  ASSERT_TRUE(ReplaceWholeFile(platform, path, "short").ok());
  EXPECT_EQ(ReadFileBytes(path), "short");
  // The replacement keeps the 0640 mode set on the original.
  EXPECT_EQ(PermissionsOf(path), 0640u);

  const std::string link = dir.Symlink("linked.ini", path);
  // Writing through a symlink must change the file it points to and leave the link itself a link.
  ASSERT_TRUE(ReplaceWholeFile(platform, link, "through the link").ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(path), "through the link");

  // A name near the 255-byte limit still gets a temporary name beside it.
  std::string longName;
  while (longName.size() < 250) longName += "\xC3\xA9";  // "é"
  // The loop stops at 250 bytes, which is 125 two-byte characters, leaving 5 bytes under the
  // 255-byte name limit.
  ASSERT_TRUE(ReplaceWholeFile(platform, dir / longName, "new").ok());
  EXPECT_EQ(ReadFileBytes(dir / longName), "new");

  // Only these three names remain, so no temporary file survived any of the replacements.
  EXPECT_EQ(FolderNames(dir.Path()), (TNames{"linked.ini", "tarnfox.ini", longName}));
}

TEST(ReplaceFileTest, AnUnfinishedWriteLeavesThePreviousFileAndNoTemporaryFile) {
  const std::string previous = "\xEF\xBB\xBF[a.Text]\r\n>previous\r\n";
  const std::string next(100000, 'n');
  const struct {
    const char* Name;
    size_t ByteBudget;
    // When set, the close fails even though the whole byte budget allows every write.
    bool FailClose;
    const char* Expected;  // after the path
  } cases[] = {
      {"nothing fits", 0, false, ": No space left on device"},
      {"half the bytes fit", next.size() / 2, false, ": No space left on device"},
      {"closing fails", SIZE_MAX, true, ": No space left on device"},
  };
  // The three cases fail before any byte is written, halfway through, or only at close, and all
  // three must give the same message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string path = dir / "tarnfox.ini";
    WriteFileBytes(path, previous);
    // The no-space platform is limited to the file named tarnfox.ini.
    TNoSpacePlatform full("tarnfox.ini", c.ByteBudget, c.FailClose);
    const TStatus status = ReplaceWholeFile(full, path, next);
    // The message names the operation and the target path, with the errno text appended.
    EXPECT_EQ(status.Message(), "write " + path + c.Expected);
    // The previous bytes, including the byte order mark and the CRLF line ends, survive unchanged.
    EXPECT_EQ(ReadFileBytes(path), previous);
    EXPECT_EQ(FolderNames(dir.Path()), TNames{"tarnfox.ini"});
  }
}

TEST(ReplaceFileTest, AWriterDroppedWithoutClosingChangesNothing) {
  TTempDir dir;
  TPlatform& platform = TPlatform::Default();
  const std::string path = dir.File("a.snapshot", 10);
  {
    std::unique_ptr<TWritableFile> file;
    ASSERT_TRUE(platform.OpenForReplace(path, &file).ok());
    ASSERT_TRUE(file->Write("abc", 3).ok());
    // Before the close, the writer's temporary file stands beside the target.
    EXPECT_EQ(FolderNames(dir.Path()).size(), 2u);  // the file and its temporary twin
  }
  // Leaving the scope destroyed the writer without a close, so the target keeps its ten x bytes
  // and the temporary file is removed.
  EXPECT_EQ(ReadFileBytes(path), std::string(10, 'x'));
  EXPECT_EQ(FolderNames(dir.Path()), TNames{"a.snapshot"});

  {
    std::unique_ptr<TWritableFile> file;
    // For a name that did not exist before, a dropped writer must not create the file either.
    ASSERT_TRUE(platform.OpenForReplace(dir / "new.snapshot", &file).ok());
    ASSERT_TRUE(file->Write("abc", 3).ok());
  }
  EXPECT_EQ(FolderNames(dir.Path()), TNames{"a.snapshot"});
}

TEST(ReplaceFileTest, FailuresOfTheRealFileSystemAreReportedAndCleanedUp) {
  TTempDir dir;
  TPlatform& platform = TPlatform::Default();
  std::unique_ptr<TWritableFile> file;

  // A missing parent folder fails at the create step, with the errno text for that case.
  EXPECT_EQ(platform.OpenForReplace(dir / "missing/a.ini", &file).Message(),
            "create " + dir / "missing/a.ini" + ": No such file or directory");
  // Opening a folder for replacement is refused at create time.
  EXPECT_EQ(platform.OpenForReplace(dir.Dir("folder"), &file).Message(),
            "create " + dir / "folder" + ": Is a directory");

  // A folder that takes the file's place while it is written cannot be replaced.
  const std::string path = dir / "taken";
  ASSERT_TRUE(platform.OpenForReplace(path, &file).ok());
  ASSERT_TRUE(file->Write("abc", 3).ok());
  // Creating a folder at the target path while the writer is open makes the final replace fail at
  // close.
  dir.File("taken/inside", 1);
  EXPECT_EQ(file->Close().Message(), "replace " + path + ": Is a directory");
  // After a failed close, the writer stays failed: a second close and any further write both
  // report errors.
  EXPECT_FALSE(file->Close().ok());
  EXPECT_FALSE(file->Write("d", 1).ok());
  file.reset();
  // Dropping the failed writer leaves only the two folders, and the folder that was put in the way
  // keeps its content.
  EXPECT_EQ(FolderNames(dir.Path()), (TNames{"folder", "taken"}));
  EXPECT_EQ(FolderNames(path), TNames{"inside"});
}

}  // namespace
}  // namespace tarnfox
