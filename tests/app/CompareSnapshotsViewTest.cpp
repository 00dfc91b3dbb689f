#include "gui/compare/CompareSnapshotsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "app/MainWindow.h"
#include "gui/OperationGuard.h"
#include "gui/treemap/DiskTreeMapView.h"
#include "core/model/ScanJob.h"
#include "gui/widgets/FadingPopup.h"
#include "gui/widgets/PleaseWait.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;
namespace fs = std::filesystem;

constexpr int64_t kT0 = 1400000000;

// Scans `folder` with the real scanner and keeps its temporary snapshot as `target`, dated
// `mtime` (seconds since the Unix epoch).
void SnapshotOf(TTempDir& dir, const std::string& folder, const std::string& target,
                int64_t mtime) {
  TRecordingUserInterface ui;
  TPlatform& platform = TPlatform::Default();
  platform.CreateDirectories(dir / "scan-settings");
  platform.CreateDirectories(dir / "scan-temp");
  TTarnfoxCore core(platform, ui, dir / "scan-settings/", dir / "scan-temp/");
  ASSERT_TRUE(RunScanJob(core, folder, {}, 2).Started);
  ASSERT_TRUE(platform.RenameNoReplace(core.CurrentSnapshotFile, target).ok());
  fs::last_write_time(target, fs::file_time_type::clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(mtime))));
}

// A main window (not shown) with the page, and two snapshots of a changed tree in the
// snapshots folder: "before.snapshot" (older) and "after.snapshot" (newer).
struct TPageFixture {
  TPageFixture() {
    const std::string settings = dir.Dir("settings") + "/";
    dir.File("data/keep.txt", 100, kT0);
    dir.File("data/grow.txt", 10, kT0);
    dir.File("data/del.txt", 40, kT0);
    dir.File("data/old name.txt", 50, kT0);
    dir.File("data/a/moveme.bin", 60, kT0);
    dir.File("data/gone/y", 6, kT0);
    dir.Dir("data/b");
    SnapshotOf(dir, Root(), settings + "before.snapshot", kT0 + 1000);
    dir.File("data/grow.txt", 20, kT0 + 50);
    fs::remove(dir / "data/del.txt");
    fs::rename(dir / "data/old name.txt", dir / "data/new name.txt");
    fs::rename(dir / "data/a/moveme.bin", dir / "data/b/moveme.bin");
    dir.File("data/add.txt", 70, kT0 + 99);
    dir.File("data/c/x", 5, kT0);
    fs::remove_all(dir / "data/gone");
    SnapshotOf(dir, Root(), settings + "after.snapshot", kT0 + 2000);

    // The window starts with a small scan of its own (without a folder it would scan "/");
    // it ends before the test begins.
    TMainWindowOptions options;
    options.Arguments = {dir.Dir("startup")};
    options.AppSettingsPath = settings;
    options.PerUserTempFolder = dir.Dir("temp") + "/";
    Window = std::make_unique<TFormMain>(TPlatform::Default(), options);
    Window->PopupNotifier().ForegroundIsFullScreen = [] { return false; };
    Window->show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Window->programInitialized && !Window->OperationInProgress(); }, 20000));
    EXPECT_EQ(Window->Core().SnapshotsFolder, settings);
    Page = std::make_unique<TFormCompareSnapshots>(*Window);
    Page->AskSwap = [this](const QString& question) {
      Questions << question;
      return SwapAnswer;
    };
    Page->OnProgressTick = [this] { ++Ticks; };
  }

  std::string Root() const { return dir / "data"; }
  std::string Snapshot(const char* name) const { return dir / "settings/" + name; }

  // Column `column` of every row, with the tree's folder cut off the front.
  std::vector<std::string> Column(QTableView* list, int column = 0) const {
    std::vector<std::string> out;
    const std::string prefix = Root() + "/";
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      std::string text = list->model()->index(row, column).data().toString().toStdString();
      if (text.starts_with(prefix)) text = text.substr(prefix.size());
      if (text == Root()) text = ".";
      out.push_back(text);
    }
    return out;
  }

  TTempDir dir;
  std::unique_ptr<TFormMain> Window;
  std::unique_ptr<TFormCompareSnapshots> Page;
  QStringList Questions;
  bool SwapAnswer = true;
  int Ticks = 0;
};

using TRows = std::vector<std::string>;

