// Where Tarnfox keeps its own files.
#pragma once

#include <string>

#include "core/platform/Platform.h"

namespace tarnfox {

// The settings folder, ending with "/". An installed program (its executable under /usr,
// /opt or a folder the user cannot write) keeps its files in $XDG_DATA_HOME/tarnfox/
// (~/.local/share/tarnfox/), or in $XDG_CONFIG_HOME/tarnfox/ when a file "tarnfox.roaming" lies
// beside the executable. A build tree or portable copy, and any run with
// `noInstall`, keeps them in the executable's own folder. The folder is created when missing.
std::string DetermineAppSettingsPath(TPlatform& platform, bool noInstall);

// $XDG_DATA_HOME, or ~/.local/share when it is unset or relative (as the XDG rules say).
std::string XdgDataHome(TPlatform& platform);

// The per-user temporary folder for snapshots that cannot go to the snapshots folder:
// $XDG_CACHE_HOME/TavlinSoftware/ (~/.cache/TavlinSoftware/), created when missing.
std::string DeterminePerUserTempFolder(TPlatform& platform);

// Whether a file "TestPermissions.ini" holding "-" can be created in the folder and deleted.
bool IsFolderWritable(TPlatform& platform, const std::string& folder);

}  // namespace tarnfox
