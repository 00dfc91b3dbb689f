/*
 * Exercises the snapshot files that a scan produces. TScannedCore creates the settings and temp
 * folders and two data files, then runs one scan. That scan leaves a temporary snapshot as the
 * core's current snapshot file. SaveSnapshot turns that file into a named snapshot, and the tests
 * check the naming, the header rewrite and the kept body. They also check that each failure is
 * reported through the recording UI while the temporary file stays current. Two wrapper platforms
 * inject ENOSPC: one on creating matching paths, one on writes past a byte budget. Tests change
 * their fields after setup to pick which write fails.
 */
#include <gtest/gtest.h>

#include "core/model/ScanJob.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotFiles.h"
#include "support/Fixture.h"
#include "support/NoSpacePlatform.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::TNoSpacePlatform;
using testing::TTempDir;

// Fails every file creation whose path contains `part`.
class TFailingWritePlatform : public TPlatformWrapper {
 public:
  explicit TFailingWritePlatform(std::string part)
      : TPlatformWrapper(TPlatform::Default()), Part(std::move(part)) {}
  TStatus OpenForWrite(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    if (Fails(path)) return TStatus::FromErrno(ENOSPC, "create", path);
    return TPlatformWrapper::OpenForWrite(path, file);
  }
  TStatus OpenForReplace(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    if (Fails(path)) return TStatus::FromErrno(ENOSPC, "create", path);
    return TPlatformWrapper::OpenForReplace(path, file);
  }
  // An empty Part matches no path, so the wrapper acts like the default platform until Part is
  // set.
  bool Fails(const std::string& path) const {
    return !Part.empty() && path.find(Part) != std::string::npos;
  }
  std::string Part;
};

// UI is declared before Core, so it is constructed first and the reference Core receives is valid.
// The folders are created after Core is built but before the scan writes its temporary snapshot.
struct TScannedCore {
  TScannedCore(TTempDir& dir, TPlatform& platform = TPlatform::Default())
      : Core(platform, UI, dir.Path() + "/settings/", dir.Path() + "/temp/") {
    platform.CreateDirectories(dir.Path() + "/settings");
    platform.CreateDirectories(dir.Path() + "/temp");
    dir.File("data/one", 10);
    dir.File("data/sub/two", 20);
    RunScanJob(Core, dir / "data", {}, 5);
  }
  TRecordingUserInterface UI;
  TTarnfoxCore Core;
};

TEST(SnapshotFilesTest, TemporaryNamesComeFromTheScannedPath) {
  TDateTime when;
  ASSERT_TRUE(StrToDateTimeX("2014-12-05 15:30:12", &when));
  // Adds 123 ms as a fraction of a day (0.123 / 86400), which produces the _123 suffix.
  when += 0.123 / 86400.0;
  // Slashes in the scanned path become underscores, and the time follows as yyyymmdd_hhmmss_mmm.
  // The folder gets exactly one separator whether or not it ends in '/'.
  EXPECT_EQ(TempSnapshotName("/s/", "/home/u/My Data", when),
            "/s/_home_u_My Data_20141205_153012_123.temp_snapshot");
  // A root of "/" alone contributes a single underscore before the time.
  EXPECT_EQ(TempSnapshotName("/s", "/", when), "/s/_20141205_153012_123.temp_snapshot");
  // Doubled underscores collapse in the name, never in the user's folder.
  EXPECT_EQ(TempSnapshotName("/my__snaps", "/a_/b", when),
            "/my__snaps/_a_b_20141205_153012_123.temp_snapshot");
}

