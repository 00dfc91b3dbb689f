// Temporary and named snapshots of the current scan.
#pragma once

#include <string>

#include "core/model/Core.h"

namespace tarnfox {

// "major.minor.release build:N", the version line of snapshot headers.
std::string ProgramVersionText();

// Writes the scan that just ended (cancelled ones included) as a temporary snapshot in the
// snapshots folder, or in the per-user temporary folder when that is not writable, and makes
// it the current snapshot. Deletes the previous current snapshot first. Writing failures are
// silent: there is then no current snapshot, and core.TempSnapshotError holds the reason that
// SaveSnapshot adds to its message. Runs on the scan worker.
void SaveTempSnapshot(TTarnfoxCore& core, const std::string& rootPath);

// The name of the temporary snapshot of `rootPath` taken at `now`, inside `folder`.
std::string TempSnapshotName(const std::string& folder, const std::string& rootPath,
                             TDateTime now);

// Turns the current temporary snapshot into a named one: `target` gets ".snapshot" when it
// lacks it and is placed in the settings folder when it names no folder; it is made a valid
// and unique file name. The header's description is emptied (a comment lives in the name).
// Every failure shows its message (followed by ": " and the reason where the platform gave
// one) and returns false, leaving the temporary snapshot current.
bool SaveSnapshot(TTarnfoxCore& core, std::string target);

}  // namespace tarnfox
