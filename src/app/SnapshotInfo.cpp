/*
 * Answers the snapshot-info command. It checks that the file exists, loads it through a scan job
 * on a core that has no settings or temp folder, and prints the root entry's totals with the
 * catalogue's creation date. Messages gathered during the load are printed only when the load
 * fails.
 */
#include "app/SnapshotInfo.h"

#include "core/model/ScanJob.h"
#include "core/snapshot/SnapshotCatalogue.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

int RunSnapshotInfo(TPlatform& platform, const std::string& snapshot, std::FILE* out,
                    std::FILE* err) {
  if (!platform.FileExists(snapshot)) {
    std::fprintf(err, "tarnfox: Snapshot not found: %s\n", snapshot.c_str());
    return 2;
  }
  TRecordingUserInterface ui;
  TTarnfoxCore core(platform, ui, "", "");
  const TScanJobResult loaded = RunScanJob(core, snapshot, {}, 10);
  const std::vector<std::string> messages = ui.TakeMessages();
  // A load that raised no error but produced no folder also fails; when it left no message, it
  // gets a line of its own.
  if (!loaded.Started || !loaded.LoadError.empty() || core.Tree.DirectoryEntries.Count() == 0) {
    for (const std::string& message : messages) std::fprintf(err, "%s\n", message.c_str());
    if (messages.empty()) std::fprintf(err, "tarnfox: %s holds no folder\n", snapshot.c_str());
    return 1;
  }
  TSnapshotCatalogue catalogue(platform, ui);
  const TSnapshotDetails* details = catalogue.GetSnapshotDetails(snapshot);
  const TDirectoryEntry* root = core.Tree.DirectoryEntries[0];
  std::fprintf(out, "Path: %s\n", root->CalcPath(core.Tree.PathSeparator).c_str());
  // The details can be null, in which case the date prints as DateTimeToStrX(0).
  std::fprintf(out, "Date: %s\n",
               DateTimeToStrX(details ? details->SnapshotCreatedDt : 0).c_str());
  std::fprintf(out, "Files: %d\nFolders: %d\nTotal size: %lld\n", root->TotalFiles,
               root->TotalDirs, static_cast<long long>(root->TotalSize));
  return 0;
}

}  // namespace tarnfox
