/*
 * Tests the multi-rename path from start to end. BuildRenameQueue pairs the lines of an old-names
 * text with those of a new-names text. The line edits ReplaceIgnoringCase and AddToLines rewrite
 * such texts. ListFilesForRename lists a folder's files by mask and sort order. RunRenameQueue
 * renames in a real folder and records an Outcome on each queue item, so the same queue, rendered
 * by RenameQueueLine, shows an "[OK]" or "[skipped]" mark afterwards. The running tests cover
 * swaps, cycles, case-only changes, names holding the rendering's own separators, and failures
 * that take back a whole group.
 */
#include "core/fileops/MultiRename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TTempDir;

// Renders every item against the fixed folder "/d", so expected lines do not depend on the
// temporary folder's path.
std::vector<std::string> QueueLines(const std::vector<TRenameItem>& queue) {
  std::vector<std::string> lines;
  for (const TRenameItem& item : queue) lines.push_back(RenameQueueLine("/d", item));
  return lines;
}

TEST(MultiRename, QueueAndTextEdits) {
  std::vector<TRenameItem> queue;
  // Lines pair by position. "same" against "same " queues nothing, and the empty old line opposite
  // "new" is dropped. The blank old lines with no new line opposite are ignored, so only two
  // renames remain.
  ASSERT_TRUE(BuildRenameQueue("a.txt\nsame\n\nc.txt\n  \n", "b.txt\nsame \nnew\nC.txt", &queue));
  EXPECT_EQ(QueueLines(queue), (std::vector<std::string>{"/d | a.txt -> b.txt",
                                                         "/d | c.txt -> C.txt"}));
  // Here the old "b" is not blank and has no new line, so building fails; the line below shows the
  // queue is left empty rather than holding the earlier result.
  EXPECT_FALSE(BuildRenameQueue("a\nb", "a", &queue)) << "a deleted line";
  EXPECT_TRUE(queue.empty());

  // "IMG" matches "img" as well. The text's final newline is not kept in the result.
  EXPECT_EQ(ReplaceIgnoringCase("img_001.jpg\nIMG_002.JPG\n", "IMG", "Holiday"),
            "Holiday_001.jpg\nHoliday_002.JPG");
  // With false the text is appended to each line, and with true it is put in front. Lines that are
  // empty or hold only a space are left as they are in both cases.
  EXPECT_EQ(AddToLines("a.txt\n\nb", "_old", false), "a.txt_old\n\nb_old");
  EXPECT_EQ(AddToLines("a.txt\n \nb", "2024 ", true), "2024 a.txt\n \n2024 b");
}

TEST(MultiRename, FolderListingsBySortMethodAndMask) {
  TTempDir dir;
  // The modification times rise in the order file10.txt, README, File1.log, file2.txt, which is
  // the order the DateModified listing below expects.
  dir.File("file10.txt", 1, 1400000000);
  dir.File("file2.txt", 1, 1400000300);
  dir.File("File1.log", 1, 1400000200);
  dir.File("README", 1, 1400000100);
  dir.Dir("folder.txt");
  const auto list = [&](const std::string& mask, TRenameSort sort) {
    return ListFilesForRename(TPlatform::Default(), dir.Path(), mask, sort);
  };
  using V = std::vector<std::string>;
  // Natural order ignores case and compares digit runs by value, so 2 comes before 10. "*.*" also
  // matches README, which has no dot.
  EXPECT_EQ(list("*.*", TRenameSort::Natural), (V{"File1.log", "file2.txt", "file10.txt", "README"}));
  // Alphabetic order compares digits as characters, so "file10" comes before "file2". An empty
  // mask lists every file.
  EXPECT_EQ(list("", TRenameSort::Alphabetic), (V{"File1.log", "file10.txt", "file2.txt", "README"}));
  // The mask matches regardless of case. The folder "folder.txt" is not listed.
  EXPECT_EQ(list("*.TXT", TRenameSort::DateModified), (V{"file10.txt", "file2.txt"}));
  EXPECT_EQ(list("*", TRenameSort::DateModified), (V{"file10.txt", "README", "File1.log", "file2.txt"}));
  EXPECT_TRUE(list("*", TRenameSort::Natural).size() == 4u) << "folders are no files";
  // A folder that does not exist lists nothing.
  EXPECT_TRUE(ListFilesForRename(TPlatform::Default(), dir / "missing", "*", TRenameSort::Natural).empty());
}

