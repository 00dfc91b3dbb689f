/*
 * Runs one scan job from end to end. RunScanJob clears the cancel and pause flags,
 * PrepareScanSource deletes the previous temporary snapshot and resolves the source, and
 * ResetTreeForScan rebuilds the root and free-space entries. A TThreadDiskTreemap then runs on a
 * TJobRunner while the caller polls. The worker walks a folder or loads a snapshot depending on
 * whether the source is a directory or a file. It reports failures only through LoadError and
 * UnreadableFolders, which RunScanJob reads once RunToEnd has returned. The tree, the snapshot
 * buffers and the control flags all live in the shared TTarnfoxCore.
 */
#include "core/model/ScanJob.h"

#include <exception>

#include "core/model/DiskScanner.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotFiles.h"
#include "core/snapshot/SnapshotBodyReader.h"
#include "core/snapshot/SnapshotLoader.h"
#include "core/snapshot/SnapshotNames.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

// Whatever was loaded is sorted and placed by the views as after a complete load.
void MarkLoadedTreeModified(TTreeModel& tree) {
  // Takes TreeLock so that the views do not read entries while their flags change.
  std::lock_guard lock(tree.TreeLock);
  // Null slots are skipped. Modified makes SortDiskTreeMapChildren sort each entry's children
  // again.
  for (int32_t i = 0; i < tree.TreeMapEntries.Count(); ++i)
    if (TDiskTreeMapEntry* e = tree.TreeMapEntries[i]) e->Modified = true;
  // A nonzero ModifiedCount marks every folder record for the tree size view to sort again.
  for (int32_t i = 0; i < tree.DirectoryEntries.Count(); ++i)
    tree.DirectoryEntries[i]->ModifiedCount = 1;
}

}  // namespace

void TThreadDiskTreemap::Execute() {
  // Any std::exception from either path ends the job with a LoadError instead of leaving the
  // worker thread. One example is the length_error that TDirectoryEntries::Add throws when folder
  // names overflow.
  try {
    // A source that is neither a folder nor a file does nothing here. ResolveScanSource has
    // already turned such a source into an empty one, which RunScanJob rejects.
    if (Core.Platform.DirectoryExists(Core.ScanSource))
      ScanFolder();
    else if (Core.Platform.FileExists(Core.ScanSource))
      LoadSnapshot();
  } catch (const std::exception& e) {
    // For example, "The scan of /data stopped: " followed by the exception's text.
    LoadError = std::string("The scan of ") + Core.ScanSource + " stopped: " + e.what();
  }
}

void TThreadDiskTreemap::ScanFolder() {
  // Restarts the snapshot text with the body marker, ahead of the lines the scanner appends.
  Core.SnapshotLines.Clear();
  Core.SnapshotLines.AddLine(kSnapshotBodyMarker);
  TDiskScanner scanner(Core.Platform, Core.Tree, Core.Control, Core.SnapshotLines);
  // The scanner returns when a stop is requested, so the lines below also run after a cancelled
  // walk and the partial tree still gets its temporary snapshot.
  Core.ScanTotals = scanner.DiskTreeMap_SearchDisk(Core.ScanSource);
  UnreadableFolders = scanner.UnreadableFolders;
  SaveTempSnapshot(Core, Core.ScanSource);
}

void TThreadDiskTreemap::LoadSnapshot() {
  TSnapshotText& lines = Core.SnapshotText;
  // On failure, the tree stays as ResetTreeForScan left it, and only the status message is
  // reported.
  const TStatus opened = OpenExtendedVolumeBody(Core.Platform, Core.UI, &lines, Core.ScanSource);
  if (!opened.ok()) {
    LoadError = opened.Message();
    return;
  }
  // Positions the reader at the snapshot body before the loader starts.
  SeekSnapshotBody(lines);
  TSnapshotLoader loader(Core.Tree, Core.Control, lines);
  loader.DiskTreeMap_SearchSnapShot();
  // Runs whether or not the loader failed, so a partial load is still sorted and placed.
  MarkLoadedTreeModified(Core.Tree);
  // The read status is taken before the text is cleared.
  const TStatus read = lines.SourceStatus();
  lines.Clear();

  // A loader error takes precedence over a read error; only one message is kept.
  if (loader.Failed())
    LoadError = "Could not read snapshot " + Core.ScanSource + ", " + loader.ErrorMessage();
  else if (!read.ok())
    LoadError = read.Message();
}

