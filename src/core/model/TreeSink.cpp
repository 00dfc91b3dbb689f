/*
 * Keeps the running folder totals for a source and forwards each call to its sink, so every sink
 * gets the same numbers. TTreeFeed holds one frame per open folder. A file adds to the innermost
 * frame's own counts, and opening a folder counts it among its parent's own folders. Closing pops
 * the frame, sums own and below into the totals handed to the sink, and folds those totals into
 * the parent's below.
 */
#include "core/model/TreeSink.h"

namespace tarnfox {

void StoreFolderTotals(TDirectoryEntry* record, const TFolderTotals& totals) {
  record->TotalSize = totals.Total.Size;
  record->RootSize = totals.Own.Size;
  record->TotalDirs = totals.Total.DirectoriesCount;
  record->RootDirs = totals.Own.DirectoriesCount;
  record->TotalFiles = totals.Total.FilesCount;
  record->RootFiles = totals.Own.FilesCount;
}

void TTreeFeed::OpenFolder(const TSinkFolder& folder) {
  if (!Frames.empty()) ++Frames.back().Own.DirectoriesCount;
  Sink.OpenFolder(folder, static_cast<int32_t>(Frames.size()));
  Frames.emplace_back();
  ++FoldersOpened;
}

void TTreeFeed::AddFile(const TSinkFile& file) {
  TDirectoryStats& own = Frames.back().Own;
  ++own.FilesCount;
  own.Size += file.Size;
  ++FilesFed;
  BytesFed += file.Size;
  Sink.AddFile(file);
}

void TTreeFeed::CloseFolder() {
  const TFrame frame = Frames.back();
  Frames.pop_back();
  TFolderTotals totals;
  totals.Own = frame.Own;
  totals.Total.DirectoriesCount = frame.Own.DirectoriesCount + frame.Below.DirectoriesCount;
  totals.Total.FilesCount = frame.Own.FilesCount + frame.Below.FilesCount;
  totals.Total.Size = frame.Own.Size + frame.Below.Size;
  // Taken after the pop, so closing the root gives level 0.
  totals.Level = static_cast<int32_t>(Frames.size());
  if (!Frames.empty()) {
    TDirectoryStats& below = Frames.back().Below;
    below.DirectoriesCount += totals.Total.DirectoriesCount;
    below.FilesCount += totals.Total.FilesCount;
    below.Size += totals.Total.Size;
  }
  Sink.CloseFolder(totals);
}

TDirectoryStats TTreeFeed::Fed() const {
  TDirectoryStats fed;
  // FoldersOpened counts the root as well, which is taken off here; before any folder it stays 0.
  fed.DirectoriesCount = FoldersOpened > 0 ? FoldersOpened - 1 : 0;
  fed.FilesCount = FilesFed;
  fed.Size = BytesFed;
  return fed;
}

}  // namespace tarnfox
