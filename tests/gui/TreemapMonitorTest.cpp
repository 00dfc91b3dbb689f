// The treemap page follows the disk after a scan while "Monitor changes (experimental)" is
// checked: real inotify on a temporary folder, the page on a test host.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "gui/treemap/DiskTreeMapView.h"
#include "gui/treemap/TreemapMonitor.h"
#include "support/Fixture.h"
#include "support/TestViewHost.h"

namespace tarnfox {
namespace {

using testing::TTempDir;
using testing::TTestViewHost;

struct TMonitoredPage {
  TMonitoredPage()
      : Host(TPlatform::Default(), Dir.Dir("settings") + "/", Dir.Dir("temp") + "/"),
        Page(Host, &Host) {
    Dir.File("data/a.bin", 100);
    Dir.File("data/sub/b.bin", 50);
    Host.show();
    Page.edTreemapDirectory->setText(QString::fromStdString(Dir / "data"));
  }
  int64_t RootSize() {
    std::lock_guard lock(Host.Core().Tree.TreeLock);
    return Host.Core().Tree.Root()->SizeTotal;
  }
  bool WaitForRootSize(int64_t size, int milliseconds = 3000) {
    return QTest::qWaitFor([&] { return RootSize() == size; }, milliseconds);
  }
  TTempDir Dir;
  TTestViewHost Host;
  TFormDiskTreeMap Page;
};

TEST(TreemapMonitor, CheckBoxStartsAndStopsMonitoringAndChangesShowUp) {
  TMonitoredPage f;
  QSignalSpy changed(f.Page.Monitor, &TTreemapMonitor::treeChangedByMonitor);
  f.Page.bStartTreemapClick();
  ASSERT_EQ(f.RootSize(), 150);
  EXPECT_FALSE(f.Page.Monitor->Monitoring());
  f.Dir.File("data/unseen.bin", 1000);
  QTest::qWait(300);
  EXPECT_EQ(f.RootSize(), 150);

  QTest::mouseClick(f.Page.cbMonitorChanges, Qt::LeftButton);
  ASSERT_TRUE(f.Page.Monitor->Monitoring());
  f.Page.Monitor->WaitUntilWatching();
  f.Dir.File("data/sub/new.bin", 7);
  EXPECT_TRUE(f.WaitForRootSize(157));
  EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 1000));

  // The selected file is deleted: the page lets go of it before it is freed.
  {
    TTreeModel& tree = f.Host.Core().Tree;
    std::lock_guard lock(tree.TreeLock);
    for (TDiskTreeMapEntry* e : tree.Root()->ChildrenEntries)
      if (std::string_view(e->Name()) == "sub") f.Page.Layout->Selection.SelectedFolder = e;
  }
  std::filesystem::remove_all(f.Dir / "data/sub");
  EXPECT_TRUE(f.WaitForRootSize(100));
  EXPECT_EQ(f.Page.Layout->Selection.SelectedFolder, nullptr);

  // A new scan drops the watcher and starts a new one on the new tree (the unseen file now
  // counts).
  f.Page.bStartTreemapClick();
  ASSERT_EQ(f.RootSize(), 1100);
  EXPECT_TRUE(f.Page.Monitor->Monitoring());
  f.Page.Monitor->WaitUntilWatching();
  f.Dir.File("data/later.bin", 5);
  EXPECT_TRUE(f.WaitForRootSize(1105));

  QTest::mouseClick(f.Page.cbMonitorChanges, Qt::LeftButton);
  EXPECT_FALSE(f.Page.Monitor->Monitoring());
  f.Dir.File("data/off.bin", 3);
  QTest::qWait(300);
  EXPECT_EQ(f.RootSize(), 1105);
}

TEST(TreemapMonitor, ABurstIsRelaidOutAFewTimesASecond) {
  TMonitoredPage f;
  f.Page.cbMonitorChanges->setChecked(true);
  f.Page.bStartTreemapClick();
  ASSERT_TRUE(f.Page.Monitor->Monitoring());
  f.Page.Monitor->WaitUntilWatching();
  QSignalSpy changed(f.Page.Monitor, &TTreemapMonitor::treeChangedByMonitor);
  // A file a millisecond for about a second, with the event loop running in between.
  QElapsedTimer burst;
  burst.start();
  int64_t expected = 150;
  for (int i = 0; burst.elapsed() < 1000; ++i) {
    f.Dir.File("data/burst/" + std::to_string(i), 10);
    expected += 10;
    QTest::qWait(1);
  }
  const qint64 seconds = (burst.elapsed() + 999) / 1000;
  EXPECT_TRUE(f.WaitForRootSize(expected));
  EXPECT_GE(changed.count(), 2);
  EXPECT_LE(changed.count(), 1 + (seconds * 1000 + 300) / TTreemapMonitor::kRelayoutMilliseconds);
}

}  // namespace
}  // namespace tarnfox
