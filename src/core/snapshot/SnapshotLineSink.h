// Writes the body lines of a snapshot from a feed, in the order the feed gives them: a folder
// line ("|" + the full path with its final separator, then for every folder but the root its
// creation and last-write times and attributes), then its file lines, depth-first pre-order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/TreeSink.h"
#include "core/snapshot/SnapshotBodyWriter.h"

namespace tarnfox {

class TSnapshotLineSink final : public ITreeSink {
 public:
  explicit TSnapshotLineSink(TSnapshotBodyWriter& lines) : Lines(lines) {}

  void OpenFolder(const TSinkFolder& folder, int32_t level) override;
  void AddFile(const TSinkFile& file) override;
  void CloseFolder(const TFolderTotals& totals) override;

 private:
  TSnapshotBodyWriter& Lines;
  std::string Path;                  // the innermost open folder's path, final separator included
  std::vector<size_t> ParentLengths;  // Path's length before each open folder was appended
  std::string Line;                  // reused for every line
};

// Appends one file line: name|size|created|last-write|attributes (name escaped).
void AppendFileLine(std::string& line, std::string_view name, int64_t size, TFileTime created,
                    TFileTime lastWrite, uint32_t attributes);
// Appends the fields that follow the attributes (SnapshotLine.h): |blocks when they are known,
// then |device:inode for a file with more than one name (after an empty blocks field when
// those are not known). Nothing for a file without either.
void AppendDiskUsageFields(std::string& line, const TSinkFile& file);

}  // namespace tarnfox
