/*
 * Drives TFormMain through start-up arguments, scans, file operations, the settings panel and
 * snapshot saving, with one window per test over a fresh TTempDir. TWindowFixture points the
 * window's settings and temporary folders into that directory. A second window created on the same
 * dir therefore reads what the first one stored, which is how the restart tests work. Tests that
 * need an operation in flight use TGatedPlatform and OnProgressTick callbacks to act while it
 * runs. They then check the final state once the start call has returned.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QTableWidget>
#include <QTreeView>

#include "app/MainWindow.h"
#include "core/support/Text.h"
#include "gui/stats/FileStatisticsView.h"
#include "gui/stats/OverviewView.h"
#include "gui/stats/TreeSizeView.h"
#include "core/duplicates/CompareCache.h"
#include "gui/compare/CompareDirectoriesPage.h"
#include "gui/fileops/FileOperationPanel.h"
#include "gui/duplicates/DuplicatesPage.h"
#include "gui/tools/CompareFilesPage.h"
#include "gui/treemap/DiskTreeMapView.h"
#include "gui/widgets/FadingPopup.h"
#include "gui/widgets/PleaseWait.h"
#include "support/Fixture.h"
#include "support/GatedPlatform.h"
#include "support/SnapshotFixture.h"

namespace tarnfox {
namespace {

using testing::TGatedPlatform;
using testing::TTempDir;


struct TWindowFixture {
  TWindowFixture(TTempDir& dir, std::vector<std::string> args,
                 TPlatform& platform = TPlatform::Default()) {
    TMainWindowOptions options;
    options.Arguments = std::move(args);
    options.AppSettingsPath = dir.Dir("settings") + "/";
    options.PerUserTempFolder = dir.Dir("temp") + "/";
    // The window is built but not shown, so tests can set callbacks and fields before anything
    // starts.
    Window = std::make_unique<TFormMain>(platform, options);
    // Fixed to false, so whether popups appear does not depend on what the desktop reports.
    Window->PopupNotifier().ForegroundIsFullScreen = [] { return false; };
  }
  void ShowAndWaitUntilInitialized() {
    Window->show();
    // The EXPECT turns a stalled start-up into a reported failure after 20 seconds instead of a
    // hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window->programInitialized; }, 20000));
  }
  // Returns an empty QString when no popup sits in that slot.
  QString Popup(int slot) {
    TFormFadingPopup* popup = Window->PopupNotifier().PopupInSlot(slot);
    return popup ? popup->LabelText->text() : QString();
  }
  std::unique_ptr<TFormMain> Window;
};

// The two files of 100 and 50 bytes give a root SizeTotal of 150 and the status text "150b in 2
// files".
TEST(MainWindowTest, StartsOnAFolderAndScansIt) {
  TTempDir dir;
  dir.File("data/a", 100);
  dir.File("data/sub/b", 50);
  TWindowFixture f(dir, {dir / "data"});
  f.ShowAndWaitUntilInitialized();
  TTarnfoxCore& core = f.Window->Core();
  EXPECT_EQ(std::string(core.Tree.Root()->Name()), dir / "data");
  EXPECT_EQ(core.Tree.Root()->SizeTotal, 150);
  EXPECT_TRUE(f.Window->bTreeMap_SaveAsSnapshot3->isEnabled());
  EXPECT_TRUE(f.Window->DiskTreeMap()->bStartTreemap->isEnabled());
  EXPECT_FALSE(f.Window->OperationInProgress());
  EXPECT_TRUE(f.Window->panelMainSwitch->isVisible());
  EXPECT_EQ(f.Window->pcDisk->currentWidget(), f.Window->tsTreeMap);
  EXPECT_TRUE(f.Window->LabelStatus->text().contains("150b in 2 files"))
      << f.Window->LabelStatus->text().toStdString();
}

// `tarnfox FILE1 FILE2`: the window holds the file comparison alone and runs it at once.
TEST(MainWindowTest, TwoFilesOpenTheStandAloneComparison) {
  TTempDir dir;
  dir.File("one.txt", 300, 0, 'a');
  dir.File("two.txt", 300, 0, 'b');
  TWindowFixture f(dir, {dir / "one.txt", dir / "two.txt"});
  f.ShowAndWaitUntilInitialized();
  auto* page = f.Window->findChild<TFormCompareFiles*>("tsCompareFiles");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(f.Window->pcMain->currentWidget(), page);
  EXPECT_FALSE(f.Window->menuBar()->isVisible());
  EXPECT_LE(f.Window->width(), 600);
  EXPECT_LE(f.Window->height(), 400);
  // The files have equal length but different bytes ('a' and 'b'), which the comparison reports as
  // "loose copy".
  EXPECT_EQ(page->edFileCompareResult->text(), "loose copy");
  // At most 2 entries shows that no folder was scanned into the tree.
  EXPECT_LE(f.Window->Core().Tree.TreeMapEntries.Count(), 2) << "nothing was scanned";
}

// `tarnfox FOLDER1 FOLDER2`: the window holds the folder comparison alone, scans and compares
// at once, and keeps the identical pairs in the comparison cache when it closes.
TEST(MainWindowTest, TwoFoldersOpenTheStandAloneComparison) {
  // a.txt matches, b.txt has equal size but other bytes, and c.txt exists only on the left.
  TTempDir dir;
  dir.File("one/a.txt", 30, 0, 'a');
  dir.File("two/a.txt", 30, 0, 'a');
  dir.File("one/sub/b.txt", 20, 0, 'b');
  dir.File("two/sub/b.txt", 20, 0, 'c');
  dir.File("one/c.txt", 5);
  TWindowFixture f(dir, {dir / "one", dir / "two"});
  f.ShowAndWaitUntilInitialized();
  auto* page = f.Window->findChild<TFormCompareDirectories*>("tsCompareDirectories");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(f.Window->pcMain->currentWidget(), page);
  EXPECT_FALSE(f.Window->menuBar()->isVisible());
  EXPECT_FALSE(page->bCompareDirectoriesBack->isVisible());
  std::map<std::string, std::string> outcomes;
  for (const TFileEntryCompare* row : page->Lvx.LvItems)
    outcomes[row->FileName] = CompareStatusToString(row->Status());
  EXPECT_EQ(outcomes, (std::map<std::string, std::string>{{"a.txt", "IDENTICAL"},
                                                          {"b.txt", "loose copy"},
                                                          {"c.txt", "right-file not found"}}));
  EXPECT_TRUE(page->bDeleteFromDisk->isVisible());
  EXPECT_LE(f.Window->Core().Tree.TreeMapEntries.Count(), 2) << "nothing was scanned";
  // The identical pairs are written when the window goes away, so the cache file is read only
  // after reset.
  f.Window.reset();
  const std::string identical = testing::ReadFileBytes(dir / (std::string("settings/") + kCompareCacheIdenticalName));
  EXPECT_NE(identical.find(dir / "one/a.txt|"), std::string::npos) << identical;
}

TEST(MainWindowTest, RescanFromTheFileMenuShowsAChangedFolder) {
  TTempDir dir;
  dir.File("data/a", 100);
  TWindowFixture f(dir, {dir / "data"});
  f.ShowAndWaitUntilInitialized();
  EXPECT_EQ(f.Window->Core().Tree.Root()->SizeTotal, 100);
  dir.File("data/b", 20);
  auto* rescan = f.Window->findChild<QAction*>("miRescan");
  ASSERT_NE(rescan, nullptr);
  EXPECT_EQ(rescan->shortcut(), QKeySequence(Qt::Key_F5));
  // The new total is checked right after trigger: 100 + 20 = 120.
  rescan->trigger();
  EXPECT_EQ(f.Window->Core().Tree.Root()->SizeTotal, 120);
  for (const char* name : {"miScanFolder", "miOpenSnapshot", "miSaveSnapshot", "miQuit", "miAbout"})
    EXPECT_NE(f.Window->findChild<QAction*>(name), nullptr) << name;
}

// Without the monitor, what the window's own file operations change still reaches the tree.
TEST(MainWindowTest, FileOperationsUpdateTheTreeWithoutTheMonitor) {
  TTempDir dir;
  dir.File("data/a", 100);
  dir.File("data/sub/b", 50);
  TWindowFixture f(dir, {dir / "data"});
  f.ShowAndWaitUntilInitialized();
  // The monitor is off, so only the panel's own updates can change the tree.
  ASSERT_FALSE(f.Window->DiskTreeMap()->cbMonitorChanges->isChecked());
  TTreeModel& tree = f.Window->Core().Tree;
  const auto child = [&](TDiskTreeMapEntry* folder, std::string_view name) -> TDiskTreeMapEntry* {
    for (TDiskTreeMapEntry* e : folder->ChildrenEntries)
      if (name == e->Name()) return e;
    return nullptr;
  };
  TFileOperationPanel& panel = *f.Window->cpanelFileOperation;
  // Both callbacks answer yes, so no dialog blocks the test and deletion is permanent.
  panel.Confirm = [](const QString&) { return true; };
  panel.PermanentDeletionWanted = [] { return true; };

  panel.ShowFileOperationPanel(TFileOperationPanel::kDelete, {QString::fromStdString(dir / "data/sub/b")});
  panel.bDeleteSelectedClick();
  {
    // The tree is read while holding TreeLock. Deleting sub/b takes 150 − 50 = 100, and the now
    // empty sub stays in the tree.
    std::lock_guard lock(tree.TreeLock);
    EXPECT_EQ(tree.Root()->SizeTotal, 100);
    ASSERT_NE(child(tree.Root(), "sub"), nullptr);
    EXPECT_EQ(child(child(tree.Root(), "sub"), "b"), nullptr);
  }

  panel.ShowFileOperationPanel(TFileOperationPanel::kCopy, {QString::fromStdString(dir / "data/a")});
  panel.edDestinationDirectory->setText(QString::fromStdString(dir / "data/sub"));
  panel.ActionCopyFilesExecute();
  // The lock is held to the end of the test. Copying a (100) into sub gives 100 + 100 = 200.
  std::lock_guard lock(tree.TreeLock);
  EXPECT_EQ(tree.Root()->SizeTotal, 200);
  TDiskTreeMapEntry* copy = child(child(tree.Root(), "sub"), "a");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->SizeTotal, 100);
}

TEST(MainWindowTest, PauseResumeCancelAndTheOperationGuard) {
  TTempDir dir;
  // 40 files in all; the 20 under "gate" are held by TGatedPlatform until OpenGate, so the scan
  // stays running across several ticks.
  for (int i = 0; i < 20; ++i) dir.File("data/a/f" + std::to_string(i), 10);
  for (int i = 0; i < 20; ++i) dir.File("data/gate/g" + std::to_string(i), 10);
  TGatedPlatform platform("gate");
  TWindowFixture f(dir, {}, platform);
  f.Window->show();
  TFormDiskTreeMap* view = f.Window->DiskTreeMap();
  view->edTreemapDirectory->setText(QString::fromStdString(dir / "data"));

  int tick = 0;
  QString pausedSpinner, pausedCaption, resumedCaption;
  bool pausedFlag = false, guardSaidNo = false;
  view->OnProgressTick = [&](TFormPleaseWait* progress) {
    // Ticks without a progress window are neither counted nor acted on.
    if (!progress) return;
    ++tick;
    // Tick 2 tries a second start, which the guard refuses with a popup, and then pauses. Tick 3
    // sees the "--" spinner while paused and resumes. Tick 4 cancels and opens the gate so the
    // scan can end.
    if (tick == 2) {
      EXPECT_TRUE(f.Window->OperationInProgress());
      view->bStartTreemapClick();  // a second start is refused
      guardSaidNo = f.Popup(1) == "Another operation is in progress";
      QTest::mouseClick(progress->bPause, Qt::LeftButton);
      pausedFlag = f.Window->Core().Control.PauseRequested;
      pausedCaption = progress->bPause->text();
    } else if (tick == 3) {
      pausedSpinner = progress->Label2->text();
      QTest::mouseClick(progress->bPause, Qt::LeftButton);
      resumedCaption = progress->bPause->text();
    } else if (tick == 4) {
      QTest::mouseClick(progress->bCancel, Qt::LeftButton);
      EXPECT_FALSE(progress->bCancel->isEnabled());
      platform.OpenGate();
    }
  };
  view->bStartTreemapClick();
  EXPECT_TRUE(guardSaidNo);
  EXPECT_TRUE(pausedFlag);
  EXPECT_EQ(pausedCaption, "Resume");
  EXPECT_EQ(pausedSpinner, "--");
  EXPECT_EQ(resumedCaption, "Pause");
  EXPECT_TRUE(f.Window->Core().Control.CancelRequested);
  // The partial scan can still be saved.
  EXPECT_TRUE(f.Window->bTreeMap_SaveAsSnapshot3->isEnabled());
  EXPECT_FALSE(f.Window->OperationInProgress());
  // Fewer than 40 files shows that the cancel cut the scan short.
  EXPECT_LT(f.Window->Core().Tree.DirectoryEntries[0]->TotalFiles, 40);
}

TEST(MainWindowTest, MessagesPanelKeepsTheFocusWhereItWas) {
  TTempDir dir;
  TWindowFixture f(dir, {dir.Path()});
  f.ShowAndWaitUntilInitialized();
  f.Window->activateWindow();
  QLineEdit* box = f.Window->DiskTreeMap()->edTreemapDirectory;
  box->setFocus();
  QApplication::processEvents();
  f.Window->AddErrorLine("first");
  f.Window->AddErrorLine("second");
  EXPECT_TRUE(f.Window->cpanelErrorLog->isVisible());
  // The newest line comes first, and adding lines leaves the keyboard focus in the box.
  EXPECT_EQ(f.Window->memoErrorLog->toPlainText(), "second\nfirst");
  EXPECT_EQ(QApplication::focusWidget(), box);
  QTest::mouseClick(f.Window->cpanelErrorLog->findChild<QToolButton*>("cpanelErrorLogClose"),
                    Qt::LeftButton);
  EXPECT_FALSE(f.Window->cpanelErrorLog->isVisible());
  // Closing the panel also empties the log.
  EXPECT_EQ(f.Window->memoErrorLog->toPlainText(), "");
}

TEST(MainWindowTest, SaveWithACommentThenLoadByBareName) {
  TTempDir dir;
  dir.File("data/a", 100);
  TWindowFixture f(dir, {dir / "data"});
  f.ShowAndWaitUntilInitialized();
  QTest::mouseClick(f.Window->bTreeMap_SaveAsSnapshot3, Qt::LeftButton);
  ASSERT_TRUE(f.Window->panelSaveSnapshot->isVisible());
  const QString offered = f.Window->Edit1->text();
  EXPECT_TRUE(offered.endsWith(".snapshot") && !offered.contains("temp_snapshot")) << offered.toStdString();
  // The ":" in the comment becomes "_" in the file name, which is checked below as " - trip_
  // Rome.snapshot".
  QTest::keyClicks(f.Window->edSaveSnapshotComment, "trip: Rome");
  QTest::mouseClick(f.Window->btnSaveSnapshotNow, Qt::LeftButton);
  EXPECT_FALSE(f.Window->panelSaveSnapshot->isVisible());
  EXPECT_FALSE(f.Window->bTreeMap_SaveAsSnapshot3->isEnabled());
  EXPECT_EQ(f.Popup(1), "Snapshot saved");
  QString saved = offered;
  saved.replace(".snapshot", " - trip_ Rome.snapshot");
  EXPECT_TRUE(TPlatform::Default().FileExists(dir.Path() + "/settings/" + saved.toStdString()));

  TFormDiskTreeMap* view = f.Window->DiskTreeMap();
  // A bare name is looked up in the settings folder, as ScanSource shows below.
  view->edTreemapDirectory->setText(saved);
  view->bStartTreemapClick();
  EXPECT_EQ(f.Window->Core().ScanSource, dir.Path() + "/settings/" + saved.toStdString());
  EXPECT_EQ(f.Window->Core().Tree.Root()->SizeTotal, 100);
  EXPECT_FALSE(f.Window->bTreeMap_SaveAsSnapshot3->isEnabled());  // nothing new to save
}

TEST(MainWindowTest, TheCommentGoesBeforeTheFinalExtensionOnly) {
  TTempDir dir;
  dir.File("old.snapshot.d/a", 100);
  TWindowFixture f(dir, {dir / "old.snapshot.d"});
  f.ShowAndWaitUntilInitialized();
  QTest::mouseClick(f.Window->bTreeMap_SaveAsSnapshot3, Qt::LeftButton);
  const QString offered = f.Window->Edit1->text();
  ASSERT_TRUE(offered.contains("old.snapshot.d_") && offered.endsWith(".snapshot"))
      << offered.toStdString();
  QTest::keyClicks(f.Window->edSaveSnapshotComment, "c");
  QTest::mouseClick(f.Window->btnSaveSnapshotNow, Qt::LeftButton);
  // chopped(9) removes the final ".snapshot" (9 characters). The comment goes there, not after the
  // ".snapshot" inside "old.snapshot.d".
  const QString saved = offered.chopped(9) + " - c.snapshot";
  EXPECT_TRUE(TPlatform::Default().FileExists(dir.Path() + "/settings/" + saved.toStdString()))
      << saved.toStdString();
}

TEST(MainWindowTest, SettingsSurviveARestartAndAStoredFolderIsNotRescanned) {
  TTempDir dir;
  dir.File("data/a", 100);
  {
    TWindowFixture f(dir, {dir / "data"});
    f.ShowAndWaitUntilInitialized();
    f.Window->ShowSettingsPanel("Treemap");
    EXPECT_TRUE(f.Window->panelSettings->isVisible());
    f.Window->cbAutoUpdateTreemap->setChecked(false);
    QTest::mouseClick(f.Window->panelSettings->findChild<QPushButton*>("bCloseSettings"),
                      Qt::LeftButton);
    EXPECT_FALSE(f.Window->panelSettings->isVisible());
    // Closing the window writes tarnfox.ini, which the next window reads.
    f.Window->close();
  }
  EXPECT_TRUE(TPlatform::Default().FileExists(dir.Path() + "/settings/tarnfox.ini"));
  TWindowFixture again(dir, {});
  again.ShowAndWaitUntilInitialized();
  EXPECT_EQ(again.Window->DiskTreeMap()->edTreemapDirectory->text().toStdString(), dir / "data");
  EXPECT_FALSE(again.Window->cbAutoUpdateTreemap->isChecked());
  // The stored folder is put back in the box but is not scanned when no argument is given.
  EXPECT_EQ(again.Window->Core().Tree.TreeMapEntries.Count(), 0);  // nothing scanned
}

// "Size shown" and "Count hard links once" are kept with the settings and set the tree's mode
// when the window starts again.
TEST(MainWindowTest, SizeSettingsSurviveARestart) {
  TTempDir dir;
  dir.File("data/a", 100);
  {
    TWindowFixture f(dir, {dir / "data"});
    f.ShowAndWaitUntilInitialized();
    EXPECT_EQ(f.Window->rgSizeShown->currentText(), "apparent size");
    EXPECT_TRUE(f.Window->cbCountHardLinksOnce->isChecked());
    f.Window->ShowSettingsPanel("Treemap");
    // Index 1 of rgSizeShown is "disk usage", as the restart check below reads back.
    f.Window->rgSizeShown->setCurrentIndex(1);
    f.Window->cbCountHardLinksOnce->setChecked(false);
    QTest::mouseClick(f.Window->panelSettings->findChild<QPushButton*>("bCloseSettings"),
                      Qt::LeftButton);
    f.Window->close();
  }
  TWindowFixture again(dir, {});
  again.ShowAndWaitUntilInitialized();
  EXPECT_EQ(again.Window->rgSizeShown->currentText(), "disk usage");
  EXPECT_FALSE(again.Window->cbCountHardLinksOnce->isChecked());
  // The mode matches the two settings chosen before the restart.
  EXPECT_EQ(again.Window->Core().Tree.SizeMode, (TSizeMode{true, false}));
}

// A sparse file of 64 MiB in a/ takes a few KiB; b/ holds 1 MiB written. Switching to disk
// usage shrinks the status line's total and the overview's "Total size:", takes the sparse
// file off the list of files over 5 MB and puts b/ before a/ in the tree size view; switching
// back restores all of it.
TEST(MainWindowTest, SwitchingTheSizeShownChangesTheViews) {
  TTempDir dir;
  dir.Dir("data/a");
  dir.File("data/b/real.bin", 1 << 20);
  {
    // ftruncate sets a 64 MiB length, and the single byte at 32 MiB is the only data written. On a
    // file system with sparse files, few blocks are allocated.
    const int fd = ::open((dir / "data/a/sparse.img").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
    ASSERT_EQ(::pwrite(fd, "x", 1, 32 << 20), 1);
    ::close(fd);
  }
  struct stat sparse{}, real{};
  ASSERT_EQ(::stat((dir / "data/a/sparse.img").c_str(), &sparse), 0);
  ASSERT_EQ(::stat((dir / "data/b/real.bin").c_str(), &real), 0);
  // The test is meaningful only if the sparse file occupies fewer blocks than the 1 MiB file.
  if (sparse.st_blocks >= real.st_blocks) GTEST_SKIP() << "the file system keeps no sparse files";
  TWindowFixture f(dir, {dir / "data"});
  f.ShowAndWaitUntilInitialized();
  TFormMain& w = *f.Window;
  auto totalRow = [&] { return w.tsVolumeStatistics->lvOverview->item(3, 1)->text(); };
  auto fileRows = [&] { return w.tsFileStatistics->lvFileStatistics->model()->rowCount(); };
  auto firstSubfolder = [&] {
    const QAbstractItemModel* tree = w.tsTreeSize->treeview1->model();
    return tree->index(0, 0, tree->index(0, 0)).data().toString().trimmed();
  };
  // The apparent size is 67108864 + 1048576 = 68157440 bytes.
  const int64_t apparent = (64 << 20) + (1 << 20);
  // st_blocks counts 512-byte units, so this is the space actually allocated.
  const int64_t used = (sparse.st_blocks + real.st_blocks) * 512;
  // Two rounds show that switching back to apparent size restores every view for the next round.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(w.LabelStatus->text().contains(QString::fromStdString(SizeToGBMB(apparent))))
        << w.LabelStatus->text().toStdString();
    EXPECT_EQ(totalRow(), QString::fromStdString(IntToStrN(apparent)));
    // Apparent size puts only the 64 MiB file on the list of files over 5 MB; disk usage empties
    // the list.
    EXPECT_EQ(fileRows(), 1);
    EXPECT_TRUE(firstSubfolder().endsWith(" a")) << firstSubfolder().toStdString();

    w.rgSizeShown->setCurrentIndex(1);
    EXPECT_EQ(w.Core().Tree.Root()->SizeTotal, used);
    EXPECT_TRUE(w.LabelStatus->text().contains(QString::fromStdString(SizeToGBMB(used))))
        << w.LabelStatus->text().toStdString();
    EXPECT_EQ(totalRow(), QString::fromStdString(IntToStrN(used)));
    EXPECT_EQ(fileRows(), 0);
    EXPECT_TRUE(firstSubfolder().endsWith(" b")) << firstSubfolder().toStdString();
    w.rgSizeShown->setCurrentIndex(0);
  }
}

// The scan's sink counts with the mode it started with: a switch while it runs waits for its end,
// and the finished tree then shows disk usage throughout.
TEST(MainWindowTest, ASizeSwitchDuringAScanAppliesWhenItEnds) {
  TTempDir dir;
  for (int i = 0; i < 5; ++i) dir.File("data/a/f" + std::to_string(i), 10);
  for (int i = 0; i < 5; ++i) dir.File("data/gate/g" + std::to_string(i), 10);
  int64_t used = 0;
  for (const char* folder : {"data/a", "data/gate"})
    for (int i = 0; i < 5; ++i) {
      struct stat st{};
      // folder[5] is the character after "data/", either 'a' or 'g', which picks the "f" or "g"
      // file prefix.
      const std::string name = std::string(folder) + (folder[5] == 'a' ? "/f" : "/g") +
                               std::to_string(i);
      ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
      used += st.st_blocks * 512;
    }
  TGatedPlatform platform("gate");
  TWindowFixture f(dir, {}, platform);
  f.Window->show();
  TFormDiskTreeMap* view = f.Window->DiskTreeMap();
  view->edTreemapDirectory->setText(QString::fromStdString(dir / "data"));
  bool switchedWhileRunning = false;
  view->OnProgressTick = [&](TFormPleaseWait* progress) {
    // Only the first tick with a progress window acts. It switches the size shown mid-scan and
    // then opens the gate so the scan can finish.
    if (!progress || switchedWhileRunning) return;
    switchedWhileRunning = true;
    f.Window->rgSizeShown->setCurrentIndex(1);
    std::lock_guard lock(f.Window->Core().Tree.TreeLock);
    // While the scan runs, the tree keeps the mode it started with.
    EXPECT_FALSE(f.Window->Core().Tree.SizeMode.DiskUsage);
    platform.OpenGate();
  };
  view->bStartTreemapClick();
  ASSERT_TRUE(switchedWhileRunning);
  // Gives the event loop 50 ms, after which the finished tree must show disk usage.
  QTest::qWait(50);
  TTreeModel& tree = f.Window->Core().Tree;
  EXPECT_TRUE(tree.SizeMode.DiskUsage);
  EXPECT_EQ(tree.Root()->SizeTotal, used);
  EXPECT_EQ(tree.DirectoryEntries[0]->TotalSize, used);
  EXPECT_EQ(f.Window->tsVolumeStatistics->lvOverview->item(3, 1)->text(),
            QString::fromStdString(IntToStrN(used)));
}

// `tarnfox duplicates fn=FILE` opens the duplicates page on the files FILE names; the folder
// list searched and its session are kept with the settings.
TEST(MainWindowTest, DuplicatesFromAListOfFilesAndTheSessionAfterARestart) {
  TTempDir dir;
  dir.File("data/a.bin", 2048, 0, 'A');
  dir.File("data/b.bin", 2048, 0, 'A');
  // The list names both 2048-byte files, one path per line.
  testing::WriteFileBytes(dir / "list.txt", dir / "data/a.bin\n" + dir / "data/b.bin\n");
  {
    TWindowFixture f(dir, {"duplicates", "fn=" + dir / "list.txt"});
    f.ShowAndWaitUntilInitialized();
    auto* page = f.Window->findChild<TFormDuplicates*>("tsDuplicates");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(f.Window->pcMain->currentWidget(), page);
    EXPECT_EQ(page->lblFilesInList->text(), "Files in list: 2");
    // A minimum size of 0 lets the 2048-byte files qualify whatever the default is.
    page->edMinSize->setValue(0);
    page->edPathList->setText(QString::fromStdString(dir / "data"));
    page->bScanDuplicatesClick();
    EXPECT_EQ(page->lvDuplicates->model()->rowCount(), 3);
    f.Window->ShowSettingsPanel("Treemap");
    QTest::mouseClick(f.Window->panelSettings->findChild<QPushButton*>("bCloseSettings"),
                      Qt::LeftButton);
    f.Window->close();
  }
  // The second window is given a folder, yet the duplicates page still returns with the stored
  // folder list and session.
  TWindowFixture again(dir, {dir / "data"});
  again.ShowAndWaitUntilInitialized();
  auto* page = again.Window->findChild<TFormDuplicates*>("tsDuplicates");
  EXPECT_EQ(page->edPathList->text().toStdString(), dir / "data");
  EXPECT_EQ(page->Sessions(), std::vector<std::string>{dir / "data"});
}

// The loader fills the tree the window lays out and draws: while a large snapshot loads, the
// window is resized (which lays the treemap out again) and repainted on every progress tick.
// Under ThreadSanitizer (./test runs it so) the load spans many ticks, and any change to the
// tree made outside the tree lock is reported; an optimised build may finish before a tick.
TEST(MainWindowTest, ResizeAndRepaintWhileALargeSnapshotLoads) {
  TTempDir dir;
  // Few folders with many files each: the worker publishes its status once per folder, which
  // orders everything written before it; the files of one folder are written in between.
  constexpr int kFolders = 4, kFilesPerFolder = 100000;
  // The body holds one line per folder, followed by its files. A file's second field is its size,
  // here i + 1.
  std::vector<std::string> body{"|files.v2|", "|/data/"};
  for (int d = 0; d < kFolders; ++d) {
    body.push_back("|/data/d" + std::to_string(d) + "/|2014-01-01 10:00:00.000|"
                   "2014-01-01 10:00:00.000|16");
    for (int i = 0; i < kFilesPerFolder; ++i)
      body.push_back("f" + std::to_string(i) + "|" + std::to_string(i + 1) +
                     "|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32");
  }
  const std::string file = dir / "large.snapshot";
  testing::WriteSnapshotFile(file, body);

  TWindowFixture f(dir, {dir.Dir("startup")});
  f.ShowAndWaitUntilInitialized();
  TFormDiskTreeMap* view = f.Window->DiskTreeMap();
  int ticks = 0;
  view->OnProgressTick = [&](TFormPleaseWait*) {
    ++ticks;
    // Sizes alternate on every tick, so each tick changes the geometry and the treemap is laid out
    // again.
    f.Window->resize(ticks % 2 ? 900 : 1000, ticks % 2 ? 600 : 700);
    QApplication::processEvents();
    (void)f.Window->grab();
  };
  view->edTreemapDirectory->setText(QString::fromStdString(file));
  view->bStartTreemapClick();

  EXPECT_GT(ticks, 0);
  TTreeModel& tree = f.Window->Core().Tree;
  // Sizes 1 to 100000 sum to 100000 × 100001 / 2 = 5000050000 per folder, and 20000200000 over the
  // four folders.
  const int64_t perFolder = int64_t{kFilesPerFolder} * (kFilesPerFolder + 1) / 2;
  EXPECT_EQ(tree.Root()->SizeTotal, perFolder * kFolders);
  // 2 + 4 + 400000 = 400006 entries, so every line of the body reached the tree.
  EXPECT_EQ(tree.TreeMapEntries.Count(), 2 + kFolders + kFolders * kFilesPerFolder);
  EXPECT_TRUE(f.Window->UI().ShownMessages().empty());
}

}  // namespace
}  // namespace tarnfox
