// A scan job: a folder walk or a snapshot load into the shared tree, run on a worker thread
// while the caller polls. The desktop program wraps it in its progress window; the unattended
// run and the tests drive it through RunScanJob.
#pragma once

#include <functional>
#include <string>

#include "core/model/Core.h"
#include "core/model/JobRunner.h"

namespace tarnfox {

// The job's body: scans ScanSource when it is a folder (and writes the temporary snapshot, also
// after a cancel), loads it when it is a file. Run it on a TJobRunner; read LoadError after the
// runner has joined.
class TThreadDiskTreemap {
 public:
  explicit TThreadDiskTreemap(TTarnfoxCore& core) : Core(core) {}

  // Why a snapshot load stopped early, with the file and line; empty when it did not.
  std::string LoadError;
  // Folders a folder scan could not read (TDiskScanner::UnreadableFolders).
  int32_t UnreadableFolders = 0;

  void Execute();

 private:
  void ScanFolder();
  void LoadSnapshot();

  TTarnfoxCore& Core;
};

// What the caller of a scan job wants to know while it runs.
struct TScanJobObserver {
  // Called on the polling thread every tick (100 ms) with the worker's status text.
  std::function<void(const std::string& status)> OnTick;
};

struct TScanJobResult {
  bool Started = false;     // false: another job ran, or the source names nothing
  bool FolderScan = false;  // the source was a folder (else a snapshot)
  bool Cancelled = false;
  std::string LoadError;    // a snapshot load stopped by a malformed line
  // Folders of a folder scan that came out empty because of a failure other than a missing
  // permission or their having gone (TDiskScanner::UnreadableFolders).
  int32_t UnreadableFolders = 0;
};

// "1 folder could not be read." / "N folders could not be read."; empty for none.
std::string UnreadableFoldersText(int32_t count);

// Resolves the source text the way the folder box does: a bare name that exists in the
// snapshots folder is that snapshot. Empty when it names neither a folder nor a file.
std::string ResolveScanSource(TTarnfoxCore& core, const std::string& sourceText);

// Runs one job from start to end on the calling thread's schedule: deletes the previous
// temporary snapshot, resets the tree, starts the worker, polls every `tickMilliseconds`
// until it ends, and reports a load error to the user interface.
TScanJobResult RunScanJob(TTarnfoxCore& core, const std::string& sourceText,
                          const TScanJobObserver& observer = {}, int tickMilliseconds = 100);

// The steps before every job: the previous temporary snapshot is deleted and forgotten, then
// the source text is resolved (ResolveScanSource). Empty when there is nothing to scan.
std::string PrepareScanSource(TTarnfoxCore& core, const std::string& sourceText);

// Resets the tree for a new job: entries (root and free space) and folder records.
void ResetTreeForScan(TTarnfoxCore& core);
// The folder-record half of that, for callers that reset the entries through the treemap.
void ResetRecordsForScan(TTarnfoxCore& core);

}  // namespace tarnfox
