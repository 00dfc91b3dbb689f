/*
 * Builds the core's objects from the platform, the user interface and the two folders.
 */
#include "core/model/Core.h"

#include "core/support/FileNames.h"

namespace tarnfox {

// SnapshotsFolder is declared before AppSettingsPath, so it copies appSettingsPath before that
// argument is moved from.
TTarnfoxCore::TTarnfoxCore(TPlatform& platform, IUserInterface& ui, std::string appSettingsPath,
                           std::string perUserTempFolder)
    : Platform(platform),
      UI(ui),
      SnapshotLines(platform, InTemp("", platform)),
      SnapshotsFolder(appSettingsPath),
      AppSettingsPath(std::move(appSettingsPath)),
      PerUserTempFolder(std::move(perUserTempFolder)),
      CompareCache(platform, AppSettingsPath) {}

}  // namespace tarnfox
