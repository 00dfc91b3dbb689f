#include "core/model/TreeModel.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/support/Compare.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

namespace {
// Pseudo-entries are recognised by this address, so a real folder named "[files]" is not one.
constexpr char kFilesPseudoStorage[] = "[files]";
}  // namespace

// ---- TDiskTreeMapEntry ----

std::string TDiskTreeMapEntry::GetNodeFullPath(char separator) const {
  // Collect the chain first so the path is built once, front to back.
  const TDiskTreeMapEntry* chain[512];
  std::vector<const TDiskTreeMapEntry*> deep;
  size_t depth = 0;
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx) {
    if (depth < std::size(chain))
      chain[depth] = e;
    else
      deep.push_back(e);
    ++depth;
  }
  auto at = [&](size_t i) { return i < std::size(chain) ? chain[i] : deep[i - std::size(chain)]; };
  std::string path;
  for (size_t i = depth; i-- > 0;) {
    const char* name = at(i)->Name;
    if (!path.empty() && path.back() != separator) path.push_back(separator);
    path.append(name);
  }
  return path;
}

int64_t TDiskTreeMapEntry::GetChildrenBytesSize(int32_t fromIdx, int32_t toIdx) const {
  int64_t sum = 0;
  for (int32_t i = fromIdx; i <= toIdx; ++i) sum += ChildrenEntries[static_cast<uint32_t>(i)]->SizeTotal;
  return sum;
}

int32_t TDiskTreeMapEntry::FindMiddleChildrenIdxBasedOnSize(int32_t childFrom, int32_t childTo,
                                                            IUserInterface& ui) const {
  const int64_t half = GetChildrenBytesSize(childFrom, childTo) / 2;
  int64_t running = 0;
  for (int32_t k = childFrom; k <= childTo; ++k) {
    running += ChildrenEntries[static_cast<uint32_t>(k)]->SizeTotal;
    if (running >= half) return k == childFrom ? k + 1 : k;
  }
  ui.ShowMessage("undefined value in FindMiddleChildrenIdxBasedOnSize");
  return -1;
}

void TDiskTreeMapEntry::SortDiskTreeMapChildren() {
  if (Modified) QuickSortDiskTreeMapChildren();
}

void TDiskTreeMapEntry::QuickSortDiskTreeMapChildren() {
  if (ChildrenEntries.Empty()) return;
  std::sort(ChildrenEntries.begin(), ChildrenEntries.end(),
            [](const TDiskTreeMapEntry* a, const TDiskTreeMapEntry* b) {
              if (a->SizeTotal != b->SizeTotal) return a->SizeTotal > b->SizeTotal;
              return CompareStringCI_101(a->Name, b->Name) > 0;
            });
}

void TDiskTreeMapEntry::IncreaseSizeOfParents(int64_t diff) {
  bool first = true;
  for (TDiskTreeMapEntry* a = ParentNodeIdx; a; a = a->ParentNodeIdx) {
    a->SizeTotal += diff;
    if (first) a->AddSizeRoot(diff);
    first = false;
    a->Modified = true;
    a->SortDiskTreeMapChildren();
  }
}

