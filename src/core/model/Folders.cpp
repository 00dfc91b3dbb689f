/*
 * Works out where the program keeps its settings and per-user temporary files, and probes whether
 * a folder can be written. Paths follow XDG environment variables, with home-relative fallbacks.
 * The settings path is the executable's own folder unless the program looks installed. In that
 * case a roaming marker beside the executable chooses between the config home and the data home.
 * Both resolved folders are created when missing, with failures ignored, and are returned with a
 * trailing separator.
 */
#include "core/model/Folders.h"

#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

std::string XdgFolder(TPlatform& platform, const char* variable, const char* fallback) {
  std::string value = platform.GetEnv(variable);
  // The XDG rules ignore relative values.
  if (value.empty() || value[0] != '/') value = MakeFn(platform.HomeDirectory(), fallback);
  return value;
}

bool IsInstalled(TPlatform& platform, const std::string& exeFolder) {
  // Appending "/" to exeFolder lets a folder of exactly "/usr" match the prefix "/usr/", while a
  // folder such as "/usrlocal" does not.
  for (const char* prefix : {"/usr/", "/opt/"})
    if ((exeFolder + "/").starts_with(prefix)) return true;
  return !platform.IsFolderWritableByUser(exeFolder);
}

}  // namespace

std::string DetermineAppSettingsPath(TPlatform& platform, bool noInstall) {
  const std::string exe = platform.ExecutablePath();
  const std::string exeDir = ExtractFileDir(exe);
  // An executable path with no folder part gives an empty exeDir, so "." (the current folder) is
  // used instead.
  const std::string exeFolder = exeDir.empty() ? std::string(".") : exeDir;
  std::string folder = exeFolder;
  if (!noInstall && IsInstalled(platform, exeFolder)) {
    // Both programs (the launcher and the desktop program) read the same marker.
    const bool roaming = platform.FileExists(MakeFn(exeFolder, "tarnfox.roaming"));
    folder = roaming ? XdgFolder(platform, "XDG_CONFIG_HOME", ".config")
                     : XdgDataHome(platform);
    folder = MakeFn(folder, "tarnfox");
    (void)platform.CreateDirectories(folder);
  }
  return ForceTrailingBackslash(folder);
}

std::string XdgDataHome(TPlatform& platform) {
  return XdgFolder(platform, "XDG_DATA_HOME", ".local/share");
}

std::string DeterminePerUserTempFolder(TPlatform& platform) {
  std::string folder = MakeFn(XdgFolder(platform, "XDG_CACHE_HOME", ".cache"), "TavlinSoftware");
  (void)platform.CreateDirectories(folder);
  return ForceTrailingBackslash(folder);
}

bool IsFolderWritable(TPlatform& platform, const std::string& folder) {
  const std::string probe = MakeFn(folder, "TestPermissions.ini");
  if (!WriteWholeFile(platform, probe, "-").ok()) {
    (void)platform.DeleteFile(probe);
    return false;
  }
  // A probe that was written but cannot be deleted also counts as not writable.
  return platform.DeleteFile(probe).ok();
}

}  // namespace tarnfox
