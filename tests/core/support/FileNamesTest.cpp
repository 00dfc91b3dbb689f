/*
 * Checks the path text helpers: joining a folder and a name, adding or removing a trailing
 * separator, splitting a path into folder and name, stamping a date into a file name, replacing
 * characters a file name may not hold, finding an unused name in a folder, and resolving names
 * against the settings and temp folders. TFakePlatform wraps the default platform and overrides
 * only the clock and the TMPDIR variable. This lets the helpers that read the time or the
 * environment give fixed results while every other platform call still reaches the real system.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/support/FileNames.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

// A fixed clock and a chosen $TMPDIR over the real platform.
class TFakePlatform : public TPlatformWrapper {
 public:
  TFakePlatform() : TPlatformWrapper(TPlatform::Default()) {}
  TFileTime Now() override { return Clock; }
  std::string GetEnv(const std::string& name) override {
    // Only TMPDIR is answered from the field; every other variable is read through the wrapped
    // platform.
    return name == "TMPDIR" ? TmpDir : Target.GetEnv(name);
  }
  TFileTime Clock;
  std::string TmpDir;
};

TEST(SupportFileNames, JoiningAndTrailingSeparators) {
  struct Case {
    const char *Folder, *Name, *Joined;
  };
  // A leading separator on the name is not doubled, an empty folder leaves the bare name, and an
  // empty name leaves the folder with a trailing separator.
  const std::vector<Case> joins = {
      {"/", "etc", "/etc"},          {"/usr", "bin", "/usr/bin"},  {"/usr/", "bin", "/usr/bin"},
      {"/usr/", "/bin", "/usr/bin"}, {"", "name.txt", "name.txt"}, {"/data", "", "/data/"},
  };
  for (const Case& c : joins) EXPECT_EQ(MakeFn(c.Folder, c.Name), c.Joined) << c.Folder;

  const std::vector<std::pair<const char*, const char*>> forced = {
      {"", ""}, {"/", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}};
  for (const auto& [in, out] : forced) EXPECT_EQ(ForceTrailingBackslash(in), out) << in;

  const std::vector<std::pair<const char*, const char*>> removed = {
      {"", ""}, {"/", "/"}, {"/a", "/a"}, {"/a/", "/a"}, {"/a//", "/a/"}};
  // Only one separator is removed, so "/a//" keeps one, and the root "/" is never emptied.
  for (const auto& [in, out] : removed) EXPECT_EQ(RemoveTrailingBackslash(in), out) << in;

  // Folder and name parts: the root keeps its name, a bare name has no folder.
  const std::vector<std::tuple<const char*, const char*, const char*>> parts = {
      {"/a/b.txt", "/a", "b.txt"}, {"/b", "/", "b"}, {"b", "", "b"}, {"/a/", "/a", ""}};
  for (const auto& [in, dir, name] : parts) {
    EXPECT_EQ(ExtractFileDir(in), dir) << in;
    EXPECT_EQ(ExtractFileName(in), name) << in;
  }
}

TEST(SupportFileNames, DTFilenameStampsBeforeTheExtension) {
  TDateTime when;
  ASSERT_TRUE(EncodeDateTime({2014, 2, 7, 23, 17, 16, 123}, &when));
  // The stamp goes before the last dot of the name part only: "archive.tar.gz" is stamped before
  // ".gz", while the dot in the folder "my.dir" is passed over.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"report.txt", "report_20140207_231716_123.txt"},
      {"a_", "a_20140207_231716_123"},
      {"", "20140207_231716_123"},
      {".txt", "20140207_231716_123.txt"},
      {"archive.tar.gz", "archive.tar_20140207_231716_123.gz"},
      {"/tmp/my.dir/report", "/tmp/my.dir/report_20140207_231716_123"},
      {"/tmp/my.dir/", "/tmp/my.dir/20140207_231716_123"},
  };
  for (const auto& [name, stamped] : cases) EXPECT_EQ(DTFilename(name, when), stamped) << name;

  TFakePlatform platform;
  platform.Clock = {1391815036, 123456789};
  // The overload taking a platform reads its Now(), so it must give the same text as stamping that
  // file time converted by hand.
  EXPECT_EQ(DTFilename("x.csv", platform), DTFilename("x.csv", FileTimeToDateTime(platform.Clock)));
}

TEST(SupportFileNames, ForceValidFilename) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"a/b:c*?.txt", "a_b_c_.txt"},
      {"Keep [these] ^chars~ 'ok' +,-.txt", "Keep [these] ^chars~ 'ok' +,-.txt"},
      {"Gr\u00fc\u00dfe \u4e2d.txt", "Gr\u00fc\u00dfe \u4e2d.txt"},
      {"tab\there\n", "tab_here_"},
      {"a<<<<<<<<b", "a__b"},  // eight become two: only two halving passes
      {"a___b", "a_b"},
      {"\"quoted\"|pipe", "_quoted_pipe"},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(ForceValidFilename(name), valid) << name;

  // Only the name part is cleaned: the ":" in the folder "x:y" stays.
  EXPECT_EQ(ForceValidFullFilename("/tmp/x:y/a?b.txt"), "/tmp/x:y/a_b.txt");
  EXPECT_EQ(ForceValidFullFilename("a|b"), "a_b");
}

TEST(SupportFileNames, ForceUniqueFilenameCountsUpInTheSameFolder) {
  testing::TTempDir dir;
  const std::string report = dir / "report.txt";
  // A name no entry uses comes back unchanged.
  EXPECT_EQ(ForceUniqueFilename(report), report);

  dir.File("report.txt");
  // The counter is five digits wide and goes before the extension.
  EXPECT_EQ(ForceUniqueFilename(report), dir / "report_00001.txt");
  dir.File("report_00001.txt");
  dir.Dir("report_00002.txt");  // a folder takes the name as well
  // Both the file and the folder with a counted name are skipped, so the count reaches 3.
  EXPECT_EQ(ForceUniqueFilename(report), dir / "report_00003.txt");

  dir.Dir("notes");
  // A name without an extension gets the counter at its end.
  EXPECT_EQ(ForceUniqueFilename(dir / "notes"), dir / "notes_00001");
}

TEST(SupportFileNames, SettingsAndTempFolders) {
  // An absolute name is kept; a relative one is joined to the settings folder, whether or not that
  // folder ends in a separator.
  EXPECT_EQ(InSettings("/etc/tarnfox.ini", "/home/u/.local/share/tarnfox/"), "/etc/tarnfox.ini");
  EXPECT_EQ(InSettings("tarnfox.ini", "/home/u/.local/share/tarnfox/"),
            "/home/u/.local/share/tarnfox/tarnfox.ini");
  EXPECT_EQ(InSettings("cache/x.bin", "/opt/tarnfox"), "/opt/tarnfox/cache/x.bin");

  TFakePlatform platform;
  platform.TmpDir = "/scratch";
  EXPECT_EQ(InTemp("list.txt", platform), "/scratch/list.txt");
  // A name with a folder part is returned as is, without the temp folder.
  EXPECT_EQ(InTemp("sub/list.txt", platform), "sub/list.txt");
  platform.TmpDir = "";
  // An empty TMPDIR falls back to /tmp.
  EXPECT_EQ(InTemp("list.txt", platform), "/tmp/list.txt");
}

}  // namespace
}  // namespace tarnfox
