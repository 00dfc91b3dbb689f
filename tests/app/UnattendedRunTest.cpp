// The built executable, run as a scheduled job would run it.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "app/UnattendedRun.h"
#include "core/platform/Platform.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/support/UserInterface.h"
#include "support/Fixture.h"
#include "support/RunProgram.h"
#include "support/SnapshotFixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

using TRun = testing::TProgramRun;

// Shell-quotes an argument so that a path with spaces, such as My Photos, reaches the program as
// one argument.
std::string Quote(const std::string& s) { return testing::ShellQuote(s); }

// `prefix` goes before the program, as an environment change ("env -u DISPLAY ").
TRun RunTarnfox(const TTempDir& dir, const std::string& arguments, const std::string& prefix = "") {
  // The temporary folder is passed along with the arguments; the relative arguments in these
  // tests, such as data and s.snapshot, end up inside it.
  return testing::RunProgram(dir.Path(), TARNFOX_EXECUTABLE, arguments, prefix);
}

TEST(UnattendedRunTest, ScansAndSavesUnderTheExpandedName) {
  TTempDir dir;
  dir.File("My Photos/a.jpg", 100);
  dir.File("My Photos/trip/b.jpg", 50);
  // [yyyy] in the saveas name expands from date=20140102, giving snap_2014.snapshot; the out
  // folder, which does not exist yet, is created.
  const TRun run =
      RunTarnfox(dir, Quote(dir / "My Photos") + " " + Quote("saveas=" + dir.Path() + "/out/snap_[yyyy].snapshot") +
                   " date=20140102");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");  // quiet when standard error is no terminal
  const std::string saved = dir.Path() + "/out/snap_2014.snapshot";
  TRecordingUserInterface ui;
  // The saved snapshot's header is read back; the two files add up to 100 + 50 = 150 bytes.
  const std::string header = ExtendedVolume_ReadHeader(TPlatform::Default(), ui, saved);
  EXPECT_EQ(HeaderValue(header, "root_path"), dir / "My Photos");
  EXPECT_EQ(HeaderValue(header, "files_count"), "2");
  EXPECT_EQ(HeaderValue(header, "size"), "150");
}

TEST(UnattendedRunTest, RelativeFolderIsRecordedAsAnAbsolutePath) {
  TTempDir dir;
  dir.File("data/f", 7);
  // The folder is given as the relative name data, and the snapshot path as a second bare argument
  // without saveas=.
  const TRun run = RunTarnfox(dir, "data " + Quote(dir.Path() + "/rel.snapshot"));
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  TRecordingUserInterface ui;
  const std::string header =
      ExtendedVolume_ReadHeader(TPlatform::Default(), ui, dir.Path() + "/rel.snapshot");
  EXPECT_EQ(HeaderValue(header, "root_path"), dir / "data");
}

TEST(UnattendedRunTest, FailuresExitNonZeroWithTheReason) {
  TTempDir dir;
  dir.File("data/f", 7);
  dir.File("blocker", 1);
  // blocker is a file, so no folder can be made under it; the run fails and standard error names
  // the path that could not become a folder.
  TRun run = RunTarnfox(dir, "data " + Quote(dir.Path() + "/blocker/x.snapshot"));
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "Snapshots folder could not be created: could not create folder " +
                         dir.Path() + "/blocker\n");

  // A date of only four digits is rejected with a nonzero exit.
  run = RunTarnfox(dir, "data x.snapshot date=2014");
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_NE(run.Err.find("invalid date 2014"), std::string::npos) << run.Err;

  // --version exits 0 and prints to standard output.
  run = RunTarnfox(dir, "--version");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Out.starts_with("Tarnfox ")) << run.Out;

  // A mistyped option opens no window but says what went wrong.
  run = RunTarnfox(dir, "--snapshot-infos x");
  // Usage errors exit with 2, and the message is followed by the usage text.
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_TRUE(run.Err.starts_with("tarnfox: unknown option --snapshot-infos\n\nUsage: ")) << run.Err;

  // Over SSH or from cron there is no display: one line says so and how to scan without one.
  run = RunTarnfox(dir, "data", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.starts_with("tarnfox: there is no display to open a window on.")) << run.Err;
}

// A package script or a terminal without a display adds and removes the file managers' entries.
TEST(UnattendedRunTest, ShellSwitchesWriteAndRemoveTheMenuEntriesWithoutADisplay) {
  TTempDir dir;
  // XDG_DATA_HOME points into the test folder, so the desktop entry is written under
  // dir/data/applications.
  const std::string noDisplay =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME=" + Quote(dir / "data") + " ";
  const std::string entry = dir / "data/applications/tarnfox-folder.desktop";
  TRun run = RunTarnfox(dir, "shell_register", noDisplay);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // The entry's command line passes the chosen folder as %f after the quoted program.
  EXPECT_NE(testing::ReadFileBytes(entry).find("tarnfox\" %f\n"), std::string::npos);
  // The form with a leading slash is accepted too; unregistering deletes the entry file.
  run = RunTarnfox(dir, "/shell_unregister", noDisplay);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_FALSE(TPlatform::Default().FileExists(entry));

  testing::WriteFileBytes(dir / "not-a-folder", "x");
  // With XDG_DATA_HOME a plain file, writing the entry fails and the run exits 1 with the reason.
  run = RunTarnfox(dir, "shell_register shell_unregister",
                   "env -u DISPLAY XDG_DATA_HOME=" + Quote(dir / "not-a-folder") + " ");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.starts_with("tarnfox: Could not open registry: ")) << run.Err;
}