TEST(CompareSnapshotsViewTest, SwapQuestionThenCategoryListsTotalsAndOverview) {
  TPageFixture f;
  TFormCompareSnapshots& page = *f.Page;
  // Bare names are looked up in the snapshots folder; the older one is in the right box.
  page.dirEdit1->setText("before.snapshot");
  page.dirEdit2->setText("after.snapshot");
  const QString question =
      "Right snapshot must be newer than left snapshot. Click OK to swap snapshots";

  f.SwapAnswer = false;
  page.bStart->click();
  EXPECT_EQ(f.Questions, QStringList{question});
  EXPECT_EQ(page.dirEdit1->text(), "before.snapshot");
  EXPECT_EQ(page.LastRun(), nullptr);

  f.SwapAnswer = true;
  QTest::keyClick(page.dirEdit2, Qt::Key_Return);  // Enter starts as well
  EXPECT_EQ(f.Questions.size(), 2);
  EXPECT_TRUE(page.dirEdit1->text().endsWith("/after.snapshot"));
  EXPECT_TRUE(page.dirEdit2->text().endsWith("/before.snapshot"));
  EXPECT_GT(f.Ticks, 0);
  EXPECT_FALSE(f.Window->OperationInProgress());
  EXPECT_TRUE(page.bStart->isEnabled());

  EXPECT_EQ(f.Column(page.lvNewFiles), (TRows{"add.txt", "c/x"}));
  EXPECT_EQ(f.Column(page.lvNewFiles, 1), (TRows{"70b", "5b"}));
  EXPECT_EQ(f.Column(page.lvDeletedFiles), (TRows{"del.txt", "gone/y"}));
  EXPECT_EQ(f.Column(page.lvUpdatedFiles), (TRows{"grow.txt"}));
  EXPECT_EQ(f.Column(page.lvUpdatedFiles, 5), (TRows{"+10"}));
  EXPECT_EQ(f.Column(page.lvUpdatedFiles, 6), (TRows{"+100.00%"}));
  // A moved pair is listed once, old and new name side by side, and twice in the mixed list.
  EXPECT_EQ(f.Column(page.lvMovedFiles, 0), (TRows{"old name.txt", "a/moveme.bin"}));
  EXPECT_EQ(f.Column(page.lvMovedFiles, 1), (TRows{"new name.txt", "b/moveme.bin"}));
  EXPECT_EQ(f.Column(page.lvFiles),
            (TRows{"add.txt", "del.txt", "grow.txt", "new name.txt", "old name.txt",
                   "moveme.bin", "moveme.bin", "x", "y"}));
  EXPECT_EQ(f.Column(page.lvNewDirectories), (TRows{"c"}));
  EXPECT_EQ(f.Column(page.lvDeletedDirectories), (TRows{"gone"}));
  EXPECT_EQ(f.Column(page.lvUpdatedDirectories), (TRows{".", "a", "b"}));
  EXPECT_EQ(f.Column(page.lvDirectories), (TRows{".", "a", "b", "c", "gone"}));
  EXPECT_EQ(page.lvMovedDirectories->model()->rowCount(), 0);

  EXPECT_EQ(page.lblTotalsNewFiles->text(), "Total files: 2, total size: 75b");
  EXPECT_EQ(page.lblTotalsDeletedFiles->text(), "Total files: 2, total size: 46b");
  EXPECT_EQ(page.lblTotalsMovedFiles->text(), "Total files: 2, total size: 110b");
  EXPECT_EQ(page.lblTotalsUpdatedFiles->text(),
            "Total files: 1, total size (left): 10b, total size (right): 20b, difference: 10b, "
            "+100.00%");
  EXPECT_FALSE(page.lblTotalsNewFiles->isHidden());

  // Only-right rows are blue, only-left red, changed sizes green.
  auto colour = [](QTableView* list, int row) {
    return list->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
  };
  EXPECT_EQ(colour(page.lvNewFiles, 0), QColor(221, 221, 255));
  EXPECT_EQ(colour(page.lvDeletedFiles, 0), QColor(255, 221, 221));
  EXPECT_EQ(colour(page.lvUpdatedFiles, 0), QColor(187, 255, 187));

  ASSERT_EQ(page.lvOverview->rowCount(), 6);
  auto overview = [&](int row) {
    QStringList cells;
    for (int c = 0; c < 5; ++c) cells << page.lvOverview->item(row, c)->text();
    return cells;
  };
  EXPECT_EQ(overview(3), (QStringList{"Total size:", "266", "305", "39", "+14.66%"}));
  EXPECT_EQ(overview(5), (QStringList{"Files:", "6", "6", "0", "0.00%"}));
  EXPECT_EQ(overview(2)[1], QString::fromStdString(f.Root()));
  EXPECT_EQ(overview(1)[3], "16m 40s");  // the two snapshot dates are 1000 s apart

  // The context actions follow the page: a file on file pages, a folder elsewhere.
  page.lvDeletedFiles->selectRow(1);
  page.lvUpdatedDirectories->selectRow(1);
  page.ShowPage("Files/Deleted files");
  page.miCopyFilenameClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), f.dir / "data/gone/y");
  QString opened;
  page.OpenWithDesktop = [&](const QString& url) { opened = url; };
  page.ShowPage("Folders/Updated folders");
  page.miOpenFileLocationClick();
  EXPECT_EQ(page.ContextPath().toStdString(), f.dir / "data/a");
  EXPECT_EQ(opened.toStdString(), "file://" + f.Root());
}

