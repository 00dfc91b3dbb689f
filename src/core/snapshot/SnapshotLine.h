// Reading one body line of a snapshot: fields are separated by "|" and trimmed of blanks and
// control characters. Shared by the loader and the snapshot comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/support/DateTime.h"

namespace tarnfox {

// A file line: name|size|created|last-write|attributes, and since disk usage is recorded
// |blocks (512-byte units allocated) and, for a file with more than one name, |device:inode
// (name still escaped).
struct TSnapshotFileLine {
  std::string_view Name;
  int64_t Size = 0;
  TDateTime DateM = 0;  // 0 when the line has no date field
  int64_t Blocks = -1;  // -1 when the line does not say
  bool HasLinkKey = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
};

// False with the reason in *error when the size is no whole number or negative, or the date is
// unreadable. The blocks and the link key are optional: one that cannot be read counts as
// absent, so that every reader agrees on the fields it shares with older ones.
bool ParseSnapshotFileLine(std::string_view line, TSnapshotFileLine* out, std::string* error);

// The path of a folder line ("|path/|dates|attributes"), trimmed, with its trailing separator.
std::string_view SnapshotFolderLinePath(std::string_view line);

}  // namespace tarnfox
