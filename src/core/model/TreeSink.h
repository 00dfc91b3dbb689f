// The seam between what reads a folder tree and what builds something from it. Sources (the
// listing pipeline of a disk scan, the body reader of a snapshot) call a TTreeFeed; sinks (the
// shared tree model, the snapshot body lines, one side of a snapshot comparison) implement
// ITreeSink. The feed keeps the folder totals, so every sink gets the same numbers.
//
// Order of calls: OpenFolder for the root, then for every folder its files and subfolders in
// any mix, each subfolder opened and closed before the next one opens; CloseFolder closes the
// innermost open folder. A source that stops early (cancel, a malformed line) stops calling:
// the folders still open are never closed and get no totals.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/platform/Platform.h"
#include "core/support/DateTime.h"

namespace tarnfox {

struct TSinkFolder {
  // The root: its full path without a final separator ("/" stays "/"); any other folder: its
  // own name. Never escaped.
  std::string_view Name;
  // What the parent's listing said; zero for the root and for folders read from a snapshot.
  uint32_t Attributes = 0;
  TFileTime CreationTime;
  TFileTime LastWriteTime;
  // The separator of the tree's paths, meaningful for the root: '\' for snapshots taken on
  // Windows.
  char Separator = '/';
};

struct TSinkFile {
  std::string_view Name;  // never escaped
  int64_t Size = 0;
  TDateTime DateM = 0;  // last-write time as a local day count
  // The listing's own fields; zero for files read from a snapshot.
  uint32_t Attributes = 0;
  TFileTime CreationTime;
  TFileTime LastWriteTime;
  // 512-byte units allocated on the disk; -1 when not known (a snapshot that does not record
  // them), and the file then counts its apparent size as its disk usage.
  int64_t Blocks = -1;
  // A file whose inode has more than one name carries its identity, so that its bytes are
  // counted once (see HardLinks.h); a snapshot gives 2 for "more than one".
  uint32_t LinkCount = 1;
  uint64_t Device = 0;
  uint64_t Inode = 0;
};

// The bytes a file takes on the disk.
inline int64_t AllocatedBytes(const TSinkFile& file) {
  return file.Blocks < 0 ? file.Size : file.Blocks * 512;
}

struct TFolderTotals {
  TDirectoryStats Own;    // the files directly inside and the direct subfolders
  TDirectoryStats Total;  // everything below, the folder itself not counted
  int32_t Level = 0;      // 0 for the root
};

// Writes a closed folder's totals into its statistics record (folder records carry no dates).
void StoreFolderTotals(TDirectoryEntry* record, const TFolderTotals& totals);

class ITreeSink {
 public:
  virtual ~ITreeSink() = default;
  virtual void OpenFolder(const TSinkFolder& folder, int32_t level) = 0;
  // A file of the innermost open folder.
  virtual void AddFile(const TSinkFile& file) = 0;
  // Closes the innermost open folder with its final totals.
  virtual void CloseFolder(const TFolderTotals& totals) = 0;
  // The source is about to wait (a pause) or has stopped: release whatever the sink holds.
  virtual void Yield() {}
};

// Sends every call to two sinks, the first one first.
class TTeeSink final : public ITreeSink {
 public:
  TTeeSink(ITreeSink& first, ITreeSink& second) : First(first), Second(second) {}
  void OpenFolder(const TSinkFolder& folder, int32_t level) override {
    First.OpenFolder(folder, level);
    Second.OpenFolder(folder, level);
  }
  void AddFile(const TSinkFile& file) override {
    First.AddFile(file);
    Second.AddFile(file);
  }
  void CloseFolder(const TFolderTotals& totals) override {
    First.CloseFolder(totals);
    Second.CloseFolder(totals);
  }
  void Yield() override {
    First.Yield();
    Second.Yield();
  }

 private:
  ITreeSink& First;
  ITreeSink& Second;
};

// What a source calls. Not thread-safe: one source feeds one sink on one thread.
class TTreeFeed {
 public:
  explicit TTreeFeed(ITreeSink& sink) : Sink(sink) {}

  void OpenFolder(const TSinkFolder& folder);
  // REQUIRES: a folder is open.
  void AddFile(const TSinkFile& file);
  // REQUIRES: a folder is open.
  void CloseFolder();
  // Before the source waits, and when it stops.
  void Yield() { Sink.Yield(); }

  // Number of folders open; 0 before the root and after it closed.
  int32_t OpenFolders() const { return static_cast<int32_t>(Frames.size()); }
  bool RootSeen() const { return FoldersOpened > 0; }
  // Everything fed so far, the root not counted as a folder. After a complete feed these are
  // the root's totals; after an early stop, what the sink has received.
  TDirectoryStats Fed() const;

 private:
  struct TFrame {
    TDirectoryStats Own;
    TDirectoryStats Below;  // totals of the closed subfolders
  };
  ITreeSink& Sink;
  std::vector<TFrame> Frames;
  int32_t FoldersOpened = 0;
  int32_t FilesFed = 0;
  int64_t BytesFed = 0;
};

}  // namespace tarnfox
