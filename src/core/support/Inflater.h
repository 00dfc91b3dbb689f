// Reads a zlib stream (RFC 1950) back with ISA-L's igzip: about twice zlib's speed, which is
// what a snapshot load waits for on the thread that inflates. The Adler-32 check at the end of
// the stream is verified; bytes after the end are left unread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tarnfox {

class TInflater {
 public:
  enum class TResult { kMore, kEnd, kCorrupt };

  TInflater();
  ~TInflater();
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Hands over the next compressed bytes, which must stay in place until NeedsInput.
  void Feed(const char* data, size_t size);
  bool NeedsInput() const;
  // Inflates into `out`, at most `capacity` bytes; *produced tells how many. kEnd once the stream
  // is complete and verified, kCorrupt (with Problem()) when it cannot be read on.
  TResult Inflate(char* out, size_t capacity, size_t* produced);
  const std::string& Problem() const { return Why; }

 private:
  struct TState;
  std::unique_ptr<TState> State;
  std::string Why;
};

}  // namespace tarnfox
