// Storage for millions of small objects and names. Objects never move once created, so
// references stay valid until the whole store is cleared; there is no per-object heap block.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnfox {

// Objects of one type in creation order, in blocks of 4096.
template <typename T>
class TSegmentedPool {
 public:
  static constexpr uint32_t kBlockBits = 12;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;

  TSegmentedPool() = default;
  ~TSegmentedPool() { Clear(); }
  TSegmentedPool(const TSegmentedPool&) = delete;
  TSegmentedPool& operator=(const TSegmentedPool&) = delete;
  // Moving hands the blocks over: objects keep their addresses.
  TSegmentedPool(TSegmentedPool&& other) noexcept
      : Blocks(std::move(other.Blocks)), Size(std::exchange(other.Size, 0)) {
    other.Blocks.clear();
  }
  TSegmentedPool& operator=(TSegmentedPool&& other) noexcept {
    if (this != &other) {
      Clear();
      Blocks = std::move(other.Blocks);
      Size = std::exchange(other.Size, 0);
      other.Blocks.clear();
    }
    return *this;
  }

  int32_t Count() const { return static_cast<int32_t>(Size); }
  T* operator[](int32_t index) const {
    const auto i = static_cast<uint32_t>(index);
    return &Blocks[i >> kBlockBits]->Items[i & (kBlockSize - 1)];
  }

  // Constructs a new object at the end.
  T* Add() {
    if ((Size & (kBlockSize - 1)) == 0 && (Size >> kBlockBits) == Blocks.size())
      Blocks.push_back(std::make_unique<Block>());
    T* slot = &Blocks[Size >> kBlockBits]->Items[Size & (kBlockSize - 1)];
    new (slot) T();
    ++Size;
    return slot;
  }

  // Destroys every object and frees the storage.
  void Clear() {
    for (uint32_t i = 0; i < Size; ++i) (*this)[static_cast<int32_t>(i)]->~T();
    Size = 0;
    Blocks.clear();
  }

 private:
  struct Block {
    alignas(T) unsigned char Raw[kBlockSize * sizeof(T)];
    T* const Items = reinterpret_cast<T*>(Raw);
  };
  std::vector<std::unique_ptr<Block>> Blocks;
  uint32_t Size = 0;
};

// NUL-terminated copies of names, packed into 64 KiB chunks. Moving hands the chunks over;
// the names keep their addresses.
class TNameArena {
 public:
  TNameArena() = default;
  TNameArena(TNameArena&& other) noexcept
      : Chunks(std::move(other.Chunks)),
        Next(std::exchange(other.Next, nullptr)),
        Free(std::exchange(other.Free, 0)) {}
  TNameArena& operator=(TNameArena&& other) noexcept {
    Chunks = std::move(other.Chunks);
    Next = std::exchange(other.Next, nullptr);
    Free = std::exchange(other.Free, 0);
    other.Chunks.clear();
    return *this;
  }

  const char* Store(std::string_view name) {
    const size_t need = name.size() + 1;
    if (need > Free) {
      const size_t chunk = need > kChunkSize / 4 ? need : kChunkSize;
      Chunks.push_back(std::make_unique<char[]>(chunk));
      Next = Chunks.back().get();
      Free = chunk;
      if (chunk != kChunkSize) {  // an oversized name gets a chunk of its own
        std::memcpy(Next, name.data(), name.size());
        Next[name.size()] = 0;
        const char* stored = Next;
        Free = 0;
        return stored;
      }
    }
    char* stored = Next;
    std::memcpy(stored, name.data(), name.size());
    stored[name.size()] = 0;
    Next += need;
    Free -= need;
    return stored;
  }
  void Clear() {
    Chunks.clear();
    Next = nullptr;
    Free = 0;
  }

 private:
  static constexpr size_t kChunkSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> Chunks;
  char* Next = nullptr;
  size_t Free = 0;
};

}  // namespace tarnfox
