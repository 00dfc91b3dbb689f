// Open folders that the files of a search lie below, so that a file is opened by the short rest
// of its path below one of them instead of by its whole path. The system walks a path one folder
// at a time, looking each up and checking its permissions: a million small files opened by
// whole paths a dozen folders deep cost it more in walking than in reading them.
//
// Which folders are held: those at one depth, the deepest at which all the distinct folders the
// files lie in (each cut to that depth) fit the budget of descriptors. When every folder fits,
// every file is opened by its own name in its own folder.
//
// Threads: built on one thread; Below may then be called from several at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox {

class TFolderShortcuts {
 public:
  // `folders`: the folders the files lie in, each ending with "/", repeats allowed. Holds at
  // most `most` of them (or of their parents) open; none when fewer than two would be useful.
  TFolderShortcuts(TPlatform& platform, const std::vector<std::string_view>& folders, int most);
  TFolderShortcuts(const TFolderShortcuts&) = delete;
  TFolderShortcuts& operator=(const TFolderShortcuts&) = delete;

  // The held folder that the folder `folder` (ending with "/") lies in or is, with the rest of
  // its path below it (empty, or ending with "/"); null when none is held.
  const TOpenFolder* Below(std::string_view folder, std::string_view* rest) const;
  size_t HeldCount() const { return Held.size(); }

 private:
  // The first `depth` items of `folder` (up to and with its depth-th "/"), or all of it.
  static std::string_view Cut(std::string_view folder, size_t depth);

  size_t Depth = 0;
  std::vector<std::string> Names;  // the held folders' paths, which the keys point into
  std::unordered_map<std::string_view, std::unique_ptr<TOpenFolder>> Held;
};

}  // namespace tarnfox
