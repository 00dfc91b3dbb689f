/*
 * Detects repeated device/inode pairs by recording each one in a hash set that is created on first
 * use.
 */
#include "core/model/HardLinks.h"

namespace tarnfox {

bool THardLinkTable::IsRepeat(uint64_t device, uint64_t inode) {
  if (!Seen) Seen = std::make_unique<std::unordered_set<TKey, THash>>();
  return !Seen->insert(TKey{device, inode}).second;
}

}  // namespace tarnfox
