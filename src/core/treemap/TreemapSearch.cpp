#include "core/treemap/TreemapSearch.h"

#include <algorithm>
#include <utility>

#include "core/support/Compare.h"

namespace tarnfox {

namespace {

// The lower-cased full path of one folder at a time, kept from entry to entry. The registry
// lists a folder's entries mostly one after another, so a change of folder is rare; when it
// comes, only the components below the ancestor shared with the previous folder are redone.
class TPathWalker {
 public:
  explicit TPathWalker(char separator) : Separator(separator) {}

  // The path of `folder` (empty for none).
  std::string_view PathOf(const TDiskTreeMapEntry* folder) {
    if (folder == Current) return Path;
    Current = folder;
    Fresh.clear();
    for (const TDiskTreeMapEntry* e = folder; e; e = e->ParentNodeIdx) Fresh.push_back(e);
    std::reverse(Fresh.begin(), Fresh.end());
    size_t same = 0;
    while (same < Fresh.size() && same < Chain.size() && Fresh[same] == Chain[same]) ++same;
    Path.resize(same == 0 ? 0 : Ends[same - 1]);
    Chain.resize(same);
    Ends.resize(same);
    for (size_t i = same; i < Fresh.size(); ++i) {
      AppendComponent(Path, Fresh[i]->Name());
      Chain.push_back(Fresh[i]);
      Ends.push_back(Path.size());
    }
    return Path;
  }

  // Joins like TDiskTreeMapEntry::GetNodeFullPath: one separator, never doubled.
  void AppendComponent(std::string& path, const char* name) const {
    if (!path.empty() && path.back() != Separator) path.push_back(Separator);
    AppendLowerCaseUtf8(path, name);
  }

 private:
  const char Separator;
  const TDiskTreeMapEntry* Current = nullptr;
  std::string Path;
  std::vector<const TDiskTreeMapEntry*> Chain;  // root first
  std::vector<size_t> Ends;                     // path length after each chain entry
  std::vector<const TDiskTreeMapEntry*> Fresh;
};

bool IsDrawnFreeSpace(const TTreeModel& tree, const TDiskTreeMapEntry* freeSpace) {
  const TDiskTreeMapEntry* root = tree.Root();
  if (!root) return false;
  for (const TDiskTreeMapEntry* child : root->ChildrenEntries)
    if (child == freeSpace) return true;
  return false;
}

}  // namespace

int32_t TTreemapSearch::Run(TTreeModel& tree, std::string_view text) {
  SearchText = std::string(text);
  IsActive = true;
  Items.clear();
  ItemsClearCount = tree.TreeMapEntries.ClearCount();
  const TMatchTerms terms = PrepareMatchTerms(SplitFilterWords(text));
  TPathWalker walker(tree.PathSeparator);
  std::string entryText;
  std::string name;
  const int32_t count = tree.TreeMapEntries.Count();
  for (int32_t i = 0; i < count; ++i) {
    TDiskTreeMapEntry* e = tree.TreeMapEntries[i];
    if (!e) continue;
    if (i == 1 && !IsDrawnFreeSpace(tree, e)) {
      e->SearchResult = false;
      continue;
    }
    // entryText := lower-case of (full path + " " + Name), built in reused buffers.
    entryText.assign(walker.PathOf(e->ParentNodeIdx));
    name.clear();
    AppendLowerCaseUtf8(name, e->Name());
    if (!entryText.empty() && entryText.back() != tree.PathSeparator)
      entryText.push_back(tree.PathSeparator);
    entryText += name;
    entryText.push_back(' ');
    entryText += name;
    const bool match = IsMatchLowerCase(terms, entryText);
    e->SearchResult = match;
    if (match) Items.push_back(e);
  }
  return static_cast<int32_t>(Items.size());
}

bool TTreemapSearch::Rerun(TTreeModel& tree) {
  if (!IsActive) return false;
  const std::string text = SearchText;
  Run(tree, text);
  return true;
}

void TTreemapSearch::Clear(TTreeModel& tree) {
  // The marks are cleared through the registry, not the list: after a change the list may
  // name entries that are no longer part of the tree.
  if (!Items.empty() && ItemsClearCount == tree.TreeMapEntries.ClearCount()) {
    const int32_t count = tree.TreeMapEntries.Count();
    for (int32_t i = 0; i < count; ++i)
      if (TDiskTreeMapEntry* e = tree.TreeMapEntries[i]) e->SearchResult = false;
  }
  Items.clear();
  IsActive = false;
}

const std::vector<TDiskTreeMapEntry*>& TTreemapSearch::Results(const TTreeModel& tree) const {
  static const std::vector<TDiskTreeMapEntry*> kNone;
  return ItemsClearCount == tree.TreeMapEntries.ClearCount() ? Items : kNone;
}

void TTreemapSearch::Sort(const TTreeModel& tree, int32_t column, bool inverse) {
  if (Results(tree).empty()) return;
  // Paths are built once per result, not once per comparison.
  std::vector<std::pair<TDiskTreeMapEntry*, std::string>> rows;
  rows.reserve(Items.size());
  for (TDiskTreeMapEntry* e : Items)
    rows.emplace_back(e, column == SearchColumn_Path ? e->GetNodeFullPath(tree.PathSeparator)
                                                     : std::string());
  std::sort(rows.begin(), rows.end(), [column, inverse](const auto& a, const auto& b) {
    return TDiskTreeMapSearchResults_ListCompare(*a.first, *b.first, a.second, b.second, column,
                                                 inverse) < 0;
  });
  for (size_t i = 0; i < rows.size(); ++i) Items[i] = rows[i].first;
}

int32_t TDiskTreeMapSearchResults_ListCompare(const TDiskTreeMapEntry& lhs,
                                              const TDiskTreeMapEntry& rhs,
                                              std::string_view lhsPath, std::string_view rhsPath,
                                              int32_t column, bool inverse) {
  int32_t result = 1;
  switch (column) {
    case SearchColumn_Name:
      result = CompareStringCI_101(lhs.Name(), rhs.Name());
      break;
    case SearchColumn_Size:
      result = CompareInt64(rhs.SizeTotal, lhs.SizeTotal);
      break;
    case SearchColumn_Path:
      result = CompareStringCI_101(lhsPath, rhsPath);
      break;
    default:
      break;
  }
  return inverse ? -result : result;
}

}  // namespace tarnfox