std::string UnreadableFoldersText(int32_t count) {
  // Zero or a negative count gives an empty text. For example, 1 gives "1 folder could not be
  // read." and 3 gives "3 folders could not be read."
  if (count <= 0) return {};
  return IntToStrN(count) + (count == 1 ? " folder" : " folders") + " could not be read.";
}

std::string ResolveScanSource(TTarnfoxCore& core, const std::string& sourceText) {
  TPlatform& platform = core.Platform;
  std::string source = sourceText;
  // Only a bare name with no '/' is looked up, and only when a snapshots folder is set. For
  // example, "home.snap" becomes MakeFn(SnapshotsFolder, "home.snap") if that file exists;
  // otherwise the text stays as typed.
  if (!core.SnapshotsFolder.empty() && sourceText.find('/') == std::string::npos) {
    const std::string inSnapshots = MakeFn(core.SnapshotsFolder, sourceText);
    if (platform.FileExists(inSnapshots)) source = inSnapshots;
  }
  // Empty means there is nothing to scan, and RunScanJob then returns with Started false.
  if (!platform.DirectoryExists(source) && !platform.FileExists(source)) return {};
  return source;
}

std::string PrepareScanSource(TTarnfoxCore& core, const std::string& sourceText) {
  TPlatform& platform = core.Platform;
  const std::string& current = core.CurrentSnapshotFile;
  // Only a temporary snapshot is deleted, so a snapshot the user opened stays on disk. The result
  // of the delete is ignored.
  if (IsTempSnapshotFileName(current) && platform.FileExists(current))
    (void)platform.DeleteFile(current);
  // Cleared even when the delete did not happen, so the core no longer names the old snapshot.
  core.CurrentSnapshotFile.clear();
  core.CurrentSnapshotRoot.clear();
  core.TempSnapshotError.clear();
  return ResolveScanSource(core, sourceText);
}

void ResetRecordsForScan(TTarnfoxCore& core) {
  core.Tree.ResetDirectories();
  core.Tree.PathSeparator = '/';
}

void ResetTreeForScan(TTarnfoxCore& core) {
  // ResetEntries recreates index 0 as the root and index 1 as the free-space entry, which the
  // indexing below relies on.
  core.Tree.ResetEntries();
  ResetRecordsForScan(core);
  std::lock_guard lock(core.Tree.TreeLock);
  TDiskTreeMapEntry* freeSpace = core.Tree.TreeMapEntries[1];
  // ScanSource must already be set, as RunScanJob does. When FreeBytes gives no value, the free
  // space is 0.
  const int64_t freeBytes = core.Platform.FreeBytes(core.ScanSource).value_or(0);
  freeSpace->SizeTotal = freeBytes;
}

TScanJobResult RunScanJob(TTarnfoxCore& core, const std::string& sourceText,
                          const TScanJobObserver& observer, int tickMilliseconds) {
  TScanJobResult result;
  // Cleared first so that a cancel or pause left from an earlier job cannot stop this one. This
  // happens even when the source text is empty.
  core.Control.CancelRequested = false;
  core.Control.PauseRequested = false;
  if (sourceText.empty()) return result;

  const std::string source = PrepareScanSource(core, sourceText);
  if (source.empty()) return result;
  core.ScanSource = source;
  result.Started = true;
  // The worker decides the same question again on its own in Execute.
  result.FolderScan = core.Platform.DirectoryExists(source);

  ResetTreeForScan(core);

  TThreadDiskTreemap worker(core);
  TJobRunner runner(core.Control);
  core.Control.SetThreadStatusA("Working...");
  // The lambda holds the worker by reference. RunToEnd returns only once the job has ended, so the
  // worker outlives it.
  runner.Start([&worker] { worker.Execute(); });
  runner.RunToEnd(tickMilliseconds, observer.OnTick);
  // Clears the status text so a later poller does not see "Working...".
  core.Control.SetThreadStatusA("");

  // Reflects CancelRequested only; an application close does not set Cancelled.
  result.Cancelled = core.Control.CancelRequested.load();
  result.LoadError = worker.LoadError;
  result.UnreadableFolders = worker.UnreadableFolders;
  if (!result.LoadError.empty()) core.UI.ShowMessage(result.LoadError);
  return result;
}

}  // namespace tarnfox
