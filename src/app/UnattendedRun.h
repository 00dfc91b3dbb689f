// The scan-and-save run for scheduled use: no window, no display needed.
#pragma once

#include <string>

#include "core/platform/Platform.h"

namespace tarnfox {

struct TUnattendedOptions {
  std::string Folder;      // what to scan
  std::string SaveTarget;  // the expanded snapshot name or path
  bool NoInstall = false;  // keep the settings in the program's own folder
  bool ShowProgress = false;  // one self-rewriting status line on standard error
};

// Scans the folder, saves the snapshot and returns the process exit code: 0 when the
// snapshot was saved, 1 otherwise (the reason is on standard error). Folders that could not
// be read (TScanJobResult::UnreadableFolders) do not fail the run; a last line on standard
// error says how many there were.
int RunUnattendedScan(TPlatform& platform, const TUnattendedOptions& options);

}  // namespace tarnfox
