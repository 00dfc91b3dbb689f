// Copying and moving files and folders into a folder, without ever losing a byte.
//
// A transfer runs in two steps, so that no worker waits on a dialog: PlanTransfer looks at
// the sources and the destination (bytes and files in all, and every name that is taken), the
// window asks the user about each taken name (overwrite, skip, keep both; "apply to all" is the
// window's business), and RunTransfer carries the plan out on a worker.
//
// The rules RunTransfer keeps:
// - Nothing is overwritten without an answer: a name taken after the plan was made (another
//   program wrote it meanwhile) is skipped and reported. "Overwrite" moves the old item to the
//   Trash first, so it can be restored.
// - A file is copied under a temporary name beside its target, flushed to the disk and only
//   then renamed into place without replacing anything, so a cancel, a crash or a full disk
//   never leaves a partial file under the real name.
// - A move within one file system is a rename. Across file systems each file is copied, flushed
//   and only then deleted at its source, item by item: a stop at any moment leaves every file
//   where it was, where it was going, or (after a failed deletion) in both places, never
//   nowhere.
// - Modification times and permissions are kept; links are copied as links, never followed;
//   items that are neither files, folders nor links (pipes, devices) are skipped and reported.
// - Every failure is one line of "Messages" (IUserInterface::AddErrorLine).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fileops/DeletedFilesLog.h"
#include "core/model/ScanControl.h"
#include "core/platform/Platform.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

enum class TTransferKind { Copy, Move };

enum class TConflictChoice { Ask, Overwrite, Skip, KeepBoth };

// A source item whose name is taken in the destination. Folders meet folders without a
// question: their contents are merged, and the conflicts are those of the files inside.
struct TTransferConflict {
  std::string Source;
  std::string Target;
  bool SourceIsFolder = false;
  bool TargetIsFolder = false;
  TConflictChoice Choice = TConflictChoice::Ask;  // the user's answer; Ask means none
};

struct TTransferPlan {
  TTransferKind Kind = TTransferKind::Copy;
  std::vector<std::string> Sources;  // full paths, no final "/"
  std::string Destination;           // the folder the sources go into, no final "/"
  std::string TargetName;            // with one source: its name there; empty keeps its own
  int64_t TotalBytes = 0;            // of the files and links below the sources
  int64_t TotalFiles = 0;
  std::vector<TTransferConflict> Conflicts;
};

// Live figures for the progress window; written by the worker, read by anyone.
struct TTransferProgress {
  std::atomic<int64_t> BytesDone{0};
  std::atomic<int64_t> FilesDone{0};
};

struct TTransferResult {
  int64_t Transferred = 0;  // files and links copied or moved (a folder renamed whole counts
                            // its files)
  int64_t Skipped = 0;
  int64_t Failed = 0;
  bool Cancelled = false;
};

// Looks at the sources and at what their targets would be. Sources that do not exist are left
// to RunTransfer, which reports them.
TTransferPlan PlanTransfer(TPlatform& platform, TTransferKind kind,
                           std::vector<std::string> sources, std::string destination,
                           std::string targetName = {});

// Carries a plan out. The status line A of `control` names the item being transferred; pause
// and cancel are honoured between two files and within a large file. `log` (optional) gets a
// line for every old item moved to the Trash by "Overwrite".
TTransferResult RunTransfer(TPlatform& platform, const TTransferPlan& plan, TScanControl& control,
                            TTransferProgress& progress, IUserInterface& ui,
                            TDeletedFilesLog* log = nullptr);

}  // namespace tarnfox
