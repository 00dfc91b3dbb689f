/*
 * Tests FindKolvexProgram, which searches a maker's folder that is passed in and, when that folder
 * is missing, the folder named in an install record under the settings folder. Each failed step
 * returns an empty path and its own message, so the test walks through the steps by creating one
 * more piece of the setup each time. Once the maker's folder exists, the record is no longer
 * consulted.
 */
#include "core/model/CompanionProgram.h"

#include <gtest/gtest.h>

#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;
using testing::WriteFileBytes;

TEST(CompanionProgram, FoundInTheMakersFolderOrThroughItsRecord) {
  TTempDir dir;
  TPlatform& platform = TPlatform::Default();
  const std::string settings = dir.Dir("settings") + "/";
  const std::string maker = dir / "opt/tavlin-software";
  const std::string record = settings + "tavlin software/kolvex.install.ini";
  std::string message;
  // Searches again on every call, so each check sees the latest files.
  const auto find = [&] { return FindKolvexProgram(platform, settings, &message, maker); };

  EXPECT_EQ(find(), "");
  EXPECT_EQ(message, "Kolvex is not installed");
  dir.Dir("settings/tavlin software");
  // A section whose path line is empty gives the "(2)" message.
  WriteFileBytes(record, "[other]\nx\n[installation_path]\n\n[next]\n");
  EXPECT_EQ(find(), "");
  EXPECT_EQ(message, "Kolvex is not installed (2)");
  // Only the line right after [installation_path] is taken; a folder there that does not exist
  // gives "not found".
  WriteFileBytes(record, "[installation_path]\n" + dir / "elsewhere" + "\n[next]\n/not/this\n");
  EXPECT_EQ(find(), "");
  EXPECT_EQ(message, "Kolvex not found");
  dir.Dir("elsewhere");
  // The folder exists but holds no program.
  EXPECT_EQ(find(), "");
  EXPECT_EQ(message, "Kolvex not found (2)");
  dir.File("elsewhere/kolvex", 1);
  EXPECT_EQ(find(), dir / "elsewhere/kolvex");
  EXPECT_EQ(message, "");
  // The maker's folder wins over the record, even without the program in it.
  dir.Dir("opt/tavlin-software");
  EXPECT_EQ(find(), "");
  EXPECT_EQ(message, "Kolvex not found (2)");
}

}  // namespace
}  // namespace tarnfox
