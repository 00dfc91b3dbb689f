// One stretch of address space for the entries of one tree, their children lists and their
// names. The stretch is reserved whole and aligned to its own size; memory is committed as the
// areas grow. Inside it an entry refers to another by a 32-bit index and to its name by a 32-bit
// offset, and finds the stretch's start by masking its own address, so that no entry carries a
// pointer: a tree of millions of entries holds half the bytes it would with pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tarnfox {

class TEntryCage {
 public:
  static constexpr int kBits = 35;  // 32 GiB of address space, never all committed
  static constexpr uintptr_t kSize = uintptr_t{1} << kBits;
  static constexpr uintptr_t GiB = uintptr_t{1} << 30;

  // The areas, as offsets from the start. The header holds what every entry may need to reach
  // (the owning registry); the rest grow from their start.
  enum TArea : int { kHeader = 0, kEntries = 1, kChildren = 2, kNames = 3, kAreaCount = 4 };
  static constexpr uintptr_t kAreaOffset[kAreaCount] = {0, 4096, 16 * GiB, 24 * GiB};
  static constexpr uintptr_t kAreaLimit[kAreaCount] = {4096, 16 * GiB - 4096, 8 * GiB, 4 * GiB};

  // Reserves the stretch; throws std::bad_alloc when the address space is not there.
  TEntryCage();
  ~TEntryCage();
  TEntryCage(const TEntryCage&) = delete;
  TEntryCage& operator=(const TEntryCage&) = delete;

  // The start of the stretch that holds `p`.
  static char* BaseOf(const void* p) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~(kSize - 1));
  }
  char* Base() const { return Start; }
  char* Area(TArea area) const { return Start + kAreaOffset[area]; }

  // Makes the first `bytes` of the area usable (zero-filled when new). Throws
  // std::length_error beyond the area's limit and std::bad_alloc when memory is refused.
  void Commit(TArea area, size_t bytes) {
    if (bytes > Committed[area]) Grow(area, bytes);
  }
  // Gives every committed page back to the system; the areas read as zeros afterwards.
  void Release();

 private:
  void Grow(TArea area, size_t bytes);

  char* Start = nullptr;
  size_t Committed[kAreaCount] = {};
};

// Where the objects of one kind lie in a cage, for the two templates below:
//   static T* At(char* cageBase, uint32_t index);
//   static uint32_t IndexOf(const char* cageBase, const T* object);

// A reference from one object in a cage to another in the same cage: the index of the target
// plus one (0: none). It reads and assigns like a pointer. It only works where the cage keeps it
// (inside an object of the cage), since it finds the cage from its own address: it cannot be
// copied out.
template <typename T, typename TPlace>
class TCageLink {
 public:
  TCageLink() = default;
  TCageLink(const TCageLink&) = delete;
  TCageLink& operator=(const TCageLink&) = delete;

  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }
  TCageLink& operator=(const T* target) {
    Ref = target ? TPlace::IndexOf(TEntryCage::BaseOf(this), target) + 1 : 0;
    return *this;
  }
  TCageLink& operator=(std::nullptr_t) {
    Ref = 0;
    return *this;
  }

 private:
  T* Get() const { return Ref ? TPlace::At(TEntryCage::BaseOf(this), Ref - 1) : nullptr; }
  uint32_t Ref = 0;
};

// Walks a list of indices (a block of the children area), yielding the objects they name.
template <typename T, typename TPlace>
class TCageIndexIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T*;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = T*;
  TCageIndexIterator(char* base, const uint32_t* at) : Base(base), At(at) {}
  T* operator*() const { return TPlace::At(Base, *At); }
  TCageIndexIterator& operator++() {
    ++At;
    return *this;
  }
  TCageIndexIterator operator++(int) {
    TCageIndexIterator before = *this;
    ++At;
    return before;
  }
  bool operator==(const TCageIndexIterator& other) const { return At == other.At; }

 private:
  char* Base;
  const uint32_t* At;
};

}  // namespace tarnfox
