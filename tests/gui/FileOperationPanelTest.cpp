// The file-operation panel driven as a user drives it, on a test host, with real files.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/fileops/FileOperationPanel.h"
#include "support/Fixture.h"
#include "support/OwnTrashPlatform.h"
#include "support/TestViewHost.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::TTestViewHost;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The members are built in declaration order, not in initializer order, so Dir exists before
// Platform and Host use its folders.
struct TPanelFixture {
  TPanelFixture()
      : Platform(Dir / "data"),
        Host(Platform, Dir.Dir("settings") + "/", Dir.Dir("temp") + "/"),
        Panel(Host, &Host) {
    // Questions and conflicts are recorded. Each question gets Answer, and each conflict gets
    // ConflictAnswer for all the files left.
    Panel.Confirm = [this](const QString& question) {
      Questions << question;
      return Answer;
    };
    Panel.AskConflict = [this](const TTransferConflict& conflict, bool* applyToAll) {
      Conflicts << Q(conflict.Target);
      *applyToAll = true;
      return ConflictAnswer;
    };
    Panel.PermanentDeletionWanted = [this] { return Permanent; };
    Host.show();
  }
  TTempDir Dir;
  testing::TOwnTrashPlatform Platform;
  TTestViewHost Host;
  TFileOperationPanel Panel;
  QStringList Questions, Conflicts;
  bool Answer = true;
  bool Permanent = false;
  TConflictChoice ConflictAnswer = TConflictChoice::KeepBoth;
};

TEST(FileOperationPanel, CopyIntoANewFolderAsksAndRemembersTheDestination) {
  TPanelFixture f;
  f.Dir.File("src/a.txt", 3);
  f.Dir.File("src/b.txt", 4);
  f.Dir.File("src/c.txt", 5);
  f.Dir.File("dst/new/c.txt", 1);
  QSignalSpy changed(&f.Panel, &TFileOperationPanel::filesChanged);
  f.Panel.ShowFileOperationPanel(TFileOperationPanel::kCopy,
                                 {Q(f.Dir / "src/a.txt"), Q(f.Dir / "src/b.txt")});
  // Enter starts the copy. The destination does not exist, so the first question offers to create
  // it and the second confirms the copy. filesChanged fires once, and the destination becomes the
  // first history entry.
  f.Panel.edDestinationDirectory->setText(Q(f.Dir / "dst/new/sub"));
  QTest::keyClick(f.Panel.edDestinationDirectory, Qt::Key_Return);
  ASSERT_EQ(f.Questions.size(), 2);
  EXPECT_EQ(f.Questions[0], "Directory " + Q(f.Dir / "dst/new/sub") + " does not exist. Create?");
  EXPECT_TRUE(f.Questions[1].startsWith("Are you sure you want to copy the selected files to"));
  EXPECT_EQ(FolderNames(f.Dir / "dst/new/sub"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_FALSE(f.Panel.isVisible());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(f.Panel.lbHistory->item(0)->text(), Q(f.Dir / "dst/new/sub"));

  // A taken name gets the user's answer; the history offers the last destination with Down.
  f.Panel.ShowFileOperationPanel(TFileOperationPanel::kCopy, {Q(f.Dir / "src/c.txt")});
  f.Panel.edDestinationDirectory->setText(Q(f.Dir / "dst/new"));
  QTest::keyClick(f.Panel.edDestinationDirectory, Qt::Key_Return);
  // KeepBoth leaves the old 1-byte c.txt alone and adds a twin, so dst/new holds c.txt, the twin
  // and sub.
  EXPECT_EQ(f.Conflicts, QStringList{Q(f.Dir / "dst/new/c.txt")});
  EXPECT_EQ(ReadFileBytes(f.Dir / "dst/new/c.txt"), "x");
  EXPECT_EQ(FolderNames(f.Dir / "dst/new").size(), 3u) << "c.txt, its kept twin and sub";
  EXPECT_EQ(f.Host.ErrorLines, QStringList{});
}

TEST(FileOperationPanel, DeleteGoesToTheTrashAndShiftDeletesPermanentlyAfterASecondQuestion) {
  TPanelFixture f;
  f.Dir.File("work/one.txt", 3);
  f.Dir.File("work/folder/two.txt", 4);
  f.Panel.ShowFileOperationPanel(TFileOperationPanel::kDelete,
                                 {Q(f.Dir / "work/one.txt"), Q(f.Dir / "work/folder")});
  // One question suffices for a deletion to the Trash, and the folder goes there whole, with its
  // contents.
  QTest::mouseClick(f.Panel.bDeleteFiles, Qt::LeftButton);
  EXPECT_EQ(f.Questions.size(), 1);
  EXPECT_EQ(FolderNames(f.Dir / "work"), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(f.Dir / "data/Trash/files/folder/two.txt"), "xxxx");

  f.Dir.File("work/gone.txt", 2);
  // With permanent deletion wanted, a second question mentions "permanently", and gone.txt never
  // reaches the Trash. The log marks only deletions to the Trash with "(to the Trash)".
  f.Permanent = true;
  f.Questions.clear();
  f.Answer = true;
  f.Panel.ShowFileOperationPanel(TFileOperationPanel::kDelete, {Q(f.Dir / "work/gone.txt")});
  QTest::mouseClick(f.Panel.bDeleteFiles, Qt::LeftButton);
  ASSERT_EQ(f.Questions.size(), 2);
  EXPECT_TRUE(f.Questions[1].contains("permanently"));
  EXPECT_EQ(FolderNames(f.Dir / "work"), std::vector<std::string>{});
  EXPECT_EQ(FolderNames(f.Dir / "data/Trash/files"), (std::vector<std::string>{"folder", "one.txt"}));
  const std::string log = ReadFileBytes(f.Dir / "settings/Tarnfox_DeletedFiles.log");
  EXPECT_NE(log.find("deleting " + (f.Dir / "work/one.txt") + " (to the Trash)\r\n"), std::string::npos);
  EXPECT_NE(log.find("deleting " + (f.Dir / "work/gone.txt") + "\r\n"), std::string::npos);
}

TEST(FileOperationPanel, RenameNeverReplacesAFile) {
  TPanelFixture f;
  f.Dir.File("r/old.txt", 3);
  f.Dir.File("r/taken.txt", 4);
  f.Panel.RenameFileDialog(Q(f.Dir / "r/old.txt"));
  EXPECT_EQ(f.Panel.LabelRename1->text(), "File name:");
  f.Panel.edRenameNewFilename->setText("taken.txt");
  // The taken name is refused: taken.txt keeps its 4 bytes and one error line is added, while the
  // panel stays open for a new name.
  QTest::keyClick(f.Panel.edRenameNewFilename, Qt::Key_Return);
  EXPECT_EQ(ReadFileBytes(f.Dir / "r/taken.txt"), "xxxx");
  ASSERT_EQ(f.Host.ErrorLines.size(), 1);
  EXPECT_TRUE(f.Host.ErrorLines[0].startsWith("Could not rename file."));
  f.Panel.edRenameNewFilename->setText("new name.txt");
  QTest::keyClick(f.Panel.edRenameNewFilename, Qt::Key_Return);
  EXPECT_EQ(FolderNames(f.Dir / "r"), (std::vector<std::string>{"new name.txt", "taken.txt"}));
  EXPECT_FALSE(f.Panel.isVisible());
}

}  // namespace
}  // namespace tarnfox
