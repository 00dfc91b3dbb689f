/*
 * Tests the shell-integration options page on a platform rooted at a data folder inside a
 * temporary directory, with messages recorded rather than shown. Clicking the register and
 * unregister labels writes or removes entry files, which the test finds through ShellEntryFiles.
 * The two status labels must always show exactly one of registered and unregistered.
 */
#include "gui/settings/ShellOptionsPage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QtTest>

#include "core/fileops/ShellIntegration.h"
#include "core/support/UserInterface.h"
#include "support/Fixture.h"
#include "support/OwnTrashPlatform.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

void ClickLink(QLabel* link) {
  // The click lands 6 pixels in from the left at half height, where the link text begins.
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(6, link->height() / 2));
}

struct ShellOptionsPageTest : ::testing::Test {
  TTempDir dir;
  // Members are built in the order they are declared: the platform uses dir, and the page uses the
  // platform and ui.
  testing::TOwnTrashPlatform platform{dir / "data"};
  TRecordingUserInterface ui;
  TShellOptionsPage page{platform, ui, nullptr};

  void SetUp() override {
    page.resize(400, 200);
    page.show();
    // The page must be exposed before clicks reach the labels and before visibility means
    // anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  }
  bool ShowsRegistered() const {
    // A failure here is reported, but the result is still returned.
    EXPECT_NE(page.lbRegistered->isVisible(), page.lbUnregistered->isVisible());
    return page.lbRegistered->isVisible();
  }
};

TEST_F(ShellOptionsPageTest, TheLinksChangeTheEntriesAndTheStatusFollowsChangesMadeElsewhere) {
  EXPECT_FALSE(ShowsRegistered());
  ClickLink(page.lbRegister);
  EXPECT_TRUE(ShowsRegistered());
  const std::string entry = ShellEntryFiles(platform).FolderEntry;
  EXPECT_TRUE(platform.FileExists(entry));

  // Another program removes the entry: the status follows while the page is shown.
  ::unlink(entry.c_str());
  // Nothing is called here; the page notices the removal by itself, so the check polls for up to 2
  // seconds.
  QTRY_VERIFY_WITH_TIMEOUT(!page.lbRegistered->isVisible(), 2000);

  ClickLink(page.lbRegister);
  // Unregistering also removes the Nautilus script.
  ClickLink(page.lbUnregister);
  EXPECT_FALSE(ShowsRegistered());
  EXPECT_FALSE(platform.FileExists(ShellEntryFiles(platform).NautilusScript));
  EXPECT_TRUE(ui.TakeMessages().empty());
}

TEST_F(ShellOptionsPageTest, AnEntryThatCannotBeWrittenIsToldInAMessage) {
  // A plain file where the data folder should be makes writing the entry fail, so the status stays
  // unregistered.
  testing::WriteFileBytes(dir / "data", "a file where the data folder should be");
  ClickLink(page.lbRegister);
  const std::vector<std::string> messages = ui.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("Could not open registry: ")) << messages[0];
  EXPECT_FALSE(ShowsRegistered());
}

}  // namespace
}  // namespace tarnfox
