// The inodes with several names seen so far while a tree is built. A file whose inode has several
// names is counted at its first name in the scan order, as du does; the names after it are
// repeats. Only files with more than one name are looked up, so a tree without hard links
// never allocates the table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

namespace tarnfox {

class THardLinkTable {
 public:
  // True when the inode was met before; otherwise records it.
  bool IsRepeat(uint64_t device, uint64_t inode);
  size_t Count() const { return Seen ? Seen->size() : 0; }

 private:
  struct TKey {
    uint64_t Device;
    uint64_t Inode;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& k) const {
      return std::hash<uint64_t>()(k.Inode * 0x9E3779B97F4A7C15ull ^ k.Device);
    }
  };
  std::unique_ptr<std::unordered_set<TKey, THash>> Seen;
};

}  // namespace tarnfox