TEST(UnattendedRunTest, SnapshotInfoPrintsTheLoadedTotalsForScripts) {
  TTempDir dir;
  dir.File("data/a", 100);
  dir.File("data/sub/b", 50);
  // A snapshot is made first, then read back by a file name relative to the run's folder.
  ASSERT_EQ(RunTarnfox(dir, "data " + Quote(dir.Path() + "/s.snapshot")).ExitCode, 0);
  TRun run = RunTarnfox(dir, "--snapshot-info s.snapshot");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  ASSERT_TRUE(run.Out.starts_with("Path: " + dir / "data" + "\nDate: ")) << run.Out;
  // Only sub counts as a folder, so the scanned root is not part of Folders: 1; the two files
  // total 100 + 50 = 150 bytes.
  EXPECT_TRUE(run.Out.ends_with("\nFiles: 2\nFolders: 1\nTotal size: 150\n")) << run.Out;

  // The third line holds a negative size; the error names the file and that line, and nothing
  // reaches standard output.
  testing::WriteSnapshotFile(dir / "bad.snapshot", {"|files.v2|", "|/data/", "x|-1"});
  run = RunTarnfox(dir, "--snapshot-info bad.snapshot");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "Could not read snapshot " + dir / "bad.snapshot" +
                         ", line 3: the size \"-1\" is negative\n");
  EXPECT_EQ(run.Out, "");

  run = RunTarnfox(dir, "--snapshot-info missing.snapshot");
  // A snapshot that does not exist exits with 2.
  EXPECT_EQ(run.ExitCode, 2);
}

// Fails the opening of some folders with an I/O error, and keeps the run's settings and
// temporary files inside the test's folder.
class TFailingFoldersPlatform : public TPlatformWrapper {
 public:
  TFailingFoldersPlatform(const TTempDir& dir, std::set<std::string> failing)
      : TPlatformWrapper(TPlatform::Default()), Dir(dir.Path()), Failing(std::move(failing)) {}
  TStatus OpenFolder(const TOpenFolder* parent, std::string_view name, std::string fullPath,
                     std::unique_ptr<TOpenFolder>* folder) override {
    // Only an exact full path from the set fails, and the output pointer is reset, so that
    // folder's contents are never listed; every other folder goes to the wrapped default platform.
    if (Failing.contains(fullPath)) {
      folder->reset();
      return TStatus::FromErrno(EIO, "open folder", fullPath);
    }
    return TPlatformWrapper::OpenFolder(parent, name, std::move(fullPath), folder);
  }
  // The executable and every XDG variable are placed inside the test folder, so the run's settings
  // and temporary files stay there.
  std::string ExecutablePath() override { return Dir + "/bin/tarnfox"; }
  std::string GetEnv(const std::string& name) override {
    return name.starts_with("XDG_") ? Dir + "/" + name : TPlatformWrapper::GetEnv(name);
  }

 private:
  std::string Dir;
  std::set<std::string> Failing;
};

TEST(UnattendedRunTest, FoldersThatCouldNotBeReadAreCountedOnTheLastLine) {
  TTempDir dir;
  // Three folders with one 1-byte file each, so each failing folder removes exactly one file from
  // the count.
  for (const char* folder : {"a", "b", "c"}) dir.File(std::string("data/") + folder + "/f", 1);
  const struct {
    std::set<std::string> Failing;
    std::string Err;
  } cases[] = {
      {{}, ""},
      {{dir / "data/b"}, "1 folder could not be read.\n"},
      {{dir / "data/a", dir / "data/c"}, "2 folders could not be read.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Err);
    TFailingFoldersPlatform platform(dir, c.Failing);
    TUnattendedOptions options;
    options.Folder = dir / "data";
    options.SaveTarget = dir / "out.snapshot";
    options.NoInstall = true;
    ::testing::internal::CaptureStderr();
    // Runs the scan in this process with the failing platform instead of the executable; standard
    // error is captured around the call.
    const int exitCode = RunUnattendedScan(platform, options);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.Err);
    // Unreadable folders still give exit code 0; they only add the counted last line, singular for
    // one folder and plural for two.
    EXPECT_EQ(exitCode, 0);
    TRecordingUserInterface ui;
    const std::string header = ExtendedVolume_ReadHeader(platform, ui, options.SaveTarget);
    // 3 minus the failing folders: for example with a and c failing only b/f is saved.
    EXPECT_EQ(HeaderValue(header, "files_count"), std::to_string(3 - c.Failing.size()));
    (void)platform.DeleteFile(options.SaveTarget);
  }
}

}  // namespace
}  // namespace tarnfox
