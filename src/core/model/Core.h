// The process-wide objects of one Tarnfox instance: the current tree, the worker flags and
// status texts, the snapshot state and the folders the program keeps its files in. The main
// window creates one; tests create their own, so no two tests share a tree.
//
// Threads: the owner is the thread that starts jobs (the GUI thread, or the caller of
// RunScanJob). Tree is guarded by its TreeLock and Control is safe from any thread. Every other
// field belongs to the owner between jobs. While a scan or load job runs, from TJobRunner::Start
// to Join, its worker owns SnapshotLines, SnapshotText, ScanTotals, CurrentSnapshotFile,
// CurrentSnapshotRoot and TempSnapshotError and may switch SnapshotsFolder to AppSettingsPath; it reads ScanSource,
// AppSettingsPath, PerUserTempFolder and UnattendedSaveTarget. The owner neither reads the
// former nor changes the latter until the job has been joined.
#pragma once

#include <string>

#include "core/duplicates/CompareCache.h"
#include "core/model/ScanControl.h"
#include "core/model/TreeModel.h"
#include "core/platform/Platform.h"
#include "core/snapshot/SnapshotBodyWriter.h"
#include "core/snapshot/SnapshotText.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

class TTarnfoxCore {
 public:
  // `appSettingsPath` is the settings folder (see Folders.h); the snapshots folder starts
  // there too.
  TTarnfoxCore(TPlatform& platform, IUserInterface& ui, std::string appSettingsPath,
               std::string perUserTempFolder);

  TPlatform& Platform;
  IUserInterface& UI;

  TTreeModel Tree;
  TScanControl Control;

  // Lines of the folder scan in progress, compressed as they come.
  TSnapshotBodyWriter SnapshotLines;
  // Lines of the snapshot being loaded; its read cursor is the loader's line cursor.
  TSnapshotText SnapshotText;

  std::string ScanSource;     // the folder being scanned or the snapshot being loaded
  TDirectoryStats ScanTotals;  // totals of the last folder scan
  std::string CurrentSnapshotFile;
  std::string CurrentSnapshotRoot;
  // Why the last temporary snapshot could not be written; empty when it was.
  std::string TempSnapshotError;
  std::string SnapshotsFolder;
  std::string AppSettingsPath;    // ends with "/"
  std::string PerUserTempFolder;  // fallback for temporary snapshots
  // Non-empty during an unattended scan-and-save run: the expanded save target.
  std::string UnattendedSaveTarget;
  // Pairs of files compared before, shared by every content comparison of the program; its
  // files lie in AppSettingsPath. Loaded on first use, saved by the owner at exit.
  TCompareCache CompareCache;
};

}  // namespace tarnfox
