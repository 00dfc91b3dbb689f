/*
 * Appends time-stamped lines to the deleted-files log, and one process-wide mutex keeps concurrent
 * writers apart.
 */
#include "core/fileops/DeletedFilesLog.h"

#include <mutex>

#include "core/support/DateTime.h"

namespace tarnfox {

namespace {
std::mutex& LogLock() {
  // One mutex shared by every log object in the process, created on first use.
  static std::mutex lock;
  return lock;
}
}  // namespace

TDeletedFilesLog::TDeletedFilesLog(TPlatform& platform, std::string settingsFolder,
                                   std::string_view logName)
    : Platform(platform),
      LogPath(logName.find('/') == std::string_view::npos ? settingsFolder + std::string(logName)
                                                          : std::string(logName)) {}

void TDeletedFilesLog::LogStr(std::string_view text) {
  const std::string line =
      DateTimeToStrX_noms(NowDateTime(Platform)) + ": " + std::string(text) + "\r\n";
  std::lock_guard lock(LogLock());
  bool created = false;
  // The file is tested under the lock, so the leading bytes are written once, only before the
  // first line of a new file.
  const bool fresh = !Platform.FileExists(LogPath);
  (void)Platform.AppendToFile(LogPath, fresh ? "\xEF\xBB\xBF" + line : line, &created);
}

void TDeletedFilesLog::LogDeletion(std::string_view path, bool toTrash) {
  LogStr("deleting " + std::string(path) + (toTrash ? " (to the Trash)" : ""));
}

}  // namespace tarnfox
