/*
 * Tests the two ways a path is removed: DeleteItem, permanently or to the platform's own Trash,
 * writing a line to a TDeletedFilesLog; and the removal of empty folders. The first test builds a
 * tree holding a link to a folder outside it and a read-only subfolder. It then checks that only
 * that tree is gone, that a folder can be moved to the Trash, and that deleting a path that never
 * existed still succeeds. The second test checks that GetEmptyFolders reports only the deepest
 * empty folders and that DeleteEmptyFoldersUnder also removes the parents that become empty.
 */
#include "core/fileops/Deletion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/Fixture.h"
#include "support/OwnTrashPlatform.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TTempDir;

// Counts the CRLF-ended lines of the log in `settings`, which must end with "/" because the file
// name is appended as is; "x\r\ny\r\n" gives 2.
int LogLines(const std::string& settings) {
  const std::string text = ReadFileBytes(settings + "Tarnfox_DeletedFiles.log");
  int lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines;
}

// Links are removed, never followed; read-only folders inside do not stop the deletion.
TEST(Deletion, APermanentDeletionTakesTheWholeTreeAndNothingOutsideIt) {
  TTempDir dir;
  dir.File("outside/precious.txt", 5);
  dir.File("doomed/ro/inner.txt", 3);
  dir.Symlink("doomed/to-outside", dir / "outside");
  dir.File("doomed/plain.txt", 1);
  ::chmod((dir / "doomed/ro").c_str(), 0555);
  testing::TOwnTrashPlatform platform(dir / "data");
  // The log goes into the test folder itself, which is why the listing below shows it beside
  // "outside".
  TDeletedFilesLog log(platform, dir.Path() + "/");
  const TStatus deleted = DeleteItem(platform, dir / "doomed", TDeletion::Permanently, &log);
  ASSERT_TRUE(deleted.ok()) << deleted.Message();
  EXPECT_EQ(FolderNames(dir.Path()),
            (std::vector<std::string>{"Tarnfox_DeletedFiles.log", "outside"}));
  // The link's target still holds its 5 bytes, so the link inside the tree was not followed.
  EXPECT_EQ(ReadFileBytes(dir / "outside/precious.txt"), "xxxxx");

  dir.File("to-trash/f.txt", 2);
  ASSERT_TRUE(DeleteItem(platform, dir / "to-trash", TDeletion::ToTrash, &log).ok());
  EXPECT_EQ(ReadFileBytes(dir / "data/Trash/files/to-trash/f.txt"), "xx");
  // A path that does not exist counts as deleted; the count below shows it adds no log line,
  // leaving one line for each of the two real deletions.
  EXPECT_TRUE(DeleteItem(platform, dir / "never-was", TDeletion::Permanently, &log).ok());
  EXPECT_EQ(LogLines(dir.Path() + "/"), 2);
}

TEST(Deletion, EmptyFoldersGoFromTheLeavesUp) {
  TTempDir dir;
  dir.Dir("root/a/b/c");
  dir.Dir("root/d");
  dir.File("root/kept/file.txt", 1);
  TRecordingUserInterface ui;
  const std::string root = dir / "root";
  // Only the deepest empty folders are listed, each with a trailing "/": a/b/c but not a or a/b,
  // and not kept, which holds a file.
  EXPECT_EQ(GetEmptyFolders(TPlatform::Default(), root),
            (std::vector<std::string>{root + "/a/b/c/", root + "/d/"}));
  // Four folders go: c, then b and a as each becomes empty, and d.
  EXPECT_EQ(DeleteEmptyFoldersUnder(TPlatform::Default(), root, nullptr, ui), 4);
  EXPECT_EQ(FolderNames(root), std::vector<std::string>{"kept"});
  // A missing root gives an empty list, not an error.
  EXPECT_TRUE(GetEmptyFolders(TPlatform::Default(), dir / "missing").empty());
  dir.Dir("lonely");
  // A root that is itself empty is listed as the one empty folder.
  EXPECT_EQ(GetEmptyFolders(TPlatform::Default(), dir / "lonely"),
            std::vector<std::string>{dir / "lonely/"});
}

}  // namespace
}  // namespace tarnfox
