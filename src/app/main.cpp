#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/CompareRun.h"
#include "app/DuplicatesRun.h"
#include "app/SnapshotInfo.h"
#include "app/UnattendedRun.h"
#include "core/duplicates/FileCompare.h"
#include "core/fileops/ShellIntegration.h"
#include "core/model/Folders.h"
#include "core/snapshot/SnapshotFiles.h"
#include "core/support/FileNames.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarnfox [FOLDER | SNAPSHOT] [SNAPSHOT-NAME] [SWITCHES]\n"
    "\n"
    "Tarnfox shows where the space on a disk went.\n"
    "\n"
    "  tarnfox FOLDER                  scan FOLDER and show it\n"
    "  tarnfox NAME.snapshot           load a saved snapshot\n"
    "  tarnfox FOLDER NAME.snapshot    scan FOLDER and save the snapshot without a window;\n"
    "                                  NAME may hold [yyyy] [yy] [mm] [m] [dd] [d] [hh] [ii] [ss]\n"
    "                                  and is saved in the settings folder unless it names a path\n"
    "  tarnfox FILE1 FILE2             compare two files\n"
    "  tarnfox FOLDER1 FOLDER2         compare two folders\n"
    "  tarnfox duplicates fn=LIST      show the duplicates page on the files LIST names,\n"
    "                                  one full name a line, ready to be searched\n"
    "\n"
    "Switches: saveas=NAME, date=yyyymmdd, dateoffset=DAYS, treemap, comparetrees, noinstall,\n"
    "keepdesigntab, debug, debug_treemap\n"
    "  shell_register             put Tarnfox in the folder menus of Dolphin and Nautilus\n"
    "                             and in \"Open With\" for folders (files of this user only)\n"
    "  shell_unregister           take it out again\n"
    "  --snapshot-info SNAPSHOT   load SNAPSHOT and print its root, date, files, folders and\n"
    "                             total size, one per line (exit 1: malformed, 2: missing)\n"
    "  --compare-files FILE1 FILE2\n"
    "                             compare two files byte by byte and print the verdict\n"
    "                             (exit 0: identical, 1: different, 2: not compared)\n"
    "  --compare-folders LEFT RIGHT [--include MASK] [--exclude MASK]\n"
    "                             compare every file under LEFT with the file at the same\n"
    "                             place under RIGHT; one line per file, OUTCOME<TAB>PATH\n"
    "                             (exit 0: all identical, 1: not all, 2: not compared).\n"
    "                             MASK: wildcards * and ?, several separated by \";\";\n"
    "                             the include mask defaults to * (every file)\n"
    "  --find-duplicates FOLDER... [--min-size BYTES] [--include MASK] [--exclude MASK]\n"
    "                             find the files with identical contents under the folders,\n"
    "                             every group confirmed byte by byte; prints each group's\n"
    "                             files one per line, an empty line after each group\n"
    "                             (exit 0; 2: a folder not found). MASK as above, the\n"
    "                             include mask defaulting to *; empty files are left out\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

// Paths the user typed relative to the current folder are kept absolute: a snapshot records
// its root folder, which must still mean something when it is opened elsewhere.
std::string Absolute(tarnfox::TPlatform& platform, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return tarnfox::MakeFn(platform.CurrentDirectory(), path);
}

// Whether a window can be opened: an X or Wayland display, or a Qt platform chosen on purpose
// (offscreen, for tests and screenshots).
bool HasDisplay(tarnfox::TPlatform& platform) {
  return !platform.GetEnv("DISPLAY").empty() || !platform.GetEnv("WAYLAND_DISPLAY").empty() ||
         !platform.GetEnv("QT_QPA_PLATFORM").empty();
}

// The headless runs make a record or two for every file listed, megabytes in all, on several
// threads. A thread's heap grows by what each allocation lacks, one system call at a time;
// in steps of 16 MiB it grows a few times. Only the pages written take memory.
void GrowHeapsInLargeSteps() { mallopt(M_TOP_PAD, 16 << 20); }

