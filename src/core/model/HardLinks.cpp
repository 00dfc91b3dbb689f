#include "core/model/HardLinks.h"

namespace tarnfox {

bool THardLinkTable::IsRepeat(uint64_t device, uint64_t inode, const TDiskTreeMapEntry* path) {
  if (!Firsts) Firsts = std::make_unique<std::unordered_map<TKey, const TDiskTreeMapEntry*, THash>>();
  return !Firsts->try_emplace(TKey{device, inode}, path).second;
}

}  // namespace tarnfox
