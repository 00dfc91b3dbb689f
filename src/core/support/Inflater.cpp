/*
 * Decompresses a zlib stream in caller-sized steps over one igzip inflate state. Feed points the
 * state at input, and Inflate fills output and reports one of three results: more follows, the
 * stream ended, or it broke, with a zlib-style message kept in Why.
 */
#include "core/support/Inflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>

namespace tarnfox {

namespace {

const char* ProblemText(int rc) {
  switch (rc) {
    case ISAL_INCORRECT_CHECKSUM:
      return "incorrect data check";
    case ISAL_INVALID_WRAPPER:
    case ISAL_UNSUPPORTED_METHOD:
      return "incorrect header check";
    case ISAL_NEED_DICT:
      return "the stream needs a dictionary";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance too far back";
    default:
      return "invalid compressed data";
  }
}

}  // namespace

struct TInflater::TState {
  inflate_state Stream;
};

TInflater::TInflater() : State(std::make_unique<TState>()) {
  isal_inflate_init(&State->Stream);
  State->Stream.crc_flag = IGZIP_ZLIB;
}

TInflater::~TInflater() = default;

void TInflater::Feed(const char* data, size_t size) {
  State->Stream.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
  // Replaces any bytes still unread, so a caller feeds again only once NeedsInput is true.
  State->Stream.avail_in = static_cast<uint32_t>(size);
}

bool TInflater::NeedsInput() const { return State->Stream.avail_in == 0; }

TInflater::TResult TInflater::Inflate(char* out, size_t capacity, size_t* produced) {
  inflate_state& s = State->Stream;
  // avail_out is a 32-bit count; a larger buffer is filled up to UINT32_MAX bytes this call, and
  // *produced tells the caller how far.
  capacity = std::min<size_t>(capacity, UINT32_MAX);
  s.next_out = reinterpret_cast<uint8_t*>(out);
  s.avail_out = static_cast<uint32_t>(capacity);
  const int rc = isal_inflate(&s);
  *produced = capacity - s.avail_out;
  // A stream that asks for a preset dictionary cannot be read here, so it counts as corrupt as
  // well.
  if (rc < 0 || rc == ISAL_NEED_DICT) {
    Why = ProblemText(rc);
    return TResult::kCorrupt;
  }
  return s.block_state == ISAL_BLOCK_FINISH ? TResult::kEnd : TResult::kMore;
}

}  // namespace tarnfox
