// A growable array of pointers in 12 bytes: the children lists of tree entries. There are
// millions of them, so no lock, no allocator and no capacity field (the allocator knows the
// block's size). Packed to 4-byte alignment so that it fits between the entry's fields.
// Not thread-safe; the tree lock guards it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace tarnfox {

template <typename T>
class __attribute__((packed, aligned(4))) TCompactList {
 public:
  TCompactList() = default;
  ~TCompactList() { std::free(Items); }
  TCompactList(const TCompactList&) = delete;
  TCompactList& operator=(const TCompactList&) = delete;

  uint32_t Count() const { return Size; }
  bool Empty() const { return Size == 0; }
  T* operator[](uint32_t i) const { return Items[i]; }
  T** begin() const { return Items; }
  T** end() const { return Items + Size; }
  static_assert(sizeof(T*) == 8);

  void Add(T* item) {
    const uint32_t capacity = Capacity();
    if (Size == capacity) Reserve(capacity < 4 ? 4 : capacity * 2);
    Items[Size++] = item;
  }
  void Delete(uint32_t index) {
    std::copy(Items + index + 1, Items + Size, Items + index);
    --Size;
  }
  // Removes the first occurrence; false when absent.
  bool Remove(const T* item) {
    int32_t i = IndexOf(item);
    if (i < 0) return false;
    Delete(static_cast<uint32_t>(i));
    return true;
  }
  int32_t IndexOf(const T* item) const {
    for (uint32_t i = 0; i < Size; ++i)
      if (Items[i] == item) return static_cast<int32_t>(i);
    return -1;
  }
  void Clear() {
    std::free(Items);
    Items = nullptr;
    Size = 0;
  }
  // Gives back the unused tail once a list is complete (a finished folder).
  void ShrinkToFit() {
    if (Capacity() == Size) return;
    if (Size == 0) {
      Clear();
      return;
    }
    if (T** shrunk = static_cast<T**>(std::realloc(Items, Size * sizeof(T*)))) Items = shrunk;
  }
  void Reserve(uint32_t capacity) {
    if (capacity <= Capacity()) return;
    T** grown = static_cast<T**>(std::realloc(Items, capacity * sizeof(T*)));
    if (!grown) throw std::bad_alloc();
    Items = grown;
  }
  uint32_t Capacity() const {
    return Items ? static_cast<uint32_t>(malloc_usable_size(Items) / sizeof(T*)) : 0;
  }

 private:
  T** Items = nullptr;
  uint32_t Size = 0;
};

}  // namespace tarnfox
