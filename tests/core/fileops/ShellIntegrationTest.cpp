/*
 * Tests how the program registers itself with desktop file managers: a folder desktop entry, a
 * Dolphin service menu and a Nautilus script, which ShellEntryFiles locates and
 * RegisterShellExtension writes or removes. The test platform puts the data folder inside the test
 * folder and the executable in a folder whose name needs quoting. The end-to-end test puts a
 * recording script named "tarnfox" in that folder, registers, and starts each entry the way its
 * desktop would. The recorder writes the arguments it got to a file that the test polls for, so
 * each entry must pass the chosen folder intact as one argument. Further tests cover an entry that
 * cannot be written and a check of the desktop file with desktop-file-validate.
 */
#include "core/fileops/ShellIntegration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/support/FileNames.h"
#include "support/Fixture.h"
#include "support/OwnTrashPlatform.h"
#include "support/RunProgram.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::ShellQuote;
using testing::TTempDir;
using testing::WriteFileBytes;

// A name holding everything a desktop entry, a shell or a percent-code could misread.
const std::string kAwkwardName = "a b \"q\" 's' $HOME `x` \\ 100% %f\nline";
// The same without "%": GLib looks for the program of an entry before it undoes "%%", so no
// launcher of GLib can start a program whose path holds one.
const std::string kAwkwardProgramFolder = "a b \"q\" 's' $HOME `x` \\ \nline bin";

// The real platform with its data folder in the test's folder, running from `exeFolder`.
class TShellPlatform : public testing::TOwnTrashPlatform {
 public:
  // The executable is reported as "tarnfox-gui", yet the entries are expected to start the
  // "tarnfox" beside it (see the registering test).
  TShellPlatform(std::string dataHome, std::string exeFolder)
      : TOwnTrashPlatform(std::move(dataHome)), ExeFolder(std::move(exeFolder)) {}
  std::string ExecutablePath() override { return ExeFolder + "/tarnfox-gui"; }

 private:
  std::string ExeFolder;
};

// Returns the permission, setuid, setgid and sticky bits, or 0 when stat fails, so a missing file
// never equals 0755.
uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A stand-in `tarnfox` that writes its arguments, each ended by a NUL, where the test reads them.
void InstallArgumentRecorder(const std::string& folder, const std::string& record) {
  // printf repeats its format for each argument, so every argument ends with a NUL. The output is
  // written to "<record>.new" and then moved into place, so the polling reader never sees a
  // half-written record.
  const std::string program = MakeFn(folder, "tarnfox");
  WriteFileBytes(program, "#!/bin/sh\nprintf '%s\\0' \"$@\" > " + ShellQuote(record + ".new") +
                              " && mv " + ShellQuote(record + ".new") + " " +
                              ShellQuote(record) + "\n");
  ::chmod(program.c_str(), 0755);
}

