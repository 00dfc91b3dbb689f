#include "core/model/EntryCage.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tarnfox {

namespace {
constexpr size_t kPage = 4096;
constexpr size_t kMinimumStep = size_t{1} << 20;

size_t RoundUpToPage(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }
}  // namespace

TEntryCage::TEntryCage() {
  // Twice the size, so that an aligned stretch lies inside; the ends are given back at once.
  // PROT_NONE reserves address space only: nothing is committed until an area grows.
  const size_t span = 2 * kSize;
  void* raw = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (begin + kSize - 1) & ~(kSize - 1);
  if (aligned > begin) ::munmap(raw, aligned - begin);
  const uintptr_t end = begin + span;
  if (end > aligned + kSize) ::munmap(reinterpret_cast<void*>(aligned + kSize), end - aligned - kSize);
  Start = reinterpret_cast<char*>(aligned);
  Commit(kHeader, kPage);
}

TEntryCage::~TEntryCage() { ::munmap(Start, kSize); }

void TEntryCage::Grow(TArea area, size_t bytes) {
  if (bytes > kAreaLimit[area]) throw std::length_error("the tree has more entries or names than Tarnfox can hold");
  // Grow by an eighth at least, so that a large tree commits in few steps.
  size_t target = std::max({bytes, Committed[area] + kMinimumStep, Committed[area] + Committed[area] / 8});
  target = std::min(RoundUpToPage(target), kAreaLimit[area]);
  char* from = Area(area) + Committed[area];
  if (::mprotect(from, target - Committed[area], PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
  Committed[area] = target;
}

void TEntryCage::Release() {
  for (int area = kEntries; area < kAreaCount; ++area)
    if (Committed[area] > 0) ::madvise(Area(static_cast<TArea>(area)), Committed[area], MADV_DONTNEED);
}

}  // namespace tarnfox
