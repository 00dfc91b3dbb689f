// `tarnfox --find-duplicates FOLDER...`: the duplicate search without a window, for scripts.
// No display, no Qt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox {

struct TFindDuplicatesOptions {
  std::vector<std::string> Folders;
  int64_t MinSize = 0;        // bytes; empty files are never duplicates
  std::string Include = "*";  // every file, names without a dot too
  std::string Exclude;
  std::string SettingsFolder;  // where the comparison cache lives
  bool ShowProgress = false;   // a status line on `err`, rewritten in place
  int Workers = 1;             // threads that read files (TDuplicateFinder::Workers)
  // The process ends right after the run: its entries and the cache are left to the system
  // (LeaveToExit) instead of being freed one by one.
  bool ProcessEndsAfter = false;
};

// Parses "FOLDER... [--min-size BYTES] [--include MASK] [--exclude MASK]" (also OPTION=VALUE).
// False with a message in *error for anything else.
bool ParseFindDuplicatesArguments(const std::vector<std::string>& arguments,
                                  TFindDuplicatesOptions* options, std::string* error);

// Lists the folders, finds the groups of byte-identical files (through the comparison cache,
// loaded first and saved at the end) and prints them in the duplicate page's order: one full
// name per line, escaped as EscapeListedName does, and an empty line after each group. Exit
// code 0, also when there are groups; 2 when a folder does not exist.
int RunFindDuplicates(TPlatform& platform, const TFindDuplicatesOptions& options, std::FILE* out,
                      std::FILE* err);

}  // namespace tarnfox
