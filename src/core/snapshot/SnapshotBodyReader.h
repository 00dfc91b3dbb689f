// Reads the body lines of a snapshot into a tree feed (TreeSink.h): the loader fills the shared
// tree this way, the snapshot comparison one side of its comparison.
//
// The body is a pre-order list of folder lines ("|path/|…", the path with its final separator)
// each followed by its file lines ("name|size|created|last-write|attributes"). A folder line
// whose path does not lie below the open folder closes folders until one contains it. The first
// folder line is the root; a root path ending with "\" marks a snapshot taken on Windows, whose
// paths use that separator.
#pragma once

#include <string>
#include <string_view>

#include "core/model/ScanControl.h"
#include "core/model/TreeSink.h"
#include "core/snapshot/SnapshotText.h"

namespace tarnfox {

// The line that ends a snapshot text's header-like lines and starts its body.
inline constexpr std::string_view kSnapshotBodyMarker = "|files.v2|";

// Places the cursor on the first body line: after the "|files.v2|" marker when the text starts
// with header-like lines ("|…") and the marker follows within the first 16 MiB, else at the
// start.
void SeekSnapshotBody(TSnapshotText& lines);

// Feeds every line from the cursor on; the folders still open at the end are closed. Status
// line A shows ">" and the folder being read. Honours pause and cancel between two lines.
// Returns false when stopped early: on a malformed line with *error naming it ("line N: …"),
// on cancel with *error left empty. The folders open then stay open (no totals).
bool FeedFromSnapshotBody(TSnapshotText& lines, TScanControl& control, TTreeFeed& feed,
                          std::string* error);

}  // namespace tarnfox
