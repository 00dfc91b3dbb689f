// Finds a folder entry by its parent and name in constant time. The key is read from the
// entries themselves (ParentNodeIdx and Name), so the table holds nothing but pointers: 16
// to 32 bytes per folder. A folder moved or renamed with its subtree changes one key only.
// Callers take an entry out before they change its parent or name and put it back after.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/model/TreeModel.h"

namespace tarnfox {

class TFolderIndex {
 public:
  void Insert(TDiskTreeMapEntry* folder);
  void Erase(const TDiskTreeMapEntry* folder);
  TDiskTreeMapEntry* Find(const TDiskTreeMapEntry* parent, std::string_view name) const;
  void Clear();
  size_t Count() const { return Used; }
  size_t MemoryBytes() const { return Slots.capacity() * sizeof(TDiskTreeMapEntry*); }

 private:
  static size_t Hash(const TDiskTreeMapEntry* parent, std::string_view name);
  size_t Home(const TDiskTreeMapEntry* parent, std::string_view name) const {
    return Hash(parent, name) & (Slots.size() - 1);
  }
  void Grow();

  std::vector<TDiskTreeMapEntry*> Slots;  // linear probing; a power of two long, at most half full
  size_t Used = 0;
};

}  // namespace tarnfox