TEST(SnapshotFilesTest, SavingKeepsTheBodyAndEmptiesTheDescription) {
  TTempDir dir;
  TScannedCore s(dir);
  TPlatform& platform = TPlatform::Default();
  // The temporary file's header and body are kept to compare against the saved copy.
  const std::string temp = s.Core.CurrentSnapshotFile;
  const std::string tempHeader = ExtendedVolume_ReadHeader(platform, s.UI, temp);
  TSnapshotText tempBody;
  ASSERT_TRUE(LoadExtendedVolume(platform, s.UI, &tempBody, temp).ok());

  // A bare name lands in the settings folder with .snapshot appended. The temporary file is moved
  // away and the saved file becomes current.
  ASSERT_TRUE(SaveSnapshot(s.Core, "Data - trip_ Rome"));
  const std::string saved = dir.Path() + "/settings/Data - trip_ Rome.snapshot";
  EXPECT_EQ(s.Core.CurrentSnapshotFile, saved);
  EXPECT_FALSE(platform.FileExists(temp));
  EXPECT_EQ(s.UI.TakePopups(), std::vector<std::string>{"Snapshot saved"});

  const std::string header = ExtendedVolume_ReadHeader(platform, s.UI, saved);
  EXPECT_EQ(HeaderValue(header, "description"), "");
  // Only the description is cleared. The creation time is carried over unchanged.
  EXPECT_EQ(HeaderValue(header, "created"), HeaderValue(tempHeader, "created"));
  EXPECT_NE(header.find("|description|\r\n\r\n|root_path|"), std::string::npos) << header;
  EXPECT_TRUE(header.ends_with("\r\n\r\n\r\n")) << "a rewritten header ends with one more empty line";
  TSnapshotText body;
  ASSERT_TRUE(LoadExtendedVolume(platform, s.UI, &body, saved).ok());
  // The body lines are copied unchanged.
  EXPECT_EQ(body.Lines(), tempBody.Lines());

  // The same name again gets a counter.
  RunScanJob(s.Core, dir / "data", {}, 5);
  // An explicit .snapshot is not doubled, and a name already taken gets the _00001 counter.
  ASSERT_TRUE(SaveSnapshot(s.Core, "Data - trip_ Rome.snapshot"));
  EXPECT_EQ(s.Core.CurrentSnapshotFile, dir.Path() + "/settings/Data - trip_ Rome_00001.snapshot");
  // A path is kept as given, its missing folders created; invalid characters are replaced.
  RunScanJob(s.Core, dir / "data", {}, 5);
  // The '*' becomes '_', and the missing new/folder directories are created.
  ASSERT_TRUE(SaveSnapshot(s.Core, dir.Path() + "/new/folder/a*b.snapshot"));
  EXPECT_TRUE(platform.FileExists(dir.Path() + "/new/folder/a_b.snapshot"));
  EXPECT_TRUE(s.UI.TakeMessages().empty());
}

TEST(SnapshotFilesTest, EveryFailureIsReportedAndKeepsTheTemporarySnapshot) {
  TTempDir dir;
  {
    TScannedCore s(dir);
    // With no current file, saving is refused before any file is touched.
    s.Core.CurrentSnapshotFile.clear();
    EXPECT_FALSE(SaveSnapshot(s.Core, "x"));
    EXPECT_EQ(s.UI.TakeMessages(),
              std::vector<std::string>{"Not enough information available to save snapshot"});
  }
  {
    TScannedCore s(dir);
    const std::string plain = dir.File("plain.snapshot", 3);
    // A file without the extended-volume header is refused, with its path appended to the message.
    s.Core.CurrentSnapshotFile = plain;
    EXPECT_FALSE(SaveSnapshot(s.Core, "x"));
    EXPECT_EQ(s.UI.TakeMessages(), std::vector<std::string>{"Temp file not in correct format:" + plain});
  }
  {
    TScannedCore s(dir);
    // "blocker" is a file, so its folder cannot be created and the message names that folder.
    dir.File("blocker", 1);  // a file where the target's folder would have to be
    EXPECT_FALSE(SaveSnapshot(s.Core, dir.Path() + "/blocker/x.snapshot"));
    EXPECT_EQ(s.UI.TakeMessages(),
              std::vector<std::string>{"Snapshots folder could not be created: could not create "
                                       "folder " + dir.Path() + "/blocker"});
  }
  {
    // Part stays empty while the scan writes its temporary snapshot. It is set afterwards so that
    // only creating the target fails.
    TFailingWritePlatform platform("");
    TScannedCore s(dir, platform);
    const std::string temp = s.Core.CurrentSnapshotFile;
    platform.Part = "full-disk";
    const std::string target = dir.Path() + "/full-disk.snapshot";
    EXPECT_FALSE(SaveSnapshot(s.Core, target));
    EXPECT_EQ(s.UI.TakeMessages(),
              std::vector<std::string>{"Could not save snapshot (1): create " + target +
                                       ": No space left on device"});
    EXPECT_TRUE(s.UI.TakePopups().empty());
    // Nothing is lost: the temporary snapshot is still there and still current.
    EXPECT_EQ(s.Core.CurrentSnapshotFile, temp);
    EXPECT_TRUE(platform.FileExists(temp));
    EXPECT_FALSE(platform.FileExists(target));
  }
  {
    // The disk fills up half-way through the named snapshot: no part of it stays behind.
    TNoSpacePlatform platform("", SIZE_MAX);
    TScannedCore s(dir, platform);
    const std::vector<std::string> before = FolderNames(dir.Path());
    const std::string temp = s.Core.CurrentSnapshotFile;
    platform.PathPart = "half-full";
    platform.ByteBudget = 300;
    const std::string target = dir.Path() + "/half-full.snapshot";
    EXPECT_FALSE(SaveSnapshot(s.Core, target));
    EXPECT_EQ(s.UI.TakeMessages(),
              std::vector<std::string>{"Could not save snapshot (1): write " + target +
                                       ": No space left on device"});
    EXPECT_EQ(s.Core.CurrentSnapshotFile, temp);
    EXPECT_EQ(FolderNames(dir.Path()), before);
  }
}

