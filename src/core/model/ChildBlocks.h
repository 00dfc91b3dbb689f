// Lists of 32-bit indices in the children area of a cage (EntryCage.h): the children lists of
// tree entries and of folder records. A list is a reference to a block [count, capacity,
// indices...] in 4-byte units from the area's start (0: no block, an empty list). Growing lists
// take power-of-two blocks, which are recycled; a finished list moves into a block of its exact
// size. Not thread-safe; the tree lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/model/EntryCage.h"

namespace tarnfox {

class TChildBlocks {
 public:
  explicit TChildBlocks(TEntryCage& cage) : Cage(cage) {}
  TChildBlocks(const TChildBlocks&) = delete;
  TChildBlocks& operator=(const TChildBlocks&) = delete;

  // The block of a list in the cage that holds `inCage`; null for an empty list.
  static uint32_t* BlockOf(const void* inCage, uint32_t ref) {
    if (ref == 0) return nullptr;
    return reinterpret_cast<uint32_t*>(TEntryCage::BaseOf(inCage) +
                                       TEntryCage::kAreaOffset[TEntryCage::kChildren]) +
           ref;
  }
  static uint32_t CountOf(const uint32_t* block) { return block ? block[0] : 0; }
  // A block's indices, and the end of them; null for an empty list.
  static uint32_t* IndicesOf(uint32_t* block) { return block ? block + 2 : nullptr; }
  static uint32_t* EndOf(uint32_t* block) { return block ? block + 2 + block[0] : nullptr; }

  // The list operations, on the reference held by the list's owner.
  void Append(uint32_t* ref, uint32_t index);
  void Reserve(uint32_t* ref, uint32_t capacity);
  void ShrinkToFit(uint32_t* ref);
  void Clear(uint32_t* ref);
  static void Delete(uint32_t* block, uint32_t position);
  static int32_t IndexOf(const uint32_t* block, uint32_t index);

  // Forgets every block (the cage's pages are released by its owner).
  void Reset();
  size_t BytesUsed() const { return UnitsUsed * sizeof(uint32_t); }

 private:
  uint32_t* Block(uint32_t ref) const {
    return reinterpret_cast<uint32_t*>(Cage.Area(TEntryCage::kChildren)) + ref;
  }
  uint32_t Allocate(uint32_t capacity);
  void Free(uint32_t ref);

  TEntryCage& Cage;
  size_t UnitsUsed = 2;          // units 0 and 1: no block has reference 0
  uint32_t FreeBlocks[33] = {};  // power-of-two blocks given back, by capacity class
};

}  // namespace tarnfox
