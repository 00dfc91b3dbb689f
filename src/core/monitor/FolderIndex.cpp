/*
 * Open-addressing hash set of folder entries keyed by parent pointer and name, both read from the
 * entry itself at every probe. Insert grows the table before it passes half full. Find probes from
 * the home slot until an empty slot. Erase closes its hole by a backward shift instead of leaving
 * a marker, so an empty slot always ends a run and Find may stop there.
 */
#include "core/monitor/FolderIndex.h"

#include <cstring>
#include <functional>

namespace tarnfox {

size_t TFolderIndex::Hash(const TDiskTreeMapEntry* parent, std::string_view name) {
  const size_t h = std::hash<std::string_view>()(name);
  // The parent's address is mixed in by a multiply, so folders of the same name under different
  // parents get different homes.
  return h ^ (reinterpret_cast<uintptr_t>(parent) * 0x9E3779B97F4A7C15ull);
}

void TFolderIndex::Grow() {
  std::vector<TDiskTreeMapEntry*> old = std::move(Slots);
  // Starts at 64 slots and doubles, keeping the size a power of two so Home can mask instead of
  // divide; Used is counted again by the reinsertion.
  Slots.assign(old.empty() ? 64 : old.size() * 2, nullptr);
  Used = 0;
  for (TDiskTreeMapEntry* e : old)
    if (e) Insert(e);
}

void TFolderIndex::Insert(TDiskTreeMapEntry* folder) {
  // Grows before the insert would pass half full: with 64 slots and 32 used, the 33rd entry
  // doubles the table to 128.
  if ((Used + 1) * 2 > Slots.size()) Grow();
  size_t i = Home(folder->ParentNodeIdx, folder->Name());
  while (Slots[i]) {
    // An entry already present is left as it is, so a second insert does not count it twice.
    if (Slots[i] == folder) return;
    i = (i + 1) & (Slots.size() - 1);
  }
  Slots[i] = folder;
  ++Used;
}

TDiskTreeMapEntry* TFolderIndex::Find(const TDiskTreeMapEntry* parent,
                                      std::string_view name) const {
  if (Slots.empty()) return nullptr;
  for (size_t i = Home(parent, name); Slots[i]; i = (i + 1) & (Slots.size() - 1)) {
    TDiskTreeMapEntry* e = Slots[i];
    if (e->ParentNodeIdx == parent && name == e->Name()) return e;
  }
  return nullptr;
}

void TFolderIndex::Erase(const TDiskTreeMapEntry* folder) {
  if (Slots.empty()) return;
  const size_t mask = Slots.size() - 1;
  size_t i = Home(folder->ParentNodeIdx, folder->Name());
  while (Slots[i] && Slots[i] != folder) i = (i + 1) & mask;
  if (!Slots[i]) return;
  Slots[i] = nullptr;
  --Used;
  // Backward shift: later members of the run move into the hole when their home allows it,
  // so that no probe stops early at the hole.
  for (size_t j = (i + 1) & mask; Slots[j]; j = (j + 1) & mask) {
    const size_t home = Home(Slots[j]->ParentNodeIdx, Slots[j]->Name());
    // Move when home is cyclically outside (i, j].
    const bool outside = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (outside) {
      Slots[i] = Slots[j];
      Slots[j] = nullptr;
      i = j;
    }
  }
}

void TFolderIndex::Clear() {
  Slots.clear();
  // Also asks to give the slots' memory back, so MemoryBytes drops after a clear.
  Slots.shrink_to_fit();
  Used = 0;
}

}  // namespace tarnfox