TEST(SnapshotFilesTest, ATemporarySnapshotThatCouldNotBeWrittenSaysWhyWhenSaving) {
  TTempDir dir;
  // Writes to the temporary snapshot are capped at 100 bytes, so the scan cannot write it. No
  // current file is set and no leftover remains in settings.
  TNoSpacePlatform platform(".temp_snapshot", 100);
  TScannedCore s(dir, platform);
  EXPECT_EQ(s.Core.CurrentSnapshotFile, "");
  EXPECT_TRUE(FolderNames(dir.Path() + "/settings").empty());
  EXPECT_FALSE(SaveSnapshot(s.Core, "x"));
  const std::vector<std::string> messages = s.UI.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  // The refusal carries the reason from the failed temporary write, including that file's path.
  EXPECT_TRUE(messages[0].starts_with(
      "Not enough information available to save snapshot: write " + dir.Path() + "/settings/_"))
      << messages[0];
  EXPECT_TRUE(messages[0].ends_with(".temp_snapshot: No space left on device")) << messages[0];

  // A later scan that writes its snapshot leaves no stale reason behind.
  platform.ByteBudget = SIZE_MAX;
  RunScanJob(s.Core, dir / "data", {}, 5);
  s.Core.CurrentSnapshotFile.clear();
  EXPECT_FALSE(SaveSnapshot(s.Core, "x"));
  EXPECT_EQ(s.UI.TakeMessages(),
            std::vector<std::string>{"Not enough information available to save snapshot"});
}

TEST(SnapshotFilesTest, TemporarySnapshotFallsBackToOtherFolders) {
  TTempDir dir;
  {
    TScannedCore s(dir);
    // An empty snapshots folder falls back to the settings folder. This is reported once, and the
    // core's folder is updated.
    s.Core.SnapshotsFolder = "";
    RunScanJob(s.Core, dir / "data", {}, 5);
    EXPECT_EQ(s.UI.TakeMessages(),
              std::vector<std::string>{"SnapshotsPath:  does not exist. Switching to app_settings"});
    EXPECT_EQ(s.Core.SnapshotsFolder, dir.Path() + "/settings/");
    EXPECT_TRUE(s.Core.CurrentSnapshotFile.starts_with(dir.Path() + "/settings/"));
  }
  {
    // A snapshots folder that cannot be made says why.
    TScannedCore s(dir);
    // A folder below a file cannot be created, so the fallback message also gives that reason.
    const std::string blocked = dir.File("blocker", 1) + "/snapshots";
    s.Core.SnapshotsFolder = blocked;
    RunScanJob(s.Core, dir / "data", {}, 5);
    EXPECT_EQ(s.UI.TakeMessages(),
              std::vector<std::string>{"SnapshotsPath: " + blocked +
                                       " does not exist. Switching to app_settings: create "
                                       "folder " + blocked + ": Not a directory"});
  }
  {
    // A snapshots folder where nothing can be written: the per-user temporary folder.
    TFailingWritePlatform platform("/settings/");
    TScannedCore s(dir, platform);
    EXPECT_TRUE(s.Core.CurrentSnapshotFile.starts_with(dir.Path() + "/temp/"))
        << s.Core.CurrentSnapshotFile;
  }
  {
    // Nowhere to write: no temporary snapshot, and saving later says why.
    TFailingWritePlatform platform("/");
    TScannedCore s(dir, platform);
    EXPECT_EQ(s.Core.CurrentSnapshotFile, "");
    EXPECT_TRUE(s.UI.TakeMessages().empty());
    EXPECT_FALSE(SaveSnapshot(s.Core, "x"));
  }
}

}  // namespace
}  // namespace tarnfox