float TDiskTreeMapEntry::CalcNodeAbsoluteX_in_px() const {
  if (!ParentNodeIdx || !BoxInfo || !ParentNodeIdx->BoxInfo) return 0;
  return static_cast<float>(ParentNodeIdx->BoxInfo->AbsRect.Left) + 5.0f + BoxInfo->PixelsX;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteY_in_px() const {
  if (!ParentNodeIdx || !BoxInfo || !ParentNodeIdx->BoxInfo) return 0;
  return static_cast<float>(ParentNodeIdx->BoxInfo->AbsRect.Top) + 20.0f + BoxInfo->PixelsY;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteX_in_px_even_if_invisible() const {
  float sum = 0;
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx)
    if (e->BoxInfo) sum += e->BoxInfo->PixelsX + 5.0f;
  return sum;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteY_in_px_even_if_invisible() const {
  float sum = 0;
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx)
    if (e->BoxInfo) sum += e->BoxInfo->PixelsY + 20.0f;
  return sum;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteX_in_pp() const {
  float sum = 0;
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx) sum += e->BigX;
  return sum;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteY_in_pp() const {
  float sum = 0;
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx) sum += e->BigY;
  return sum;
}

bool TDiskTreeMapEntry::IsPointInRectangle(float x, float y) const {
  if (!BoxInfo) return false;
  // Pixels only: BigW and BigH are sizes in area space, not on the canvas.
  const auto left = static_cast<float>(BoxInfo->AbsRect.Left);
  const auto top = static_cast<float>(BoxInfo->AbsRect.Top);
  return left <= x && x <= left + BoxInfo->PixelsW && top <= y && y <= top + BoxInfo->PixelsH;
}

TDiskTreeMapEntry* TDiskTreeMapEntry::GetInnermostRectangleAt(float x, float y) {
  if (!IsPointInRectangle(x, y)) return nullptr;
  for (TDiskTreeMapEntry* child : ChildrenEntries)
    if (TDiskTreeMapEntry* hit = child->GetInnermostRectangleAt(x, y)) return hit;
  return this;
}

bool TDiskTreeMapEntry::IsNodeVisible(float viewLeft, float viewTop, float viewRight,
                                      float viewBottom) const {
  if (!BoxInfo) return false;
  const float cx = CalcNodeAbsoluteX_in_px_even_if_invisible() + BoxInfo->PixelsW / 2;
  const float cy = CalcNodeAbsoluteY_in_px_even_if_invisible() + BoxInfo->PixelsH / 2;
  return viewLeft < cx && cx < viewRight && viewTop < cy && cy < viewBottom;
}

void TDiskTreeMapEntry::FreeSubtree(TTreeMapEntries& registry) {
  // Iteratively, so that a deep tree cannot exhaust the stack.
  std::vector<TDiskTreeMapEntry*> pending{this};
  std::vector<TDiskTreeMapEntry*> order;
  while (!pending.empty()) {
    TDiskTreeMapEntry* e = pending.back();
    pending.pop_back();
    order.push_back(e);
    for (uint32_t i = e->ChildrenEntries.Count(); i-- > 0;) pending.push_back(e->ChildrenEntries[i]);
  }
  for (TDiskTreeMapEntry* e : order) registry.Remove(e);
}

// ---- TTreeMapEntries ----

void TTreeMapEntries::Remove(TDiskTreeMapEntry* entry) {
  delete entry->BoxInfo;
  entry->BoxInfo = nullptr;
  entry->ChildrenEntries.Clear();
  entry->ParentNodeIdx = nullptr;
  entry->Name = "";
  entry->EntryType = kRemoved;
  if (!WideSizeDeltas.empty()) WideSizeDeltas.erase(entry);
}

// ---- TDirectoryEntry ----

bool TDirectoryEntry::IsFilesPseudoEntry() const { return FolderName == kFilesPseudoStorage; }

std::string TDirectoryEntry::CalcPath(char separator) const {
  std::string path = FolderName;
  for (const TDirectoryEntry* a = ParentIdx; a; a = a->ParentIdx) {
    std::string prefix = a->FolderName;
    if (prefix.empty() || prefix.back() != separator) prefix.push_back(separator);
    path.insert(0, prefix);
  }
  // A drive root such as "C:" reads "C:\".
  if (separator == '\\' && path.size() == 2) path.push_back('\\');
  return path;
}

TDirectoryEntry* TDirectoryEntries::Add(std::string_view folderName) {
  TDirectoryEntry* record = Pool.Add();
  record->FolderName = Names.Store(folderName);
  record->Idx = Pool.Count();
  return record;
}

TDirectoryEntry* TDirectoryEntries::AddFilesPseudoEntry(TDirectoryEntry* folder, int32_t level) {
  TDirectoryEntry* record = Pool.Add();
  record->FolderName = kFilesPseudoStorage;
  record->ParentIdx = folder;
  record->TotalSize = record->RootSize = folder->RootSize;
  record->TotalFiles = record->RootFiles = folder->RootFiles;
  record->Level = level;
  record->Idx = Pool.Count();
  return record;
}

// ---- TTreeModel ----

std::string TTreeModel::GetNodeFullPath(const TDiskTreeMapEntry* entry, IUserInterface& ui) {
  if (!entry) return {};
  std::lock_guard lock(TreeLock);
  std::string path = entry->GetNodeFullPath(PathSeparator);
  // The root "/" is a name of its own; any other path must not end with the separator.
  if (path.size() > 1 && path.back() == PathSeparator)
    ui.ShowMessage("error GetNodeFullPath 1: result <> removetrailingbackslash(result)");
  return path;
}

void TTreeModel::ResetEntries() {
  std::lock_guard lock(TreeLock);
  TreeMapEntries.Clear();
  TDiskTreeMapEntry* root = TreeMapEntries.Add();
  root->SetFolderType(EntryType_Root);
  root->BoxInfo = new TBoxInfo();
  TDiskTreeMapEntry* freeSpace = TreeMapEntries.Add();
  freeSpace->ParentNodeIdx = root;
  freeSpace->BoxInfo = new TBoxInfo();
  TreeMapEntries.SetName(freeSpace, "Free Space");
  freeSpace->SetFileType(EntryType_File);
}

void TTreeModel::ResetDirectories() {
  std::lock_guard lock(TreeLock);
  PendingDirectoryEntries.clear();
  DirectoryEntries.Clear();
  FolderCount = 0;
}

void TTreeModel::RaiseModifiedCounts(TDirectoryEntry* record) {
  for (TDirectoryEntry* r = record; r; r = r->ParentIdx) ++r->ModifiedCount;
}

}  // namespace tarnfox
