// Reading one body line of a snapshot: fields are separated by "|" and trimmed of blanks and
// control characters. Shared by the loader and the snapshot comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/support/DateTime.h"

namespace tarnfox {

// A file line: name|size|created|last-write|attributes (name still escaped).
struct TSnapshotFileLine {
  std::string_view Name;
  int64_t Size = 0;
  TDateTime DateM = 0;  // 0 when the line has no date field
};

// False with the reason in *error when the size is no whole number or negative, or the date is
// unreadable.
bool ParseSnapshotFileLine(std::string_view line, TSnapshotFileLine* out, std::string* error);

// The path of a folder line ("|path/|dates|attributes"), trimmed, with its trailing separator.
std::string_view SnapshotFolderLinePath(std::string_view line);

}  // namespace tarnfox
