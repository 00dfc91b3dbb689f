// One side of a snapshot comparison: the folders (pre-order) and files read from a snapshot or
// from a live folder, and the sink that builds it from a tree feed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/model/TreeSink.h"

namespace tarnfox {

class TCompareSide {
 public:
  TDirectoryEntries Folders;  // pre-order; a record's Idx is its 1-based position
  std::deque<TFileEntry> FileStore;
  std::vector<TFileEntry*> Files;  // into FileStore; sorted by the compare run
  // Per folder (index Idx - 1): the full path with "/" between all components whatever the
  // side's separator, so that both sides compare by one rule. No Linux or Windows name holds
  // a "/".
  std::vector<std::string> KeyPaths;
  char Separator = '/';

  TCompareSide() = default;
  // Moving keeps every record and file at its address, so pointers between them stay valid.
  TCompareSide(TCompareSide&&) = default;
  TCompareSide& operator=(TCompareSide&&) = default;

  void Clear();
  TDirectoryEntry* Folder(int32_t idx) const { return Folders[idx - 1]; }
};

// Fills a side, which the caller has cleared. Folder records carry no dates.
class TCompareSideSink final : public ITreeSink {
 public:
  explicit TCompareSideSink(TCompareSide& side) : Side(side) {}

  void OpenFolder(const TSinkFolder& folder, int32_t level) override;
  void AddFile(const TSinkFile& file) override;
  void CloseFolder(const TFolderTotals& totals) override;

 private:
  TCompareSide& Side;
  TDirectoryEntry* Current = nullptr;  // the innermost open folder
};

}  // namespace tarnfox