// What the recorder got; waits for it, as a launcher does not wait for the program it starts.
std::vector<std::string> RecordedArguments(const std::string& record) {
  // Polls up to 100 times at 50 ms, about 5 seconds, and then reads whatever is there. The record
  // is deleted after reading, so the next launch is waited for afresh.
  for (int i = 0; i < 100 && ::access(record.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string bytes = ReadFileBytes(record);
  ::unlink(record.c_str());
  std::vector<std::string> arguments;
  // Splits at each NUL. Because every argument ends with one, "a\0b\0" gives {"a", "b"} with no
  // empty last element.
  for (size_t at = 0, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
    arguments.push_back(bytes.substr(at, end - at));
  return arguments;
}

// Starts a desktop entry's Exec line on one folder as a desktop does (GLib's launcher).
void LaunchDesktopExec(const std::string& scratch, const std::string& execLine,
                       const std::string& folder) {
  // Writes a minimal entry around the Exec line and starts it with `gio launch`, handing the
  // folder as the file to open. Output is discarded, and any nonzero exit fails the test.
  const std::string entry = scratch + "/launch.desktop";
  WriteFileBytes(entry, "[Desktop Entry]\nType=Application\nName=T\nExec=" + execLine + "\n");
  const std::string command =
      "gio launch " + ShellQuote(entry) + " " + ShellQuote(folder) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string ExecLineOf(const std::string& entryText) {
  // The key must follow a newline, and 6 is the length of "\nExec=". The value runs up to the next
  // newline.
  const size_t at = entryText.find("\nExec=") + 6;
  return entryText.substr(at, entryText.find('\n', at) - at);
}

struct TShellFixture {
  TTempDir dir;
  // Members are initialised in declaration order, so `dir` exists before the awkward program
  // folder is created in it, and both exist before `platform` is built from them.
  std::string exeFolder = dir.Dir(kAwkwardProgramFolder);
  TShellPlatform platform{dir / "data", exeFolder};
};

TEST(ShellIntegration, RegisteringWritesTheEntriesOnceAndUnregisteringRemovesThem) {
  TShellFixture f;
  const TShellEntryFiles files = ShellEntryFiles(f.platform);
  EXPECT_EQ(files.FolderEntry, f.dir / "data/applications/tarnfox-folder.desktop");
  EXPECT_FALSE(IsContextMenusRegistered(f.platform));

  // Registering a second time also returns no messages, and the contents checked below are those
  // of a single registration.
  for (int twice = 0; twice < 2; ++twice) EXPECT_TRUE(RegisterShellExtension(f.platform, true).empty());
  EXPECT_TRUE(IsContextMenusRegistered(f.platform));
  const std::string program = f.exeFolder + "/tarnfox";
  // The expected texts come from the same functions with the program path, so this checks that
  // registration wrote exactly what those functions produce.
  EXPECT_EQ(ReadFileBytes(files.FolderEntry), FolderEntryText(program));
  EXPECT_EQ(ReadFileBytes(files.DolphinServiceMenu), DolphinServiceMenuText(program));
  EXPECT_EQ(ReadFileBytes(files.NautilusScript), NautilusScriptText(program));
  // The service menu and the script are written executable.
  EXPECT_EQ(ModeOf(files.DolphinServiceMenu), 0755u);
  EXPECT_EQ(ModeOf(files.NautilusScript), 0755u);
  // Of the three entries, only the folder entry goes into data/applications.
  EXPECT_EQ(testing::FolderNames(f.dir / "data/applications"),
            std::vector<std::string>{"tarnfox-folder.desktop"});

  EXPECT_TRUE(RegisterShellExtension(f.platform, false).empty());
  EXPECT_FALSE(IsContextMenusRegistered(f.platform));
  for (const std::string& path : {files.DolphinServiceMenu, files.NautilusScript})
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << path;
  // Unregistering when nothing is left returns no messages.
  EXPECT_TRUE(RegisterShellExtension(f.platform, false).empty()) << "nothing left is no failure";
}

TEST(ShellIntegration, EveryEntryHandsTheFolderToTarnfoxAsOneArgument) {
  TShellFixture f;
  const std::string record = f.dir / "arguments";
  InstallArgumentRecorder(f.exeFolder, record);
  ASSERT_TRUE(RegisterShellExtension(f.platform, true).empty());
  const TShellEntryFiles files = ShellEntryFiles(f.platform);
  // The folder's name holds spaces, both kinds of quotes, "$HOME", backticks, a backslash, "%",
  // "%f" and a newline.
  const std::string folder = f.dir.Dir(kAwkwardName);
  const std::vector<std::string> expected{folder};

  LaunchDesktopExec(f.dir.Path(), ExecLineOf(ReadFileBytes(files.FolderEntry)), folder);
  EXPECT_EQ(RecordedArguments(record), expected) << "the folder entry";
  LaunchDesktopExec(f.dir.Path(), ExecLineOf(ReadFileBytes(files.DolphinServiceMenu)), folder);
  EXPECT_EQ(RecordedArguments(record), expected) << "the Dolphin service menu";

  // Nautilus runs its scripts in the folder shown, with the names chosen relative to it.
  const std::string script = ShellQuote(files.NautilusScript);
  const std::string shown = "cd " + ShellQuote(f.dir.Path()) + " && ";
  // The script runs in the folder's parent and is handed the name first relative, then absolute.
  // Both must reach the recorder as the absolute path.
  for (const std::string& arguments : {ShellQuote(kAwkwardName), ShellQuote(folder)}) {
    ASSERT_EQ(std::system((shown + script + " " + arguments).c_str()), 0);
    EXPECT_EQ(RecordedArguments(record), expected) << "the Nautilus script with " << arguments;
  }
  // With no arguments, the script run inside the folder must pass that folder itself.
  ASSERT_EQ(std::system(("cd " + ShellQuote(folder) + " && " + script).c_str()), 0);
  EXPECT_EQ(RecordedArguments(record), expected) << "the Nautilus script with nothing chosen";
}

TEST(ShellIntegration, AFolderEntryThatCannotBeWrittenIsReported) {
  TShellFixture f;
  // With a file where the data folder should be, the folder entry cannot be written. Exactly one
  // message is returned and nothing counts as registered.
  WriteFileBytes(f.dir / "data", "a file where the data folder should be");
  const std::vector<std::string> messages = RegisterShellExtension(f.platform, true);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("Could not open registry: ")) << messages[0];
  EXPECT_FALSE(IsContextMenusRegistered(f.platform));
}

TEST(ShellIntegration, TheFolderEntryIsAValidDesktopFile) {
  if (std::system("command -v desktop-file-validate >/dev/null") != 0)
    GTEST_SKIP() << "desktop-file-validate is not installed";
  TTempDir dir;
  const std::string entry = dir / "tarnfox-folder.desktop";
  // The program path holds the awkward name, including "%" and a newline, so the quoting in the
  // entry is checked as well.
  WriteFileBytes(entry, FolderEntryText("/opt/" + kAwkwardName + "/tarnfox"));
  const testing::TProgramRun run =
      testing::RunProgram(dir.Path(), "desktop-file-validate", ShellQuote(entry));
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  // The check fails not only on errors but also on any printed warning or hint.
  EXPECT_EQ(run.Out + run.Err, "");
}

}  // namespace
}  // namespace tarnfox
