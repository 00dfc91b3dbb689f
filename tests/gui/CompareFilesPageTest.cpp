// The "File Compare" page on a test host, with real files.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "gui/OperationGuard.h"
#include "gui/tools/CompareFilesPage.h"
#include "support/Fixture.h"
#include "support/TestViewHost.h"

namespace tarnfox {
namespace {

using testing::TTempDir;
using testing::TTestViewHost;
using testing::WriteFileBytes;

// Converts the test's UTF-8 paths to QString for the page's line edits and for comparing against
// its texts.
QString Q(const std::string& text) { return QString::fromStdString(text); }

TEST(CompareFilesPage, VerdictsAndTheCasesThatCompareNothing) {
  TTempDir dir;
  TTestViewHost host(TPlatform::Default(), dir.Dir("settings") + "/", dir.Dir("temp") + "/");
  TFormCompareFiles page(host, &host);
  host.show();
  // 10 << 20 gives 10 MiB of 'b'. "last byte.bin" differs from a.bin only in its final byte, so
  // only a comparison that reads to the very end tells them apart, and the space in its name puts
  // a path with a space through the page.
  std::string big(10 << 20, 'b');
  WriteFileBytes(dir / "a.bin", big);
  WriteFileBytes(dir / "same.bin", big);
  big.back() = 'c';
  WriteFileBytes(dir / "last byte.bin", big);
  dir.Symlink("link.bin", "a.bin");

  // Each call returns with Compare shown and Cancel hidden again, whatever the verdict, and hands
  // back the text of the result box.
  const auto compare = [&](const std::string& first, const std::string& second) {
    page.FilenameEditA1->setText(Q(dir / first));
    page.FilenameEditA2->setText(Q(dir / second));
    page.bCompareFilesClick();
    EXPECT_TRUE(page.bCompareFiles->isVisible());
    EXPECT_FALSE(page.bCancelCompareFiles->isVisible());
    return page.edFileCompareResult->text();
  };
  bool busyWhileComparing = false;
  // A zero-delay timer fires only when the comparison lets the event loop run, so the flag records
  // whether the operation guard was held during the work, not before or after it.
  QTimer::singleShot(0, &page, [&] { busyWhileComparing = host.Operations().OperationInProgress(); });
  EXPECT_EQ(compare("a.bin", "same.bin"), "IDENTICAL");
  EXPECT_TRUE(busyWhileComparing) << "a scan could start during the comparison";
  EXPECT_FALSE(host.Operations().OperationInProgress());
  EXPECT_TRUE(page.edFileCompareResult->styleSheet().contains("#2e8b57"));
  EXPECT_EQ(host.Statuses.back(), "IDENTICAL");
  EXPECT_EQ(compare("a.bin", "last byte.bin"), "loose copy");
  EXPECT_TRUE(page.edFileCompareResult->styleSheet().contains("#c62828"));

  // A symlink to a.bin is the same file, so nothing is compared: the result stays empty and a
  // message box is raised. A missing file is reported as an error line instead.
  EXPECT_EQ(compare("a.bin", "link.bin"), "");
  EXPECT_EQ(host.UI.TakeMessages(),
            std::vector<std::string>{"File 1 and 2, both refer to the same file."});
  EXPECT_EQ(compare("a.bin", "missing.bin"), "");
  EXPECT_EQ(host.ErrorLines, QStringList{"file: " + Q(dir / "missing.bin") + " not found"});
}

}  // namespace
}  // namespace tarnfox
