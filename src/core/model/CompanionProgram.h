// Where the companion program Kolvex is installed: its maker's folder under /opt, or else the
// folder its installation record in the settings folder names ("tavlin software/
// kolvex.install.ini", the lines of its "[installation_path]" section).
#pragma once

#include <string>

#include "core/platform/Platform.h"

namespace tarnfox {

inline constexpr const char* kKolvexMakerFolder = "/opt/tavlin-software";

// The program file, or empty with *message set to "Kolvex is not installed" (no record),
// "Kolvex is not installed (2)" (a record without a folder), "Kolvex not found" (the folder is
// missing) or "Kolvex not found (2)" (the folder holds no program).
std::string FindKolvexProgram(TPlatform& platform, const std::string& appSettingsPath,
                              std::string* message,
                              const std::string& makerFolder = kKolvexMakerFolder);

}  // namespace tarnfox
