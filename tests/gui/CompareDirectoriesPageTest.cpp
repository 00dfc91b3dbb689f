// The "Compare Directories" page on a test host, with real folders on both sides.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "core/compare/DirectoryCompareRows.h"
#include "core/fileops/DeletedFilesLog.h"
#include "gui/compare/CompareDirectoriesPage.h"
#include "gui/compare/EmptyFoldersPanel.h"
#include "support/Fixture.h"
#include "support/TestViewHost.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::TTestViewHost;

// Converts a std::string to a QString, for widget text and expected strings.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Left and right folders with one pair of every kind, the page on a shown test host.
struct TComparePage : ::testing::Test {
  // Members initialize in declaration order. left, right and host read paths from dir, and page
  // needs host, so this order must stay.
  TTempDir dir;
  std::string left = dir.Dir("left");
  std::string right = dir.Dir("right");
  TTestViewHost host{TPlatform::Default(), dir.Dir("settings") + "/", dir.Dir("temp") + "/"};
  TFormCompareDirectories page{host, &host};
  // Collects every question passed to Confirm, so tests can check what was asked.
  QStringList Questions;

  void SetUp() override {
    Pair("same.txt", 1000);
    Pair("sub/deeper/nested.txt", 10);
    Pair("empty.dat", 0);
    Pair("loose.bin", 300);
    // Same 300 bytes on both sides, but the right file is filled with 'y', so the pair ends as a
    // loose copy.
    dir.File("right/loose.bin", 300, 0, 'y');
    Pair("longer.txt", 100);
    dir.File("right/longer.txt", 101);
    dir.File("left/only/left.txt", 5);
    dir.File("right/right only.txt", 5);
    // Two files on each side whose names differ only in case.
    dir.File("left/Case.txt", 3, 0, 'a');
    // Case.txt matches on both sides. case.txt holds 'b' on the left and 'c' on the right, so it
    // compares as a loose copy.
    dir.File("left/case.txt", 3, 0, 'b');
    dir.File("right/Case.txt", 3, 0, 'a');
    dir.File("right/case.txt", 3, 0, 'c');
    dir.File("left/no dot", 4);
    dir.File("right/no dot", 4);
    // Every confirmation is answered yes. The empty-folders panel shares the same answer, so no
    // dialog ever blocks a test.
    page.Confirm = [this](const QString& question) {
      Questions << question;
      return true;
    };
    page.panelEmptyFolders->Confirm = page.Confirm;
    // The host is shown so that isVisible reflects whether the page shows or hides a button.
    host.show();
  }
  void Pair(const std::string& name, int64_t size) {
    dir.File("left/" + name, size);
    dir.File("right/" + name, size);
  }
  void ScanAndCompare(const std::string& a, const std::string& b) {
    page.edLeftCompareDirectory->setText(Q(a));
    page.edRightCompareDirectory->setText(Q(b));
    page.btnScanSource->click();
    page.bCompareFolders->click();
  }
  // Outcome text by path below the left folder, for the rows shown.
  std::map<std::string, std::string> Shown() const {
    // Rows are keyed by their path relative to the left folder taken at scan time. Editing or
    // swapping the folder fields afterwards does not change the keys.
    std::map<std::string, std::string> rows;
    for (const TFileEntryCompare* row : page.Lvx.LvItems)
      rows[RelativeFileName(*row, page.scannedDirectoryLEFT)] = CompareStatusToString(row->Status());
    return rows;
  }
  // Clears the selection first, then selects the whole row of each named file. Compare then works
  // only on those rows.
  void Select(const std::vector<std::string>& names) {
    page.lvFilesList->clearSelection();
    for (size_t i = 0; i < page.Lvx.LvItems.size(); ++i)
      for (const std::string& name : names)
        if (RelativeFileName(*page.Lvx.LvItems[i], page.scannedDirectoryLEFT) == name)
          page.lvFilesList->selectionModel()->select(
              page.lvFilesList->model()->index(static_cast<int>(i), 0),
              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
};

TEST_F(TComparePage, ScanCompareAndTheFilters) {
  // The initial "*.*" leaves out names without a dot.
  page.edLeftCompareDirectory->setText(Q(left));
  // Only left files with a dot are listed, eight of them: 1000 + 10 + 0 + 300 + 100 + 5 + 3 + 3 =
  // 1421 bytes.
  page.edRightCompareDirectory->setText(Q(right));
  page.btnScanSource->click();
  EXPECT_EQ(page.Lvx.LvItems.size(), 8u);
  // The status line is read as shown; this status bar prints "bytes" without a blank and without a
  // comma before "Size".
  EXPECT_EQ(host.Statuses2.back().toStdString(), "Total files: 8 Size: 1.39KB, 1,421bytes");
  EXPECT_FALSE(page.bDeleteFromDisk->isVisible());
  // The scan appends the trailing separator to the folder field.
  EXPECT_EQ(page.edLeftCompareDirectory->text(), Q(left + "/"));

  // With "*" and a minimum of 0 bytes, "no dot" (4 bytes) joins the list, giving nine rows and
  // 1425 bytes.
  page.edCompareFilter->setText("*");
  page.cbMin->setCurrentText("bytes");
  page.edMinSize->setValue(0);
  page.btnScanSource->click();
  EXPECT_EQ(page.Lvx.LvItems.size(), 9u);
  // Folders swapped after the scan do not change what is compared.
  page.labelSwapFoldersClick();
  // The swap only exchanges the two folder fields.
  EXPECT_EQ(page.edLeftCompareDirectory->text(), Q(right + "/"));
  page.bCompareFolders->click();
  const std::map<std::string, std::string> expected = {
      {"same.txt", "IDENTICAL"},           {"sub/deeper/nested.txt", "IDENTICAL"},
      {"empty.dat", "IDENTICAL"},          {"loose.bin", "loose copy"},
      {"longer.txt", "size is different"}, {"only/left.txt", "right-file not found"},
      {"Case.txt", "IDENTICAL"},           {"case.txt", "loose copy"},
      {"no dot", "IDENTICAL"}};
  EXPECT_EQ(Shown(), expected);
  EXPECT_TRUE(page.bDeleteFromDisk->isVisible());
  EXPECT_TRUE(page.btnChangeFileDates->isVisible());
  // Once the comparison ends, Cancel is hidden again and no operation is left in progress.
  EXPECT_FALSE(page.bCancelCompareDirectories->isVisible());
  EXPECT_FALSE(host.Operations().OperationInProgress());
  EXPECT_EQ(host.Statuses.back().toStdString(), "Total files: 9, Size: 1.39KB, 1,425 bytes");

  // With identical rows and loose copies hidden, only the size mismatch and the one-sided file
  // remain.
  page.cbShowIdentical->setChecked(false);
  page.cbLooseCopy->setChecked(false);
  EXPECT_EQ(Shown(), (std::map<std::string, std::string>{{"longer.txt", "size is different"},
                                                         {"only/left.txt", "right-file not found"}}));
  page.cbShowIdentical->setChecked(true);
  // The text filter matches anywhere in the path, and it applies together with the check boxes.
  page.edFilter->setText("deeper");
  EXPECT_EQ(Shown(), (std::map<std::string, std::string>{{"sub/deeper/nested.txt", "IDENTICAL"}}));
  page.edFilter->clear();
  page.cbLooseCopy->setChecked(true);

  // Comparing again touches only rows not compared yet; "Reset failed" makes the rest eligible.
  dir.File("right/longer.txt", 100);
  // longer.txt now has 100 bytes on both sides, but its row was compared already, so it keeps its
  // old outcome.
  page.bCompareFolders->click();
  EXPECT_EQ(Shown().at("longer.txt"), "size is different");
  // Identical rows keep their result, while the others, such as loose.bin, go back to no outcome
  // and can be compared again.
  page.ResetFailed();
  EXPECT_EQ(Shown().at("same.txt"), "IDENTICAL");
  EXPECT_EQ(Shown().at("loose.bin"), "");
  // With rows selected only they are compared.
  Select({"longer.txt"});
  // Only the selected row is compared. The reset loose.bin is left without an outcome.
  page.bCompareFolders->click();
  EXPECT_EQ(Shown().at("longer.txt"), "IDENTICAL");
  EXPECT_EQ(Shown().at("loose.bin"), "");
}

TEST_F(TComparePage, DeleteIdenticalConfirmsEachRightFileAndOffersEmptyFolders) {
  // The "*" filter brings "no dot" into the list as well.
  page.edCompareFilter->setText("*");
  ScanAndCompare(left, right);
  ASSERT_EQ(Shown().at("sub/deeper/nested.txt"), "IDENTICAL");
  // Changed after the comparison, within the same length: its left file must stay.
  dir.File("right/same.txt", 1000, 1500000000, 'z');

  // The left copy of each identical pair is deleted, while right files and loose copies stay.
  page.bDeleteFromDisk->click();
  EXPECT_EQ(Questions.back(), Q("You are about to delete identical files from " + left + "/?"));
  const auto shown = Shown();
  EXPECT_EQ(shown.at("sub/deeper/nested.txt"), "<deleted>");
  EXPECT_EQ(shown.at("empty.dat"), "<deleted>");
  EXPECT_EQ(shown.at("Case.txt"), "<deleted>");
  // same.txt changed on the right after the comparison, so it is checked again, kept, and reported
  // as an error.
  EXPECT_EQ(shown.at("same.txt"), "IDENTICAL");
  EXPECT_EQ(shown.at("case.txt"), "loose copy");
  TPlatform& platform = TPlatform::Default();
  EXPECT_TRUE(platform.FileExists(dir / "left/same.txt"));
  EXPECT_TRUE(platform.FileExists(dir / "left/case.txt"));
  // The comparison tells Case.txt and case.txt apart, so only the identical left Case.txt is
  // deleted.
  EXPECT_FALSE(platform.FileExists(dir / "left/Case.txt"));
  EXPECT_TRUE(platform.FileExists(dir / "right/Case.txt"));
  ASSERT_EQ(host.ErrorLines.size(), 1);
  EXPECT_TRUE(host.ErrorLines[0].startsWith(Q("Could not delete file: " + left + "/same.txt")))
      << host.ErrorLines[0].toStdString();
  EXPECT_TRUE(host.ErrorLines[0].contains("no longer identical")) << host.ErrorLines[0].toStdString();
  EXPECT_FALSE(host.Operations().OperationInProgress());

  // The deleted-files log in the settings folder gets one "deleting" line with CRLF for each file
  // removed. The refused same.txt never appears in it.
  const std::string log = ReadFileBytes(dir / ("settings/" + std::string(kDeletedFilesLogName)));
  EXPECT_NE(log.find("deleting " + left + "/sub/deeper/nested.txt\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("same.txt"), std::string::npos) << log;

  // Deleted rows stay visible under "Other".
  page.cbOther->setChecked(false);
  // Hiding "Other" hides the deleted rows, which shows that they are grouped there.
  EXPECT_EQ(Shown().count("empty.dat"), 0u);
  page.cbOther->setChecked(true);

  ASSERT_TRUE(page.panelEmptyFolders->isVisible());
  EXPECT_EQ(page.panelEmptyFolders->lbEmptyFolders->count(), 1);
  // Only left/sub/deeper/ is offered, since that is the folder the deletions emptied.
  EXPECT_EQ(page.panelEmptyFolders->lbEmptyFolders->item(0)->text(), Q(left + "/sub/deeper/"));
  page.panelEmptyFolders->bDeleteEmptyFolders->click();
  EXPECT_EQ(Questions.back(), "Are you sure you want to delete empty folders?");
  EXPECT_FALSE(page.panelEmptyFolders->isVisible());
  // Deleting the offered folder removes left/sub as well. The right side keeps its folders.
  EXPECT_FALSE(platform.DirectoryExists(dir / "left/sub"));
  EXPECT_TRUE(platform.DirectoryExists(dir / "right/sub/deeper"));
}

TEST_F(TComparePage, TheSameFolderByAnotherPathIsRefused) {
  // dir.Symlink creates alias, which points to the left folder.
  const std::string alias = dir.Symlink("alias", left);
  page.edCompareFilter->setText("*");
  // The right path reaches the left folder through a link and "..". It is refused, and no rows
  // remain.
  ScanAndCompare(left, alias + "/../alias");
  EXPECT_EQ(host.UI.TakeMessages(),
            std::vector<std::string>{"Directories point to the same location"});
  EXPECT_TRUE(page.Lvx.LvItems.empty());

  // With "debug" the scan goes on, but nothing is deleted and no date is changed.
  page.SetDebug(true);
  // Debug mode lets the scan and comparison run even though both roots are the same folder.
  ScanAndCompare(left, alias);
  ASSERT_EQ(Shown().at("same.txt"), "IDENTICAL");
  page.bDeleteFromDisk->click();
  page.btnChangeFileDates->click();
  // Both delete and change dates stop at the same-roots message, before asking for any
  // confirmation.
  EXPECT_EQ(host.UI.TakeMessages(), (std::vector<std::string>{kSameRootsMessage, kSameRootsMessage}));
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_TRUE(TPlatform::Default().FileExists(dir / "left/same.txt"));
}

TEST_F(TComparePage, ChangeFileDatesCopiesTheRightTimesToIdenticalLeftFiles) {
  // The right file keeps the same size and content but is given an older write time, and so is the
  // right loose.bin.
  dir.File("right/same.txt", 1000, 1400000000);
  dir.File("right/loose.bin", 300, 1400000000, 'y');
  ScanAndCompare(left, right);
  page.btnChangeFileDates->click();
  EXPECT_EQ(Questions.back(), Q("You are about to change file dates from " + left +
                                "/ to match file dates from " + right + "/"));
  TFileState same, loose;
  // Only the identical same.txt takes the right file's time. loose.bin is a loose copy, so its
  // left time stays as it was.
  ASSERT_TRUE(TPlatform::Default().GetFileState(dir / "left/same.txt", &same).ok());
  ASSERT_TRUE(TPlatform::Default().GetFileState(dir / "left/loose.bin", &loose).ok());
  EXPECT_EQ(same.LastWriteTime.Seconds, 1400000000);
  EXPECT_NE(loose.LastWriteTime.Seconds, 1400000000);

  // A right file gone since the comparison stops the walk with its message.
  ASSERT_TRUE(TPlatform::Default().DeleteFile(dir / "right/Case.txt").ok());
  // The walk checks each right file again, and the now missing right Case.txt ends the walk with
  // its message.
  page.btnChangeFileDates->click();
  EXPECT_EQ(host.UI.TakeMessages(),
            std::vector<std::string>{"right file not found\n\n" + right + "/Case.txt"});
}

TEST_F(TComparePage, ExternalComparisonAndExport) {
  ScanAndCompare(left, right);
  QStringList started;
  // Captures the program and arguments instead of starting a process, and reports success.
  page.StartExternal = [&](const QString& program, const QStringList& arguments) {
    started = QStringList{program} + arguments;
    return true;
  };
  // Makes the named row current. The external comparison acts on the current row, not on the
  // selection.
  const auto focus = [&](const std::string& name) {
    for (size_t i = 0; i < page.Lvx.LvItems.size(); ++i)
      if (RelativeFileName(*page.Lvx.LvItems[i], page.scannedDirectoryLEFT) == name)
        page.lvFilesList->setCurrentIndex(page.lvFilesList->model()->index(static_cast<int>(i), 0));
  };
  focus("loose.bin");
  // The command text is split on blanks, and the outer blanks are dropped. The left and right
  // paths of the row follow as the last two arguments.
  page.ComparisonProgram = [] { return QString(" meld --newtab "); };
  page.piWinMergeClick();
  EXPECT_EQ(started, (QStringList{"meld", "--newtab", Q(left + "/loose.bin"), Q(right + "/loose.bin")}));
  started.clear();
  // This row has no right file, so nothing is started and a message names the missing right path.
  focus("only/left.txt");
  page.piWinMergeClick();
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(host.UI.TakeMessages(),
            std::vector<std::string>{"right file not found\n\n" + right + "/only/left.txt"});

  const std::string exported = dir / "export.txt";
  // The export writes only the rows shown. The "loose" filter keeps loose.bin alone, because
  // "case.txt" does not contain the word.
  page.edFilter->setText("loose");
  page.AskExportFile = [&] { return Q(exported); };
  page.bExport->click();
  // The rows shown, after the heading line.
  const std::string text = ReadFileBytes(exported);
  // Everything after the first CRLF, which ends the heading line.
  const std::string row = text.substr(text.find("\r\n") + 2);
  // Each field is separated by a tab: left path, right path, size, and, last of all, the outcome
  // text.
  EXPECT_TRUE(row.starts_with(left + "/loose.bin\t" + right + "/loose.bin\t300\t")) << text;
  EXPECT_TRUE(row.ends_with("\tloose copy\r\n")) << text;
  // Exactly one row follows the heading.
  EXPECT_EQ(row.find("\r\n"), row.size() - 2) << text;
}

// Holds the comparison at the first right file whose path contains "sub/" until released.
class THeldRightFiles : public TPlatformWrapper {
 public:
  // Passes every call through to the default platform. Only GetFileState can pause.
  THeldRightFiles() : TPlatformWrapper(TPlatform::Default()) {}
  TStatus GetFileState(const std::string& path, TFileState* state) override {
    // exchange lets only the first right/sub/ lookup wait. That call runs on the comparison's
    // thread and polls Released every 5 ms; later lookups pass straight through.
    if (path.find("/right/sub/") != std::string::npos && !Reached.exchange(true))
      while (!Released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return TPlatformWrapper::GetFileState(path, state);
  }
  // Reached is set once the comparison is held, and Released lets it go on. Both are atomic
  // because two threads read and write them.
  std::atomic<bool> Reached{false}, Released{false};
};

TEST(CompareDirectoriesPage, CancelKeepsTheRowsNotReachedForTheNextCompare) {
  TTempDir dir;
  dir.File("left/top.txt", 10);
  dir.File("right/top.txt", 10);
  // top.txt sorts before the five sub files, so it is compared before the hold.
  for (int i = 0; i < 5; ++i) {
    dir.File("left/sub/f" + std::to_string(i) + ".txt", 10);
    dir.File("right/sub/f" + std::to_string(i) + ".txt", 10);
  }
  THeldRightFiles platform;
  TTestViewHost host(platform, dir.Dir("settings") + "/", dir.Dir("temp") + "/");
  TFormCompareDirectories page(host, &host);
  host.show();
  page.edLeftCompareDirectory->setText(Q(dir / "left"));
  page.edRightCompareDirectory->setText(Q(dir / "right"));
  page.btnScanSource->click();
  // One row per left file: top.txt plus five in sub.
  ASSERT_EQ(page.Lvx.LvItems.size(), 6u);

  // The flags capture, during the hold, whether Cancel was shown and whether the page was busy.
  bool cancelShown = false, busy = false;
  QTimer poll;
  // The timer fires while the comparison is held. It records the busy state and clicks Cancel
  // before releasing the held lookup, so the cancel is seen as soon as that file finishes.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Does nothing before the hold is reached or once it has been released, so Cancel is clicked
    // only once.
    if (!platform.Reached || platform.Released) return;
    cancelShown = page.bCancelCompareDirectories->isVisible();
    busy = host.Operations().OperationInProgress() && !page.bCompareFolders->isEnabled();
    page.bCancelCompareDirectories->click();
    platform.Released = true;
  });
  poll.start(10);
  // The click returns only after the comparison has ended, and the timer keeps firing while it
  // runs.
  page.bCompareFolders->click();
  poll.stop();
  EXPECT_TRUE(cancelShown);
  EXPECT_TRUE(busy);
  // After the cancel, the page is back to idle, and Compare can be clicked again.
  EXPECT_FALSE(page.bCancelCompareDirectories->isVisible());
  EXPECT_TRUE(page.bCompareFolders->isEnabled());
  QStringList outcomes;
  for (const TFileEntryCompare* row : page.Lvx.LvItems)
    outcomes << Q(CompareStatusToString(row->Status()));
  // The file held when Cancel came ends cancelled (no text), the ones after it keep theirs;
  // the next Compare takes up both.
  EXPECT_EQ(outcomes, (QStringList{"IDENTICAL", "", "", "", "", ""}));
  // The held row ends as FC_CANCELLED, and the rows after it stay FC_EMPTY. Both show no text, and
  // both are taken up by the next Compare.
  EXPECT_EQ(page.Lvx.LvItems[1]->Status(), FC_CANCELLED);
  EXPECT_EQ(page.Lvx.LvItems[2]->Status(), FC_EMPTY);

  page.bCompareFolders->click();
  outcomes.clear();
  for (const TFileEntryCompare* row : page.Lvx.LvItems)
    outcomes << Q(CompareStatusToString(row->Status()));
  // The second Compare finishes the five rows without an outcome, and top.txt keeps its earlier
  // result.
  EXPECT_EQ(outcomes, QStringList(6, "IDENTICAL"));
}

}  // namespace
}  // namespace tarnfox