TEST(CompareSnapshotsViewTest, CheckBoxesFilterAndSortOrder) {
  TPageFixture f;
  TFormCompareSnapshots& page = *f.Page;
  page.CompareWith(QString::fromStdString(f.Snapshot("before.snapshot")),
                   QString::fromStdString(f.Snapshot("after.snapshot")));
  EXPECT_TRUE(f.Questions.isEmpty());
  ASSERT_EQ(f.Column(page.lvNewFiles), (TRows{"add.txt", "c/x"}));

  page.cb_ShowNew->setChecked(false);
  EXPECT_EQ(page.lvNewFiles->model()->rowCount(), 0);
  EXPECT_EQ(page.lvNewDirectories->model()->rowCount(), 0);
  EXPECT_EQ(f.Column(page.lvDirectories), (TRows{".", "a", "b", "gone"}));
  EXPECT_EQ(page.lblTotalsNewFiles->text(), "Total files: 0, total size: 0b");
  page.cb_ShowNew->setChecked(true);
  // Identical files show in the mixed list only.
  page.cb_ShowIdentical->setChecked(true);
  EXPECT_EQ(f.Column(page.lvFiles).size(), 10u);
  EXPECT_EQ(f.Column(page.lvFiles)[3], "keep.txt");
  EXPECT_EQ(page.lvUpdatedFiles->model()->rowCount(), 1);

  // Sizes sort largest first; a second click reverses.
  QHeaderView* header = page.lvNewFiles->horizontalHeader();
  emit header->sectionClicked(1);
  EXPECT_EQ(f.Column(page.lvNewFiles), (TRows{"add.txt", "c/x"}));
  emit header->sectionClicked(1);
  EXPECT_EQ(f.Column(page.lvNewFiles), (TRows{"c/x", "add.txt"}));
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  // Names sort by folder, then name; the old-name column sorts by the new name too.
  emit page.lvMovedFiles->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(f.Column(page.lvMovedFiles, 1), (TRows{"new name.txt", "b/moveme.bin"}));
  emit page.lvMovedFiles->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(f.Column(page.lvMovedFiles, 1), (TRows{"b/moveme.bin", "new name.txt"}));

  // One refilter, half a second after the last key stroke. A word found only in the old
  // name of a moved file still finds the pair.
  QTest::keyClicks(page.ed_Filter, "\"old name\"");
  EXPECT_EQ(page.lvMovedFiles->model()->rowCount(), 2);
  QTest::qWait(250);
  EXPECT_EQ(page.lvMovedFiles->model()->rowCount(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page.lvMovedFiles->model()->rowCount() == 1; }, 2000));
  EXPECT_EQ(f.Column(page.lvMovedFiles, 1), (TRows{"new name.txt"}));
  EXPECT_EQ(f.Column(page.lvFiles), (TRows{"new name.txt", "old name.txt"}));
  EXPECT_EQ(page.lvNewFiles->model()->rowCount(), 0);

  // A category list keeps its sort column through a refilter.
  page.ed_Filter->setText("-nothing-like-this");
  EXPECT_TRUE(QTest::qWaitFor([&] { return page.lvNewFiles->model()->rowCount() == 2; }, 2000));
  EXPECT_EQ(f.Column(page.lvNewFiles), (TRows{"c/x", "add.txt"}));
  EXPECT_EQ(f.Column(page.lvFiles)[0], "add.txt");  // the mixed list stays in merged order
  EXPECT_TRUE(f.Window->UI().ShownMessages().empty());
}

TEST(CompareSnapshotsViewTest, RefusesToStart) {
  TPageFixture f;
  TFormCompareSnapshots& page = *f.Page;
  struct TCase {
    const char* Right;
    const char* Left;
    std::string Message;
  };
  const TCase cases[] = {
      {"missing.snapshot", "before.snapshot", "Snapshot not found: missing.snapshot"},
      {"after.snapshot", "", "Snapshot not found: "},
  };
  for (const TCase& c : cases) {
    page.dirEdit1->setText(c.Right);
    page.dirEdit2->setText(c.Left);
    page.bStartClick();
    const std::vector<std::string> shown = f.Window->UI().ShownMessages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.Message);
  }
  EXPECT_EQ(page.LastRun(), nullptr);

  // While another long operation runs nothing starts.
  page.dirEdit2->setText("before.snapshot");
  auto* other = new TFormPleaseWait(f.Window.get(), f.Window->Core().Control);
  f.Window->Operations().RegisterProgressWindow(other);
  page.bStartClick();
  TFormFadingPopup* popup = f.Window->PopupNotifier().PopupInSlot(1);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->LabelText->text(), "Another operation is in progress");
  EXPECT_EQ(page.LastRun(), nullptr);
  other->close();
  delete other;
}

}  // namespace
}  // namespace tarnfox
