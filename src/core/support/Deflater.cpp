/*
 * Compresses text into one zlib stream in pieces. The constructor sets up an igzip stream at level
 * 1 with a zlib wrapper. Each Add or Finish call pushes its input through that stream and hands
 * every filled stretch of the reused 64 KiB output buffer to the sink before the buffer is
 * overwritten. The first failure is kept, and every later call returns it.
 */
#include "core/support/Deflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnfox {

namespace {
constexpr size_t kOutputSize = 64 * 1024;
// igzip takes at most 4 GiB at a time.
constexpr size_t kMaxStep = size_t{1} << 30;
}  // namespace

struct TDeflater::TState {
  isal_zstream Stream;
  // The small level-1 buffer: a scan budgets its memory per entry, and the larger ones gain
  // little on snapshot text.
  std::vector<uint8_t> LevelBuffer = std::vector<uint8_t>(ISAL_DEF_LVL1_SMALL);
  std::vector<uint8_t> Output = std::vector<uint8_t>(kOutputSize);
};

TDeflater::TDeflater(TSink sink) : Sink(std::move(sink)), State(std::make_unique<TState>()) {
  isal_zstream& s = State->Stream;
  isal_deflate_init(&s);
  s.level = 1;
  s.level_buf = State->LevelBuffer.data();
  s.level_buf_size = static_cast<uint32_t>(State->LevelBuffer.size());
  s.gzip_flag = IGZIP_ZLIB;
}

TDeflater::~TDeflater() = default;

TStatus TDeflater::Deflate(std::string_view data, bool last) {
  if (!Failure.ok()) return Failure;
  isal_zstream& s = State->Stream;
  for (;;) {
    const size_t step = std::min(data.size(), kMaxStep);
    const bool lastStep = last && step == data.size();
    s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uint32_t>(step);
    s.end_of_stream = lastStep ? 1 : 0;
    s.flush = NO_FLUSH;
    // Drains until the slice is consumed and the output buffer comes back with room. On the last
    // slice it keeps going until igzip reaches its end state, so the trailer gets written.
    do {
      s.next_out = State->Output.data();
      s.avail_out = static_cast<uint32_t>(State->Output.size());
      if (isal_deflate(&s) != COMP_OK)
        return Failure = TStatus::Error("The snapshot body could not be compressed");
      const size_t produced = State->Output.size() - s.avail_out;
      if (produced > 0) {
        if (TStatus w = Sink(State->Output.data(), produced); !w.ok()) return Failure = w;
      }
    } while (s.avail_in > 0 || s.avail_out == 0 ||
             (lastStep && s.internal_state.state != ZSTATE_END));
    data.remove_prefix(step);
    if (data.empty()) return TStatus::Ok();
  }
}

}  // namespace tarnfox
