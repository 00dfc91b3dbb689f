// Walks a folder and everything below it into the shared tree: an entry for every folder and
// file, a statistics record per folder (with its "[files]" pseudo-entry), and one snapshot
// body line per folder and file, in depth-first pre-order.
#pragma once

#include <string>

#include "core/model/ListingPipeline.h"
#include "core/model/ScanControl.h"
#include "core/model/TreeModel.h"
#include "core/platform/Platform.h"
#include "core/snapshot/SnapshotBodyWriter.h"

namespace tarnfox {

// What the parent's listing said about a subfolder; empty (HasName false) for the scan root.
struct TListingRecord {
  bool HasName = false;
  std::string Name;
  uint32_t Attributes = 0;
  TFileTime CreationTime;
  TFileTime LastWriteTime;
};

class TDiskScanner {
 public:
  TDiskScanner(TPlatform& platform, TTreeModel& tree, TScanControl& control,
               TSnapshotBodyWriter& snapshotLines)
      : Platform(platform), Tree(tree), Control(control), SnapshotLines(snapshotLines) {}

  // Scans `path` into `entry` (the root entry for the outermost call). Publishes every change
  // under TreeLock at once, honours pause and cancel between listing items, and keeps at most
  // one listing open (the listing itself runs ahead on a walker thread, see ListingPipeline.h). Folders that cannot be listed come out empty, without a message.
  // Returns the totals of the subtree; the scan root itself is not counted as a folder.
  TDirectoryStats DiskTreeMap_SearchDisk(const std::string& path, TDiskTreeMapEntry* entry,
                                         TDirectoryEntry* parentRecord,
                                         const TListingRecord& record);

 private:
  void AddFile(std::string_view name, const TListingEvent& item, TDiskTreeMapEntry* folder,
               TDirectoryEntry* record);

  TPlatform& Platform;
  TTreeModel& Tree;
  TScanControl& Control;
  TSnapshotBodyWriter& SnapshotLines;
  std::string Line;  // reused for every body line
  TListingPipeline* Pipeline = nullptr;  // the walker of the scan in progress
};

// Appends one file line: name|size|created|last-write|attributes (name escaped).
void AppendFileLine(std::string& line, std::string_view name, int64_t size, TFileTime created,
                    TFileTime lastWrite, uint32_t attributes);

}  // namespace tarnfox
