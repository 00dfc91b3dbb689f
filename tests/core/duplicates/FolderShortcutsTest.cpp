#include "core/duplicates/FolderShortcuts.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

// The held folder and the rest of the path give back the folder, and the file opened through
// them is the file of the whole path.
TEST(FolderShortcuts, EveryFolderIsReachedThroughAHeldOneWithinTheBudget) {
  TTempDir dir;
  const std::string root = dir.Path() + "/";
  const std::vector<std::string> folders = {
      root, root + "a/", root + "a/b/", root + "a/b/c d/", root + "a/x/", root + "é/", root + "é/f/g/"};
  for (const std::string& folder : folders) dir.File(folder.substr(root.size()) + "file", 3);
  const std::vector<std::string_view> views(folders.begin(), folders.end());

  struct TCase {
    int Most;
    size_t Held;  // how many folders are held
  } cases[] = {
      {100, 7},  // all of them: every file is opened in its own folder
      {4, 3},    // cut below the root: the root, "a/" and "é/"
      {2, 1},    // only the root (or the folders above it) fit
      {1, 0},    // too few to be of use
  };
  for (const TCase& c : cases) {
    TFolderShortcuts shortcuts(TPlatform::Default(), views, c.Most);
    EXPECT_EQ(shortcuts.HeldCount(), c.Held) << c.Most;
    for (const std::string& folder : folders) {
      std::string_view rest;
      const TOpenFolder* held = shortcuts.Below(folder, &rest);
      if (shortcuts.HeldCount() == 0) {
        EXPECT_EQ(held, nullptr);
        continue;
      }
      ASSERT_NE(held, nullptr) << folder << " with " << c.Most;
      EXPECT_EQ(held->FullPath() + std::string(rest), folder);
      if (c.Most >= 100) {
        EXPECT_EQ(rest, "");
      }
      std::unique_ptr<TSequentialFile> file;
      TFileState opened, listed;
      ASSERT_TRUE(TPlatform::Default()
                      .OpenForSequentialReadIn(*held, std::string(rest) + "file", &file, &opened)
                      .ok());
      ASSERT_TRUE(TPlatform::Default().GetFileState(folder + "file", &listed).ok());
      EXPECT_EQ(opened.Identity, listed.Identity);
    }
    // A folder outside every held one is opened by its whole path.
    std::string_view rest;
    EXPECT_EQ(shortcuts.Below("/elsewhere/x/", &rest), nullptr);
  }
}

}  // namespace
}  // namespace tarnfox
