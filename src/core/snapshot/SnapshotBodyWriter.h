// The body lines of the scan in progress. A scan of / produces millions of lines, so they
// are never held as strings: they are gathered into blocks that a second thread deflates
// (a zlib stream at level 1, Deflater.h) as the scan goes, into a scratch file. Writing the snapshot then only
// copies the compressed bytes behind its header.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox {

class TSnapshotBodyWriter {
 public:
  // `spoolFolder` holds the scratch file; when it cannot be created the compressed bytes
  // stay in memory.
  TSnapshotBodyWriter(TPlatform& platform, std::string spoolFolder);
  ~TSnapshotBodyWriter();
  TSnapshotBodyWriter(const TSnapshotBodyWriter&) = delete;
  TSnapshotBodyWriter& operator=(const TSnapshotBodyWriter&) = delete;

  // Drops every line and starts a new body (with its byte order mark).
  void Clear();
  // Appends one line; CR LF is added here. Only the scanning thread calls this.
  void AddLine(std::string_view line);
  int64_t LineCount() const { return Lines; }
  bool Empty() const { return Lines == 0; }

  // Ends the zlib stream and writes the compressed body to `out`. The writer is empty
  // afterwards. Fails when compressing, spooling or writing failed.
  TStatus WriteCompressedTo(TWritableFile& out);

  // The uncompressed text of every line so far (tests and diagnostics; finishes the stream).
  TStatus ReadAllText(std::string* text);

 private:
  struct Compressor;
  void Submit(bool finish);
  void StartCompressor();
  void StopCompressor();
  TStatus Finish();

  TPlatform& Platform;
  std::string SpoolFolder;
  std::string Block;  // lines not yet handed to the compressor
  int64_t Lines = 0;
  std::unique_ptr<Compressor> Worker;
};

}  // namespace tarnfox
