// Snapshot text read piece by piece, so that a body is parsed while it is read and inflated
// and never held whole: a file, a zlib stream inflated from another source, UTF-16LE turned into
// UTF-8, and any of these read ahead on a thread of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/Platform.h"

namespace tarnfox {

// The size of the pieces the sources below hand out (a little more after UTF-16 conversion).
inline constexpr size_t kTextPiece = 64 * 1024;

class TTextSource {
 public:
  virtual ~TTextSource() = default;
  // Appends the next piece to *text and returns true; returns false, appending nothing, once
  // the text has ended, whether complete or not.
  virtual bool ReadPiece(std::string* text) = 0;
  // Ok while the text goes on and when it ended complete; why it ended early otherwise.
  virtual TStatus Status() const = 0;
};

// `firstBytes` and then the rest of `file`. Read failures name `fileName`.
std::unique_ptr<TTextSource> FileTextSource(std::unique_ptr<TReadableFile> file,
                                            std::string firstBytes, std::string fileName);

// The zlib stream (RFC 1950) that `compressed` holds, inflated; bytes after its end are
// ignored. A stream that is corrupt or ends early ends the text with a status naming
// `fileName`.
std::unique_ptr<TTextSource> InflatingTextSource(std::unique_ptr<TTextSource> compressed,
                                                 std::string fileName);

// UTF-16LE bytes as UTF-8 text (TUtf16LeDecoder's rules).
std::unique_ptr<TTextSource> Utf16LeTextSource(std::unique_ptr<TTextSource> bytes);

// Reads `source` on a thread of its own, a few pieces ahead of the reader, so that reading
// and inflating use another core than parsing. Destroying it stops that thread.
std::unique_ptr<TTextSource> ReadAheadTextSource(std::unique_ptr<TTextSource> source);

// UTF-16LE to UTF-8 in pieces: a leading byte order mark is skipped, an unpaired surrogate
// becomes U+FFFD and an odd last byte is dropped. A pair or a unit split between two pieces is
// joined.
class TUtf16LeDecoder {
 public:
  // Appends the UTF-8 form of `bytes` to *out; `last` marks the final piece.
  void Decode(std::string_view bytes, bool last, std::string* out);

 private:
  std::string Carry;  // an odd byte, or a high surrogate waiting for its pair
  bool Started = false;
};

// `status` with the file name added to its message, unless the message names it already.
TStatus NamingFile(const TStatus& status, const std::string& fileName);

}  // namespace tarnfox
