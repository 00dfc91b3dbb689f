// The catalogue of snapshot details: the facts of a snapshot's header (root path, date,
// description, counts), read once per file and state of the file and kept for the life of the
// process, so that listing the snapshots folder does not reopen every file each time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/platform/Platform.h"
#include "core/support/DateTime.h"
#include "core/support/Lists.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

// What files older than the header format show as root path and description.
inline constexpr std::string_view kPreHeaderSnapshotText = "pre 13/may/07";

struct TSnapshotDetails {
  std::string RootPath;  // ends with the snapshot's separator; kPreHeaderSnapshotText for old files
  TDateTime SnapshotCreatedDt = 0;  // header "created", else the file's modification time
  TDateTime SnapshotFnDt = 0;       // the file's modification time when read (cache key)
  std::string SnapshotFn;           // full path (cache key, case ignored)
  std::string Description;          // as stored, with its ">" escape
  int32_t FilesCount = 0;
  int32_t FoldersCount = 0;
  int64_t SizeInBytes = 0;
};

// Owns its records and never prunes them: a file rewritten in place gets a second record and
// the first one is never matched again. Records keep their addresses for the catalogue's life.
// Thread-safe; messages about corrupt headers are shown from the calling thread, without the
// catalogue's lock held.
class TSnapshotCatalogue {
 public:
  TSnapshotCatalogue(TPlatform& platform, IUserInterface& ui) : Platform(platform), UI(ui) {}

  // The index of the record for this file in its current state (same name ignoring case, same
  // modification time), or -1.
  int GetSnapshotCachedIdx(const std::string& snapshotFn);
  // The record for this file in its current state; reads the header and appends a record on a
  // miss. Never nullptr. Shows "Corrupt snapshot (2): ", "(3): " or "(4): " + the file name for
  // a header that is missing, has no valid "created" date, or has no "size" — once per file
  // state, since the record is cached afterwards.
  const TSnapshotDetails* GetSnapshotDetails(const std::string& snapshotFn);

  int Count();
  const TSnapshotDetails* operator[](int index);

 private:
  TDateTime FileTime(const std::string& snapshotFn);
  int FindLocked(const std::string& lowerFn, TDateTime fileTime) const;

  TPlatform& Platform;
  IUserInterface& UI;
  std::mutex Mutex;  // guards Items
  TObjectListX<TSnapshotDetails> Items;
};

}  // namespace tarnfox
