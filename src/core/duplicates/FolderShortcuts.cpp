#include "core/duplicates/FolderShortcuts.h"

#include <algorithm>

namespace tarnfox {

std::string_view TFolderShortcuts::Cut(std::string_view folder, size_t depth) {
  size_t end = 0;
  for (size_t seen = 0; seen < depth; ++seen) {
    const size_t slash = folder.find('/', end);
    if (slash == std::string_view::npos) return folder;
    end = slash + 1;
  }
  return folder.substr(0, end);
}

TFolderShortcuts::TFolderShortcuts(TPlatform& platform,
                                   const std::vector<std::string_view>& folders, int most) {
  if (most < 2 || folders.empty()) return;
  std::vector<std::string_view> sorted(folders);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  size_t deepest = 0;
  for (const std::string_view folder : sorted)
    deepest = std::max<size_t>(deepest, static_cast<size_t>(std::count(folder.begin(), folder.end(), '/')));
  // Folders cut to one depth that are equal lie side by side in byte order, so the distinct
  // ones are counted by comparing neighbours. A deeper cut never gives fewer.
  auto distinctAt = [&](size_t depth) {
    size_t count = 0;
    std::string_view last;
    for (size_t i = 0; i < sorted.size(); ++i) {
      const std::string_view cut = Cut(sorted[i], depth);
      if (i == 0 || cut != last) ++count;
      last = cut;
    }
    return count;
  };
  size_t depth = 0;
  while (depth < deepest && distinctAt(depth + 1) <= static_cast<size_t>(most)) ++depth;
  // Only "/" itself would save nothing.
  if (depth < 2) return;
  Depth = depth;
  std::string_view last;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const std::string_view cut = Cut(sorted[i], depth);
    if (i > 0 && cut == last) continue;
    last = cut;
    Names.emplace_back(cut);
  }
  // The keys point into Names, which no longer grows. A folder that cannot be opened is not
  // held: its files are opened by their whole paths.
  Held.reserve(Names.size());
  for (const std::string& name : Names) {
    std::unique_ptr<TOpenFolder> open;
    if (platform.OpenFolder(nullptr, name, name, &open).ok()) Held.emplace(name, std::move(open));
  }
}

const TOpenFolder* TFolderShortcuts::Below(std::string_view folder, std::string_view* rest) const {
  if (Held.empty()) return nullptr;
  const std::string_view cut = Cut(folder, Depth);
  const auto at = Held.find(cut);
  if (at == Held.end()) return nullptr;
  *rest = folder.substr(cut.size());
  return at->second.get();
}

}  // namespace tarnfox
