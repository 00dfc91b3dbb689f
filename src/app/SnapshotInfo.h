// `tarnfox --snapshot-info SNAPSHOT`: a headless look at a snapshot for scripts that watch a disk
// grow from scheduled snapshots. No window, no display, no Qt.
#pragma once

#include <cstdio>
#include <string>

#include "core/platform/Platform.h"

namespace tarnfox {

// Loads the whole snapshot and prints "Path: ROOT", "Date: yyyy-mm-dd hh:nn:ss.zzz",
// "Files: N", "Folders: N" and "Total size: BYTES" (plain digits), one per line, to `out`.
// Returns the exit code: 0 when loaded; 1 for a malformed snapshot (the load's message on
// `err`); 2 when the file does not exist.
int RunSnapshotInfo(TPlatform& platform, const std::string& snapshot, std::FILE* out,
                    std::FILE* err);

}  // namespace tarnfox
