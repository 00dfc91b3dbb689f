/*
 * Writes the scan's body as a temporary snapshot, and later copies it under a name the user
 * chooses. SaveTempSnapshot deletes the previous temporary file, picks a writable folder, builds a
 * header from the scan totals and streams the compressed body from core.SnapshotLines into the
 * file. It records the outcome in CurrentSnapshotFile, CurrentSnapshotRoot and TempSnapshotError.
 * SaveSnapshot needs that file: it rereads its header, empties the description, copies the
 * compressed body into the new file and then deletes the temporary one.
 */
#include "core/snapshot/SnapshotFiles.h"

#include "core/model/Folders.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotNames.h"
#include "core/support/FileNames.h"
#include "core/support/Replace.h"

namespace tarnfox {

namespace {

// The snapshots folder, made when missing (the settings folder takes its place when it cannot
// be), or the per-user temporary folder when nothing can be written there; empty when neither
// can be written.
std::string TempSnapshotFolder(TTarnfoxCore& core) {
  TPlatform& platform = core.Platform;
  TStatus created;
  // The creation status is kept only to add its reason to the message when the folder is still
  // missing.
  if (!core.SnapshotsFolder.empty()) created = platform.CreateDirectories(core.SnapshotsFolder);
  if (core.SnapshotsFolder.empty() || !platform.DirectoryExists(core.SnapshotsFolder)) {
    core.UI.ShowMessage(WithReason(
        "SnapshotsPath: " + core.SnapshotsFolder + " does not exist. Switching to app_settings",
        created));
    // The switch is stored in core, so later scans go straight to the settings folder without the
    // message.
    core.SnapshotsFolder = core.AppSettingsPath;
  }
  if (IsFolderWritable(platform, core.SnapshotsFolder)) return core.SnapshotsFolder;
  // The per-user fallback is returned but not stored, so each save checks the snapshots folder
  // again first.
  if (IsFolderWritable(platform, core.PerUserTempFolder)) return core.PerUserTempFolder;
  return {};
}

}  // namespace

std::string ProgramVersionText() {
#ifdef TARNFOX_VERSION_TEXT
  // The build number is always written as 0.
  return std::string(TARNFOX_VERSION_TEXT) + " build:0";
#else
  return "debug build:0";
#endif
}

std::string TempSnapshotName(const std::string& folder, const std::string& rootPath,
                             TDateTime now) {
  std::string name = ForceValidFilename(rootPath);
  // Exactly one "_" separates the root path's file-name form from the timestamp, added only when
  // the name does not already end with one.
  if (!name.ends_with('_')) name.push_back('_');
  name += DateTimeToFileStamp(now);
  name += kTempSnapshotExtension;
  // Doubled underscores are collapsed in the name only: the folder is the user's.
  return MakeFn(folder, ReplaceAll(name, "__", "_"));
}

void SaveTempSnapshot(TTarnfoxCore& core, const std::string& rootPath) {
  TPlatform& platform = core.Platform;
  // The previous temporary file goes before the new one is written, so a failure below leaves no
  // current snapshot.
  if (!core.CurrentSnapshotFile.empty() && platform.FileExists(core.CurrentSnapshotFile))
    (void)platform.DeleteFile(core.CurrentSnapshotFile);
  core.CurrentSnapshotFile.clear();
  core.CurrentSnapshotRoot.clear();
  core.TempSnapshotError.clear();

  const std::string folder = TempSnapshotFolder(core);
  // With no writable folder the body is dropped and TempSnapshotError stays empty, so
  // SaveSnapshot's message then carries no reason.
  if (folder.empty()) {
    core.SnapshotLines.Clear();
    return;
  }

  const TDateTime now = NowDateTime(platform);
  const std::string name = TempSnapshotName(folder, rootPath, now);
  // The same time text is passed as the creation time and as the last argument, so both header
  // values agree.
  const std::string created = DateTimeToStrX(now);
  const std::vector<std::string> header =
      GenerateHeader(rootPath, created, "temp snapshot", core.ScanTotals.DirectoriesCount,
                     core.ScanTotals.FilesCount, core.ScanTotals.Size, ProgramVersionText(),
                     created);
  const TStatus status = SaveExtendedVolume(platform, name, HeaderLinesToText(header),
                                            [&](TWritableFile& out) {
                                              return core.SnapshotLines.WriteCompressedTo(out);
                                            });
  // Cleared again in case SaveExtendedVolume failed before calling the callback, so the next scan
  // starts with an empty body.
  core.SnapshotLines.Clear();
  if (!status.ok()) {
    core.TempSnapshotError = status.Message();
    return;
  }
  // The current snapshot is set only after a successful write.
  core.CurrentSnapshotFile = name;
  core.CurrentSnapshotRoot = rootPath;
}

bool SaveSnapshot(TTarnfoxCore& core, std::string target) {
  TPlatform& platform = core.Platform;
  IUserInterface& ui = core.UI;
  const std::string temp = core.CurrentSnapshotFile;
  // This covers both a temporary file that was never written and one removed since; the stored
  // reason explains the first.
  if (temp.empty() || !platform.FileExists(temp)) {
    ui.ShowMessage(WithReason("Not enough information available to save snapshot",
                              TStatus::Error(core.TempSnapshotError)));
    return false;
  }
  if (!IsTempSnapshotFileName(temp)) {
    ui.ShowMessage("Temp file not in correct format:" + temp);
    return false;
  }
  // Example: "before-update" becomes "before-update.snapshot" in the settings folder; only a "/"
  // counts as naming a folder.
  if (!IsSnapshotFileName(target)) target += kSnapshotExtension;
  if (target.find('/') == std::string::npos) target = MakeFn(core.AppSettingsPath, target);

  // The name is made valid first and unique afterwards, so the uniqueness check sees the final
  // name.
  target = ForceUniqueFilename(ForceValidFullFilename(target), platform);
  const std::string folder = ExtractFileDir(target);
  if (!folder.empty()) {
    const TStatus created = platform.CreateDirectories(folder);
    if (!platform.DirectoryExists(folder)) {
      ui.ShowMessage(WithReason("Snapshots folder could not be created", created));
      return false;
    }
  }

  // The named snapshot is the temporary one with an empty description (a comment lives in the
  // name). Writing it afresh rather than renaming keeps the temporary file until the named
  // one is complete, and works across file systems; the body's bytes are copied unchanged.
  std::vector<std::string> header =
      HeaderTextToLines(ExtendedVolume_ReadHeader(platform, ui, temp));
  // Only the description line changes; every other header value is copied from the temporary file.
  ReplaceSubIniSection("|description|", header, {});
  const TStatus status = SaveExtendedVolume(platform, target, HeaderLinesToText(header),
                                            [&](TWritableFile& out) {
                                              return CopyCompressedBody(platform, temp, out);
                                            });
  if (!status.ok()) {
    ui.ShowMessage(WithReason("Could not save snapshot (1)", status));
    return false;
  }
  // The file is checked again after a reported success before the temporary file is deleted.
  if (!platform.FileExists(target)) {
    ui.ShowMessage("Could not save snapshot (2)");
    return false;
  }
  // Unattended saves show no popup.
  if (core.UnattendedSaveTarget.empty()) ui.PopupMsg("Snapshot saved");
  (void)platform.DeleteFile(temp);
  core.CurrentSnapshotFile = target;
  return true;
}

}  // namespace tarnfox
