#include "core/model/ScanJob.h"

#include <chrono>
#include <exception>

#include "core/model/DiskScanner.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotFiles.h"
#include "core/snapshot/SnapshotLoader.h"
#include "core/snapshot/SnapshotNames.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {
constexpr std::string_view kBodyMarker = "|files.v2|";
}  // namespace

TThreadDiskTreemap::~TThreadDiskTreemap() { Join(); }

void TThreadDiskTreemap::Start() {
  Thread = std::thread([this] { Execute(); });
}

void TThreadDiskTreemap::Join() {
  if (Thread.joinable()) Thread.join();
}

void TThreadDiskTreemap::Execute() {
  threadRunning.store(true);
  TRunningFlagGuard guard{threadRunning};
  try {
    if (Core.Platform.DirectoryExists(Core.ScanSource))
      ScanFolder();
    else if (Core.Platform.FileExists(Core.ScanSource))
      LoadSnapshot();
  } catch (const std::exception& e) {
    LoadError = std::string("The scan of ") + Core.ScanSource + " stopped: " + e.what();
  }
}

void TThreadDiskTreemap::ScanFolder() {
  Core.SnapshotLines.Clear();
  Core.SnapshotLines.AddLine(kBodyMarker);
  TDiskScanner scanner(Core.Platform, Core.Tree, Core.Control, Core.SnapshotLines);
  Core.ScanTotals =
      scanner.DiskTreeMap_SearchDisk(Core.ScanSource, Core.Tree.Root(), nullptr, TListingRecord{});
  SaveTempSnapshot(Core, Core.ScanSource);
}

void TThreadDiskTreemap::LoadSnapshot() {
  TSnapshotText& lines = Core.SnapshotText;
  TStatus read = LoadExtendedVolume(Core.Platform, Core.UI, &lines, Core.ScanSource);

  // The body follows the "|files.v2|" marker when the text starts with header-like lines.
  std::string_view first;
  lines.Rewind();
  if (lines.ReadLine(&first) && !first.empty() && first.front() == '|') {
    bool found = first == kBodyMarker;
    std::string_view line;
    while (!found && lines.ReadLine(&line)) found = line == kBodyMarker;
    if (!found) lines.Rewind();
  } else {
    lines.Rewind();
  }

  TSnapshotLoader loader(Core.Tree, Core.Control, lines);
  loader.DiskTreeMap_SearchSnapShot(nullptr, Core.Tree.Root(), nullptr);

  // Whatever was loaded is sorted and placed by the views as after a complete load.
  for (int32_t i = 0; i < Core.Tree.TreeMapEntries.Count(); ++i)
    if (TDiskTreeMapEntry* e = Core.Tree.TreeMapEntries[i]) e->Modified = true;
  for (int32_t i = 0; i < Core.Tree.DirectoryEntries.Count(); ++i)
    Core.Tree.DirectoryEntries[i]->ModifiedCount = 1;
  lines.Clear();

  if (loader.Failed())
    LoadError = "Could not read snapshot " + Core.ScanSource + ", " + loader.ErrorMessage();
  else if (!read.ok())
    LoadError = read.Message();
}

std::string ResolveScanSource(TTarnfoxCore& core, const std::string& sourceText) {
  TPlatform& platform = core.Platform;
  std::string source = sourceText;
  if (!core.SnapshotsFolder.empty() && sourceText.find('/') == std::string::npos) {
    const std::string inSnapshots = MakeFn(core.SnapshotsFolder, sourceText);
    if (platform.FileExists(inSnapshots)) source = inSnapshots;
  }
  if (!platform.DirectoryExists(source) && !platform.FileExists(source)) return {};
  return source;
}

std::string PrepareScanSource(TTarnfoxCore& core, const std::string& sourceText) {
  TPlatform& platform = core.Platform;
  const std::string& current = core.CurrentSnapshotFile;
  if (IsTempSnapshotFileName(current) && platform.FileExists(current))
    (void)platform.DeleteFile(current);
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
  core.Tree.ResetEntries();
  ResetRecordsForScan(core);
  std::lock_guard lock(core.Tree.TreeLock);
  TDiskTreeMapEntry* freeSpace = core.Tree.TreeMapEntries[1];
  const int64_t freeBytes = core.Platform.FreeBytes(core.ScanSource).value_or(0);
  freeSpace->SizeTotal = freeBytes;
}

TScanJobResult RunScanJob(TTarnfoxCore& core, const std::string& sourceText,
                          const TScanJobObserver& observer, int tickMilliseconds) {
  TScanJobResult result;
  core.Control.CancelRequested = false;
  core.Control.PauseRequested = false;
  if (sourceText.empty()) return result;

  const std::string source = PrepareScanSource(core, sourceText);
  if (source.empty()) return result;
  core.ScanSource = source;
  result.Started = true;
  result.FolderScan = core.Platform.DirectoryExists(source);

  ResetTreeForScan(core);

  TThreadDiskTreemap worker(core);
  worker.threadRunning = true;
  core.Control.SetThreadStatusA("Working...");
  worker.Start();
  while (worker.threadRunning.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(tickMilliseconds));
    if (observer.OnTick) observer.OnTick(core.Control.GetThreadStatusA());
    if (core.Control.ApplicationClosing) break;
  }
  worker.Join();
  core.Control.SetThreadStatusA("");

  result.Cancelled = core.Control.CancelRequested.load();
  result.LoadError = worker.LoadError;
  if (!result.LoadError.empty()) core.UI.ShowMessage(result.LoadError);
  return result;
}

}  // namespace tarnfox
