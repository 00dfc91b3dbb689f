// A zlib stream (deflate with the zlib header and Adler-32 trailer) at compression level 1,
// produced with ISA-L's igzip. It does zlib's level-1 work in a third of the time with a
// slightly smaller result; the stream starts 78 01 as zlib's own level 1 does, and zlib (or any
// inflater) reads it back. Snapshot bodies are written through it: compressing them was the
// largest share of a scan's own CPU time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "core/platform/Platform.h"

namespace tarnfox {

class TDeflater {
 public:
  // Receives the compressed bytes as they are made; a failure stops the stream.
  using TSink = std::function<TStatus(const unsigned char* data, size_t size)>;

  explicit TDeflater(TSink sink);
  ~TDeflater();
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // Compresses `data` as the next part of the text.
  TStatus Add(std::string_view data) { return Deflate(data, false); }
  // Compresses `data` as the last part and ends the stream. Nothing may be added afterwards.
  TStatus Finish(std::string_view data = {}) { return Deflate(data, true); }

 private:
  struct TState;
  TStatus Deflate(std::string_view data, bool last);

  TSink Sink;
  std::unique_ptr<TState> State;
  TStatus Failure;  // the first failure: the stream is broken from there on
};

}  // namespace tarnfox
