/*
 * Runs one scan and save without a window. It builds a core from the settings and temp folders,
 * drives a scan job to its end, then calls SaveSnapshot for the target. Every message goes through
 * a user interface that writes to standard error and keeps an optional self-rewriting progress
 * line. That line is fed on every third tick of the scan, with counts read under the tree lock.
 */
#include "app/UnattendedRun.h"

#include <cstdio>
#include <mutex>

#include "core/model/Core.h"
#include "core/model/Folders.h"
#include "core/model/ScanJob.h"
#include "core/snapshot/SnapshotFiles.h"
#include "core/snapshot/SnapshotNames.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

// Messages of an unattended run go to standard error, one line each.
class TStderrUserInterface final : public IUserInterface {
 public:
  void ShowMessage(const std::string& text) override { Print(text); }
  void PopupMsg(const std::string& text) override { Print(text); }
  void AddErrorLine(const std::string& line) override { Print(line); }

  // Rewrites the progress line in place; the next message starts on a clean line.
  void ShowProgress(const std::string& line) {
    std::lock_guard lock(Mutex);
    // "\r" returns to the start of the line and ESC [K clears to its end, so each progress line
    // overwrites the last one without a newline.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    ProgressShown = true;
  }
  void EndProgress() {
    std::lock_guard lock(Mutex);
    if (ProgressShown) std::fputs("\r\033[K", stderr);
    ProgressShown = false;
  }

 private:
  // Clearing the progress line first keeps a message from being appended to it, and the mutex
  // keeps these steps together when calls come from different threads.
  void Print(const std::string& text) {
    std::lock_guard lock(Mutex);
    if (ProgressShown) std::fputs("\r\033[K", stderr);
    ProgressShown = false;
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::mutex Mutex;
  bool ProgressShown = false;
};

std::string ProgressLine(TTarnfoxCore& core, const std::string& status) {
  int32_t folders = 0, files = 0;
  int64_t bytes = 0;
  {
    std::lock_guard lock(core.Tree.TreeLock);
    folders = core.Tree.FolderCount;
    if (core.Tree.DirectoryEntries.Count() > 0) {
      files = core.Tree.DirectoryEntries[0]->TotalFiles;
      bytes = core.Tree.DirectoryEntries[0]->TotalSize;
    }
  }
  // A leading ">" in the status is dropped before the path is shortened.
  std::string folder = status.starts_with(">") ? status.substr(1) : status;
  // Keep the line within an ordinary terminal: the start of a long path matters least.
  constexpr size_t kRoom = 60;
  // A 100-character path becomes "..." followed by its last 60 characters, 63 in all.
  if (folder.size() > kRoom) folder = "..." + folder.substr(folder.size() - kRoom);
  return IntToStrN(folders) + " folders, " + IntToStrN(files) + " files, " + SizeToGBMB(bytes) +
         "  " + folder;
}

}  // namespace

int RunUnattendedScan(TPlatform& platform, const TUnattendedOptions& options) {
  TStderrUserInterface ui;
  TTarnfoxCore core(platform, ui, DetermineAppSettingsPath(platform, options.NoInstall),
                    DeterminePerUserTempFolder(platform));
  core.UnattendedSaveTarget = options.SaveTarget;
  core.Tree.QueueRecordsForViews = false;

  TScanJobObserver observer;
  int ticks = 0;
  if (options.ShowProgress) {
    observer.OnTick = [&](const std::string& status) {
      if (++ticks % 3 == 0) ui.ShowProgress(ProgressLine(core, status));
    };
  }
  const TScanJobResult result = RunScanJob(core, options.Folder, observer);
  ui.EndProgress();
  if (!result.Started) {
    ui.ShowMessage("Nothing to scan: " + options.Folder + " does not exist.");
    return 1;
  }
  // Because of the &&, a cancelled run never calls SaveSnapshot and therefore always exits with 1.
  const bool saved = !result.Cancelled && SaveSnapshot(core, options.SaveTarget);
  // Nobody can open a temporary snapshot left behind by a run without a window.
  if (!saved && IsTempSnapshotFileName(core.CurrentSnapshotFile))
    (void)platform.DeleteFile(core.CurrentSnapshotFile);
  // The count is reported after saving, and not at all for a cancelled run.
  if (!result.Cancelled && result.UnreadableFolders > 0)
    ui.ShowMessage(UnreadableFoldersText(result.UnreadableFolders));
  return saved ? 0 : 1;
}

}  // namespace tarnfox
