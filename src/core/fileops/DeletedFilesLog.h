// The deleted-files log: one line for every file or folder Tarnfox deletes, permanently or to
// the Trash, so that a user can always find out what went where.
//
// The log is "Tarnfox_DeletedFiles.log" in the settings folder: UTF-8 with a byte order mark,
// each line "yyyy-mm-dd hh:nn:ss: " (local time) and the text, ended by CR LF. Lines are written
// under one process-wide lock, as workers and the window may log at once. A failure to write
// is ignored: a deletion is never held up by its log.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/Platform.h"

namespace tarnfox {

inline constexpr std::string_view kDeletedFilesLogName = "Tarnfox_DeletedFiles.log";

class TDeletedFilesLog {
 public:
  // `settingsFolder` ends with "/"; a `logName` without "/" is placed in it.
  TDeletedFilesLog(TPlatform& platform, std::string settingsFolder,
                   std::string_view logName = kDeletedFilesLogName);

  void LogStr(std::string_view text);
  // "deleting " + path, or "deleting " + path + " (to the Trash)".
  void LogDeletion(std::string_view path, bool toTrash);

  const std::string& Path() const { return LogPath; }

 private:
  TPlatform& Platform;
  std::string LogPath;
};

}  // namespace tarnfox
