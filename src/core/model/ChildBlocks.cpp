/*
 * Keeps the children lists in the cage's children area. Append grows a list through Reserve, which
 * copies it into a bigger block and frees the old one. ShrinkToFit moves a finished list into a
 * block of its exact size. Freed power-of-two blocks are chained per capacity class and reused.
 */
#include "core/model/ChildBlocks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tarnfox {

namespace {
// Capacity classes of growing lists: powers of two from 4 up.
uint32_t CapacityClass(uint32_t capacity) {
  // Finds the smallest class, 2 or more, whose power of two covers the capacity: 4 gives 2, 5
  // gives 3 (8), and 0 or 1 gives 2.
  uint32_t cls = 2;
  while ((1u << cls) < capacity) ++cls;
  return cls;
}
}  // namespace

void TChildBlocks::Append(uint32_t* ref, uint32_t index) {
  const uint32_t* block = *ref ? Block(*ref) : nullptr;
  const uint32_t count = CountOf(block);
  // A full block grows by class: a full list of 4 gets 8, and a shrunk list of 5 gets 1 <<
  // CapacityClass(6), also 8.
  if (!block || count == block[1]) Reserve(ref, count < 4 ? 4 : 1u << CapacityClass(count + 1));
  uint32_t* grown = Block(*ref);
  grown[2 + count] = index;
  grown[0] = count + 1;
}

void TChildBlocks::Reserve(uint32_t* ref, uint32_t capacity) {
  const uint32_t* old = *ref ? Block(*ref) : nullptr;
  if (old && old[1] >= capacity) return;
  // The old block stays readable after Allocate commits more pages, because the cage never moves
  // and only commits further pages in place.
  const uint32_t fresh = Allocate(capacity);
  if (old) {
    uint32_t* block = Block(fresh);
    std::memcpy(block + 2, old + 2, old[0] * sizeof(uint32_t));
    block[0] = old[0];
    Free(*ref);
  }
  *ref = fresh;
}

void TChildBlocks::ShrinkToFit(uint32_t* ref) {
  if (*ref == 0) return;
  const uint32_t* old = Block(*ref);
  if (old[0] == old[1]) return;
  if (old[0] == 0) {
    Clear(ref);
    return;
  }
  const uint32_t fresh = Allocate(old[0]);
  uint32_t* block = Block(fresh);
  std::memcpy(block + 2, old + 2, old[0] * sizeof(uint32_t));
  block[0] = old[0];
  Free(*ref);
  *ref = fresh;
}

void TChildBlocks::Clear(uint32_t* ref) {
  if (*ref) Free(*ref);
  *ref = 0;
}

void TChildBlocks::Delete(uint32_t* block, uint32_t position) {
  uint32_t* items = block + 2;
  std::copy(items + position + 1, items + block[0], items + position);
  --block[0];
}

int32_t TChildBlocks::IndexOf(const uint32_t* block, uint32_t index) {
  for (uint32_t i = 0; i < CountOf(block); ++i)
    if (block[2 + i] == index) return static_cast<int32_t>(i);
  return -1;
}

void TChildBlocks::Reset() {
  UnitsUsed = 2;
  std::fill(std::begin(FreeBlocks), std::end(FreeBlocks), 0u);
}

uint32_t TChildBlocks::Allocate(uint32_t capacity) {
  const uint32_t cls = CapacityClass(capacity);
  const bool powerOfTwo = (1u << cls) == capacity;
  // Only a capacity that is an exact power of two may take a recycled block, and its count and
  // capacity fields are then rewritten.
  if (powerOfTwo && FreeBlocks[cls] != 0) {
    const uint32_t ref = FreeBlocks[cls];
    uint32_t* block = Block(ref);
    FreeBlocks[cls] = block[2];
    block[0] = 0;
    block[1] = capacity;
    return ref;
  }
  const size_t ref = UnitsUsed;
  const size_t units = ref + 2 + capacity;
  Cage.Commit(TEntryCage::kChildren, units * sizeof(uint32_t));
  UnitsUsed = units;
  uint32_t* block = Block(static_cast<uint32_t>(ref));
  block[0] = 0;
  block[1] = capacity;
  return static_cast<uint32_t>(ref);
}

void TChildBlocks::Free(uint32_t ref) {
  // Blocks of other sizes stay where they are until the area is reset: only lists that grow
  // after they were finished leave one behind.
  uint32_t* block = Block(ref);
  const uint32_t capacity = block[1];
  const uint32_t cls = CapacityClass(capacity);
  // Exact-size blocks from ShrinkToFit are not recycled. The chain link goes into the first index
  // slot, which a capacity of 4 or more guarantees.
  if ((1u << cls) != capacity || capacity < 4) return;
  block[0] = 0;
  block[2] = FreeBlocks[cls];
  FreeBlocks[cls] = ref;
}

}  // namespace tarnfox