int RegisterShellEntries(tarnfox::TPlatform& platform, bool add) {
  const std::vector<std::string> messages = tarnfox::RegisterShellExtension(platform, add);
  for (const std::string& message : messages) std::fprintf(stderr, "tarnfox: %s\n", message.c_str());
  if (!messages.empty()) return 1;
  std::puts(add ? "Tarnfox is now in the file managers' menus for folders."
                : "Tarnfox is no longer in the file managers' menus for folders.");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("Tarnfox %s\n", tarnfox::ProgramVersionText().c_str());
      return 0;
    }
  }

  tarnfox::TPlatform& platform = tarnfox::TPlatform::Default();
  if (!args.empty() && args[0] == "--snapshot-info") {
    if (args.size() != 2) {
      std::fputs("tarnfox: --snapshot-info takes one snapshot file\n", stderr);
      return 2;
    }
    return tarnfox::RunSnapshotInfo(platform, Absolute(platform, args[1]), stdout, stderr);
  }
  if (!args.empty() && args[0] == "--compare-files") {
    if (args.size() != 3) {
      std::fputs("tarnfox: --compare-files takes two files\n", stderr);
      return 2;
    }
    return tarnfox::RunCompareFiles(platform, Absolute(platform, args[1]),
                                    Absolute(platform, args[2]), stdout, stderr);
  }
  if (!args.empty() && args[0] == "--compare-folders") {
    tarnfox::TCompareFoldersOptions options;
    std::string error;
    if (!tarnfox::ParseCompareFoldersArguments({args.begin() + 1, args.end()}, &options, &error)) {
      std::fprintf(stderr, "tarnfox: %s\n", error.c_str());
      return 2;
    }
    // Absolute, so that the comparison cache's lines name the files wherever the next run
    // starts from.
    options.Left = Absolute(platform, options.Left);
    options.Right = Absolute(platform, options.Right);
    options.SettingsFolder = tarnfox::DetermineAppSettingsPath(platform, false);
    options.Workers = tarnfox::ContentWorkerCount();
    options.ProcessEndsAfter = true;
    GrowHeapsInLargeSteps();
    return tarnfox::RunCompareFolders(platform, options, stdout, stderr);
  }
  if (!args.empty() && args[0] == "--find-duplicates") {
    tarnfox::TFindDuplicatesOptions options;
    std::string error;
    if (!tarnfox::ParseFindDuplicatesArguments({args.begin() + 1, args.end()}, &options, &error)) {
      std::fprintf(stderr, "tarnfox: %s\n", error.c_str());
      return 2;
    }
    // Absolute, so that the comparison cache's lines name the files wherever the next run
    // starts from, and the printed names can be used from anywhere.
    for (std::string& folder : options.Folders) folder = Absolute(platform, folder);
    options.SettingsFolder = tarnfox::DetermineAppSettingsPath(platform, false);
    options.ShowProgress = platform.StandardErrorIsTerminal();
    options.Workers = tarnfox::ContentWorkerCount();
    options.ProcessEndsAfter = true;
    GrowHeapsInLargeSteps();
    return tarnfox::RunFindDuplicates(platform, options, stdout, stderr);
  }
  for (const std::string& a : args) {
    if (a.starts_with("--")) {
      std::fprintf(stderr, "tarnfox: unknown option %s\n\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  for (std::string& a : args)
    if (!tarnfox::TCommandLine::IsSwitch(a) && (platform.DirectoryExists(a) || platform.FileExists(a)))
      a = Absolute(platform, a);

  const tarnfox::TCommandLine commandLine(args);
  // Package scripts and terminals run these: they need no display and open no window.
  if (commandLine.IsParam("shell_register") || commandLine.IsParam("shell_unregister"))
    return RegisterShellEntries(platform, commandLine.IsParam("shell_register"));
  const tarnfox::TCommandLineDecision decision =
      tarnfox::DecideRunMode(commandLine, platform, tarnfox::NowDateTime(platform));
  if (!decision.Error.empty()) {
    std::fprintf(stderr, "tarnfox: %s\n", decision.Error.c_str());
    return 2;
  }
  if (decision.Mode == tarnfox::TRunMode::Tree && !decision.UnattendedSaveTarget.empty()) {
    tarnfox::TUnattendedOptions options;
    options.Folder = decision.A;
    options.SaveTarget = decision.UnattendedSaveTarget;
    options.NoInstall = commandLine.IsParam("noinstall");
    options.ShowProgress = platform.StandardErrorIsTerminal();
    // The scan's threads hand buffers to one another: with a malloc arena per thread, memory
    // freed by one thread stays in another's arena. One arena holds a scan of a million files
    // 3 MiB lower at no cost in time. (The duplicate search's workers, which allocate side by
    // side, are a third slower with one.) No thread runs yet, so the setting takes.
    mallopt(M_ARENA_MAX, 1);
    return tarnfox::RunUnattendedScan(platform, options);
  }
  // Everything else is the desktop program's work, which needs a display.
  if (!HasDisplay(platform) && decision.Mode == tarnfox::TRunMode::Folders) {
    std::fputs("tarnfox: there is no display to open a window on. To compare the folders "
               "without one:\n  tarnfox --compare-folders LEFT RIGHT\n",
               stderr);
    return 1;
  }
  if (!HasDisplay(platform)) {
    std::fputs("tarnfox: there is no display to open a window on. To scan without one:\n"
               "  tarnfox FOLDER 'NAME_[yyyy]-[mm]-[dd].snapshot'\n"
               "saves a snapshot of FOLDER; tarnfox --help lists the rest.\n",
               stderr);
    return 1;
  }
  const std::string exe =
      tarnfox::MakeFn(tarnfox::ExtractFileDir(platform.ExecutablePath()), "tarnfox-gui");
  const tarnfox::TStatus status = platform.ExecReplace(exe, args);
  std::fprintf(stderr, "tarnfox: %s\n", status.Message().c_str());
  return 2;
}