TEST(MultiRename, SwapsCyclesCaseChangesAndOddNamesAreRenamed) {
  TTempDir dir;
  dir.File("photo.JPG", 1);
  dir.File("a", 2);
  dir.File("b", 3);
  dir.File("1", 4);
  dir.File("2", 5);
  dir.File("3", 6);
  dir.File("x -> y | z", 7);
  dir.File("keep", 8);
  std::vector<TRenameItem> queue;
  // The pairs are a case-only change, a swap of a and b, a cycle 1→2→3→1, "keep" against a blank
  // line (skipped), and a name holding " -> " and " | " renamed to "plain".
  ASSERT_TRUE(BuildRenameQueue("photo.JPG\na\nb\n1\n2\n3\nkeep\nx -> y | z",
                               "photo.jpg\nb\na\n2\n3\n1\n \nplain", &queue));
  TRecordingUserInterface ui;
  // Seven renames succeed: the case change, both halves of the swap, the three steps of the cycle,
  // and the odd name.
  EXPECT_EQ(RunRenameQueue(TPlatform::Default(), dir.Path(), queue, ui), 7);
  EXPECT_EQ(ui.TakeErrorLines(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(dir / "photo.jpg"), "x");
  EXPECT_EQ(ReadFileBytes(dir / "a"), "xxx");
  EXPECT_EQ(ReadFileBytes(dir / "b"), "xx");
  // "1" held 4 bytes and now holds the 6 bytes that "3" had, because 3 was renamed to 1 after 1
  // had moved to 2.
  EXPECT_EQ(ReadFileBytes(dir / "1"), "xxxxxx");
  EXPECT_EQ(ReadFileBytes(dir / "2"), "xxxx");
  EXPECT_EQ(ReadFileBytes(dir / "3"), "xxxxx");
  EXPECT_EQ(ReadFileBytes(dir / "plain"), "xxxxxxx");
  EXPECT_EQ(FolderNames(dir.Path()),
            (std::vector<std::string>{"1", "2", "3", "a", "b", "keep", "photo.jpg", "plain"}));
  // The blank new name is shown as it stands, followed by "[skipped]".
  EXPECT_EQ(QueueLines(queue)[6], "/d | keep ->   | [skipped]");
  EXPECT_EQ(QueueLines(queue).front(), "/d | photo.JPG -> photo.jpg | [OK]");
}

// A rename onto a name that is taken fails unmarked and replaces nothing; when it belongs to
// a group that frees names for each other, the whole group keeps its old names.
TEST(MultiRename, ATakenNameFailsAndItsGroupGoesBack) {
  TTempDir dir;
  dir.File("a", 1);
  dir.File("b", 2);
  dir.File("taken", 3);
  dir.File("lone", 4);
  dir.File("other", 5);
  std::vector<TRenameItem> queue;
  // a→b needs b to be freed, but b→taken fails because "taken" exists, so a and b form one group.
  // lone→other fails on its own.
  ASSERT_TRUE(BuildRenameQueue("a\nb\nlone", "b\ntaken\nother", &queue));
  TRecordingUserInterface ui;
  EXPECT_EQ(RunRenameQueue(TPlatform::Default(), dir.Path(), queue, ui), 0);
  EXPECT_EQ(FolderNames(dir.Path()),
            (std::vector<std::string>{"a", "b", "lone", "other", "taken"}));
  EXPECT_EQ(ReadFileBytes(dir / "a"), "x");
  EXPECT_EQ(ReadFileBytes(dir / "b"), "xx");
  EXPECT_EQ(ReadFileBytes(dir / "taken"), "xxx");
  EXPECT_EQ(ReadFileBytes(dir / "other"), "xxxxx");
  for (const TRenameItem& item : queue) EXPECT_EQ(item.Outcome, TRenameItem::TOutcome::Failed);
  // A failed item is rendered with no mark after the new name.
  EXPECT_EQ(QueueLines(queue)[0], "/d | a -> b");
  // One error line for each of the three items.
  EXPECT_EQ(ui.TakeErrorLines().size(), 3u);
}

}  // namespace
}  // namespace tarnfox
