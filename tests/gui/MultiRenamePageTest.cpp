// The multi-rename page as a user works it: list a folder, edit the names, rename.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include "gui/tools/MultiRenamePage.h"
#include "support/Fixture.h"
#include "support/TestViewHost.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::TTempDir;
using testing::TTestViewHost;

// Each step feeds the next: the edits made in MemoEditor become the queue, and the queue is what
// gets renamed.
TEST(MultiRenamePage, EditedNamesBecomeTheQueueAndAreRenamed) {
  TTempDir dir;
  // The host's settings and temp folders are separate folders inside the temporary directory, each
  // passed with a trailing slash.
  TTestViewHost host(TPlatform::Default(), dir.Dir("settings") + "/", dir.Dir("temp") + "/");
  dir.File("photos/IMG_10.jpg", 1);
  dir.File("photos/img_2.jpg", 2);
  dir.File("photos/notes", 3);
  // The folder "sub" never shows in the listing below, and the rename later leaves it as it was.
  dir.Dir("photos/sub");
  TFormMultiRename page(host, &host);
  QStringList questions;
  // Confirm stands in for the dialog and always agrees, so the rename goes ahead; each question is
  // kept so that the count of items in it can be checked.
  page.Confirm = [&](const QString& question) {
    questions << question;
    return true;
  };
  host.show();
  page.edRenameDirectory->setText(QString::fromStdString(dir / "photos"));
  // img_2 comes before IMG_10, so the listing compares the 2 and the 10 as numbers rather than
  // character by character.
  EXPECT_EQ(page.lbRenameOriginalList->toPlainText(), "img_2.jpg\nIMG_10.jpg\nnotes");

  page.edFind->setText("img");
  page.edReplace->setText("Holiday");
  // "img" is replaced in both "img_2" and "IMG_10", so the find ignores case.
  page.bReplaceClick();
  page.edAddEnd->setText(".txt");
  QTextCursor cursor = page.MemoEditor->textCursor();
  cursor.movePosition(QTextCursor::End);
  // The selection runs from the end of the text back to the start of the last line, so it covers
  // only "notes".
  cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
  page.MemoEditor->setTextCursor(cursor);  // only the last line
  // With false, the end text ".txt" goes onto the selected line alone, as the expected text shows.
  page.bAddStartEndClick(false);
  EXPECT_EQ(page.MemoEditor->toPlainText(), "Holiday_2.jpg\nHoliday_10.jpg\nnotes.txt");
  const QString folder = QString::fromStdString(dir / "photos");
  // The queue follows the editor without any further click, with one line "folder | old -> new"
  // for each name, in list order.
  EXPECT_EQ(page.edRenameQueue->toPlainText(),
            folder + " | img_2.jpg -> Holiday_2.jpg\n" + folder + " | IMG_10.jpg -> Holiday_10.jpg\n" +
                folder + " | notes -> notes.txt");

  page.bRenameClick();
  // The first click only shows the panel of what is to be renamed; the files are renamed by
  // bRename2Click, after Confirm.
  EXPECT_TRUE(page.cpanelRenameToBeRenamed->isVisible());
  page.bRename2Click();
  EXPECT_EQ(questions, QStringList{"You are about to rename 3 Items"});
  // FolderNames compares bytes, so "Holiday_10.jpg" sorts before "Holiday_2.jpg".
  EXPECT_EQ(FolderNames(dir / "photos"),
            (std::vector<std::string>{"Holiday_10.jpg", "Holiday_2.jpg", "notes.txt", "sub"}));
  // Each renamed line of the queue gains " | [OK]".
  EXPECT_TRUE(page.edRenameQueue->toPlainText().endsWith("notes -> notes.txt | [OK]"));
  EXPECT_EQ(host.UI.TakeMessages(), std::vector<std::string>{"3 files processed"});

  // A deleted line: nothing to rename, and the user is told why.
  page.bRename_GetFilesClick();
  // One name against three originals: the panel stays hidden and the message gives the reason.
  page.MemoEditor->setPlainText("a");
  page.bRenameClick();
  EXPECT_FALSE(page.cpanelRenameToBeRenamed->isVisible());
  EXPECT_EQ(host.UI.TakeMessages(),
            std::vector<std::string>{"Lists do not contain same number of Items"});
}

}  // namespace
}  // namespace tarnfox
