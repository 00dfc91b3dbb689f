// The pages are built and driven without the main window: a test host stands in for it.
#include <gtest/gtest.h>

#include <cerrno>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "core/model/ScanJob.h"
#include "gui/compare/CompareSnapshotsView.h"
#include "gui/treemap/DiskTreeMapView.h"
#include "gui/widgets/PleaseWait.h"
#include "support/Fixture.h"
#include "support/SnapshotFixture.h"
#include "support/TestViewHost.h"

namespace tarnfox {
namespace {

using testing::TTempDir;
using testing::TTestViewHost;

// Dir is declared before Host, so it is built first; Host's initialiser relies on this because it
// creates its folders through Dir.
struct THostFixture {
  THostFixture() : Host(TPlatform::Default(), Dir.Dir("settings") + "/", Dir.Dir("temp") + "/") {}
  TTempDir Dir;
  TTestViewHost Host;
};

// A folder that fails with an input/output error, as on a failing disk.
class TFailingFolderPlatform : public TPlatformWrapper {
 public:
  // Every call goes to the default platform, except the OpenFolder override below.
  TFailingFolderPlatform() : TPlatformWrapper(TPlatform::Default()) {}
  TStatus OpenFolder(const TOpenFolder* parent, std::string_view name, std::string fullPath,
                     std::unique_ptr<TOpenFolder>* folder) override {
    // Only a folder whose name is exactly "bad" fails with EIO; every other name is handed on to
    // the wrapped platform, with fullPath moved.
    if (name == "bad") return TStatus::FromErrno(EIO, "open folder", fullPath);
    return TPlatformWrapper::OpenFolder(parent, name, std::move(fullPath), folder);
  }
};

TEST(PagesOnTestHost, TreemapPageTellsHowManyFoldersCouldNotBeRead) {
  TTempDir dir;
  // The 5 bytes under "bad" cannot be reached, so the scan can total only the 7 bytes under
  // "good".
  dir.File("data/bad/lost", 5);
  dir.File("data/good/kept", 7);
  TFailingFolderPlatform platform;
  TTestViewHost host(platform, dir.Dir("settings") + "/", dir.Dir("temp") + "/");
  TFormDiskTreeMap page(host, &host);
  host.show();
  page.edTreemapDirectory->setText(QString::fromStdString(dir / "data"));
  page.bStartTreemapClick();
  // The unreadable folder adds nothing to the total; it is counted and reported as one line to
  // ErrorLines, in the singular form.
  EXPECT_EQ(host.Core().Tree.Root()->SizeTotal, 7);
  EXPECT_EQ(host.ErrorLines, QStringList{"1 folder could not be read."});
}

TEST(PagesOnTestHost, TreemapPageScansReportsToItsHostAndHonoursTheGuard) {
  THostFixture f;
  f.Dir.File("data/a", 100);
  f.Dir.File("data/sub/b", 50);
  TFormDiskTreeMap page(f.Host, &f.Host);
  // Both spies are made before the scan so that they catch every emission, including the first
  // "off".
  QSignalSpy savable(&page, &TFormDiskTreeMap::snapshotSavable);
  QSignalSpy selectVolumes(&page, &TFormDiskTreeMap::selectVolumesRequested);
  f.Host.show();
  page.edTreemapDirectory->setText(QString::fromStdString(f.Dir / "data"));

  page.bStartTreemapClick();
  EXPECT_EQ(f.Host.Core().Tree.Root()->SizeTotal, 150);
  ASSERT_FALSE(f.Host.Statuses.isEmpty());
  // 100 + 50 = 150 bytes in the files a and sub/b; on failure the whole status line is printed.
  EXPECT_TRUE(f.Host.Statuses.last().contains("150b in 2 files")) << f.Host.Statuses.last().toStdString();
  ASSERT_EQ(savable.count(), 2);  // off at the start, on at the end of a folder scan
  EXPECT_FALSE(savable.at(0).at(0).toBool());
  EXPECT_TRUE(savable.at(1).at(0).toBool());
  // Once the scan has finished, no operation is left in progress and the start button is enabled
  // again.
  EXPECT_FALSE(f.Host.Operations().OperationInProgress());
  EXPECT_TRUE(page.bStartTreemap->isEnabled());

  // Another operation's progress window keeps the page from starting.
  auto* other = new TFormPleaseWait(&f.Host, f.Host.Core().Control);
  f.Host.Operations().RegisterProgressWindow(other);
  page.bStartTreemapClick();
  // The page refuses with a popup and does not start a scan.
  EXPECT_EQ(f.Host.Popups, QStringList{"Another operation is in progress"});
  // Closing the window is enough to unregister it, as the next check shows.
  other->close();
  EXPECT_FALSE(f.Host.Operations().OperationInProgress());

  // A real mouse click on the button emits selectVolumesRequested once.
  QTest::mouseClick(page.bTreeMap_SelectVolumes, Qt::LeftButton);
  EXPECT_EQ(selectVolumes.count(), 1);
}

TEST(PagesOnTestHost, TreemapPageShowsALoadErrorInTheHostsMessagesAndStatus) {
  THostFixture f;
  const std::string file = f.Dir / "bad.snapshot";
  testing::WriteSnapshotFile(file, {"|files.v2|", "|/data/", "bad|12a|x|x|32"});
  TFormDiskTreeMap page(f.Host, &f.Host);
  QSignalSpy savable(&page, &TFormDiskTreeMap::snapshotSavable);
  page.edTreemapDirectory->setText(QString::fromStdString(file));
  page.bStartTreemapClick();
  const QString expected = QString::fromStdString(
      "Could not read snapshot " + file + ", line 3: the size \"12a\" is not a whole number");
  // The same text goes both to the error lines and to the status errors.
  EXPECT_EQ(f.Host.ErrorLines, QStringList{expected});
  EXPECT_EQ(f.Host.StatusErrors, QStringList{expected});
  // Savable is switched off at the start and, since the load failed, never switched on again.
  ASSERT_EQ(savable.count(), 1);
  EXPECT_FALSE(savable.at(0).at(0).toBool());
}

TEST(PagesOnTestHost, ComparisonPageComparesASnapshotWithTheLiveFolder) {
  THostFixture f;
  f.Dir.File("data/keep", 10);
  f.Dir.File("data/gone", 20);
  TTarnfoxCore& core = f.Host.Core();
  // The scan writes core.CurrentSnapshotFile, which is then moved, without replacing anything, to
  // the settings folder as before.snapshot.
  ASSERT_TRUE(RunScanJob(core, f.Dir / "data", {}, 2).Started);
  const std::string snapshot = f.Dir / "settings/before.snapshot";
  ASSERT_TRUE(TPlatform::Default().RenameNoReplace(core.CurrentSnapshotFile, snapshot).ok());
  // After the snapshot, "gone" is deleted and "new" is created, so exactly one file is new and one
  // is deleted.
  std::remove((f.Dir / "data/gone").c_str());
  f.Dir.File("data/new", 30);

  TFormCompareSnapshots page(f.Host, &f.Host);
  page.dirEdit1->setText(QString::fromStdString(f.Dir / "data"));
  // A bare name is looked up in the snapshots folder, which for this host is the settings folder.
  page.dirEdit2->setText("before.snapshot");  // found in the snapshots folder
  page.bStartClick();
  // Gives the first column of each row, cut to the part after the last '/'.
  auto names = [](QTableView* list) {
    QStringList out;
    for (int row = 0; row < list->model()->rowCount(); ++row)
      out << list->model()->index(row, 0).data().toString().section('/', -1);
    return out;
  };
  EXPECT_EQ(names(page.lvNewFiles), QStringList{"new"});
  EXPECT_EQ(names(page.lvDeletedFiles), QStringList{"gone"});
  // A clean comparison leaves no messages, no operation running and an empty status.
  EXPECT_TRUE(f.Host.UI.TakeMessages().empty());
  EXPECT_FALSE(f.Host.Operations().OperationInProgress());
  EXPECT_EQ(f.Host.Statuses.last(), "");
}

}  // namespace
}  // namespace tarnfox
