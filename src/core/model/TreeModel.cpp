/*
 * Implements the two registries behind the tree. TTreeMapEntries holds the treemap entries and
 * TDirectoryEntries holds the folder records; each places fixed-size items by index in a
 * TEntryCage, keeps zero-terminated names in its names area, and stores children lists as index
 * blocks in a TChildBlocks. Each item finds its registry through a header at the cage base, so
 * entries and records refer to one another by offsets and indices. Per-entry view state, including
 * BoxInfo, lives in blocks created on demand beside the entries, and Remove or Clear deletes it.
 * TTreeModel resets both registries under TreeLock, placing the root at index 0 and the free-space
 * entry at index 1.
 */
#include "core/model/TreeModel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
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
  // A chain deeper than 512 entries spills into deep, and at() reads from either place, so any
  // depth works.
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
  // i counts down from depth, so names are appended starting from the root.
  for (size_t i = depth; i-- > 0;) {
    const char* name = at(i)->Name();
    // A separator is added only when the path does not already end in one. For example, a root "/"
    // with "usr" and "lib" gives "/usr/lib", not "//usr/lib".
    if (!path.empty() && path.back() != separator) path.push_back(separator);
    path.append(name);
  }
  return path;
}

int64_t TDiskTreeMapEntry::GetChildrenBytesSize(int32_t fromIdx, int32_t toIdx) const {
  int64_t sum = 0;
  // The range is inclusive at both ends.
  for (int32_t i = fromIdx; i <= toIdx; ++i) sum += ChildrenEntries[static_cast<uint32_t>(i)]->SizeTotal;
  return sum;
}

int32_t TDiskTreeMapEntry::FindMiddleChildrenIdxBasedOnSize(int32_t childFrom, int32_t childTo,
                                                            IUserInterface& ui) const {
  // half is rounded down, and the first child whose running sum reaches it is chosen. For example,
  // sizes 2, 3, 5 give half 5, reached at k=1, which returns 1. Sizes 10, 5, 5 are reached at
  // k=childFrom, so childFrom+1 is returned; the result is never childFrom.
  const int64_t half = GetChildrenBytesSize(childFrom, childTo) / 2;
  int64_t running = 0;
  for (int32_t k = childFrom; k <= childTo; ++k) {
    running += ChildrenEntries[static_cast<uint32_t>(k)]->SizeTotal;
    if (running >= half) return k == childFrom ? k + 1 : k;
  }
  // Reached when the range is empty (childFrom greater than childTo) or when no running sum
  // reaches half, in which case -1 is returned.
  ui.ShowMessage("undefined value in FindMiddleChildrenIdxBasedOnSize");
  return -1;
}

void TDiskTreeMapEntry::SortDiskTreeMapChildren() {
  // Sorting is skipped unless Modified is set, and the flag is not cleared here.
  if (Modified) QuickSortDiskTreeMapChildren();
}

void TDiskTreeMapEntry::QuickSortDiskTreeMapChildren() {
  // Sorts the index block in place; a list without a block has no children.
  uint32_t* indices = ChildrenEntries.Indices();
  if (!indices) return;
  // The comparator resolves indices against this entry's cage base, so only the index array moves.
  char* base = TEntryCage::BaseOf(this);
  std::sort(indices, indices + ChildrenEntries.Count(), [base](uint32_t ia, uint32_t ib) {
    const TDiskTreeMapEntry* a = TTreeMapEntries::EntryIn(base, ia);
    const TDiskTreeMapEntry* b = TTreeMapEntries::EntryIn(base, ib);
    // Larger sizes come first. Ties put the name that compares greater under CompareStringCI_101
    // first.
    if (a->SizeTotal != b->SizeTotal) return a->SizeTotal > b->SizeTotal;
    return CompareStringCI_101(a->Name(), b->Name()) > 0;
  });
}

void TDiskTreeMapEntry::IncreaseSizeOfParents(int64_t diff) {
  // diff is added to every ancestor's SizeTotal, but only the direct parent's own size changes,
  // since only it holds this entry directly.
  bool first = true;
  for (TDiskTreeMapEntry* a = ParentNodeIdx; a; a = a->ParentNodeIdx) {
    a->SizeTotal += diff;
    if (first) a->AddSizeRoot(diff);
    first = false;
    a->Modified = true;
    // Each ancestor sorts its children again at once, because one of its children's sizes has
    // changed.
    a->SortDiskTreeMapChildren();
  }
}

float TDiskTreeMapEntry::CalcNodeAbsoluteX_in_px() const {
  if (!ParentNodeIdx || !BoxInfo() || !ParentNodeIdx->BoxInfo()) return 0;
  // Adds an inset of 5 across and 20 down to the parent's absolute rectangle, plus this box's
  // offset in it; only one level is read.
  return static_cast<float>(ParentNodeIdx->BoxInfo()->AbsRect.Left) + 5.0f + BoxInfo()->PixelsX;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteY_in_px() const {
  if (!ParentNodeIdx || !BoxInfo() || !ParentNodeIdx->BoxInfo()) return 0;
  return static_cast<float>(ParentNodeIdx->BoxInfo()->AbsRect.Top) + 20.0f + BoxInfo()->PixelsY;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteX_in_px_even_if_invisible() const {
  float sum = 0;
  // Sums every box's own offset plus the same insets up the chain, so AbsRect is never read.
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx)
    if (e->BoxInfo()) sum += e->BoxInfo()->PixelsX + 5.0f;
  return sum;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteY_in_px_even_if_invisible() const {
  float sum = 0;
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx)
    if (e->BoxInfo()) sum += e->BoxInfo()->PixelsY + 20.0f;
  return sum;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteX_in_pp() const {
  float sum = 0;
  // Adds BigX of every entry up to the root, in area space rather than pixels.
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx) sum += e->BigX();
  return sum;
}

float TDiskTreeMapEntry::CalcNodeAbsoluteY_in_pp() const {
  float sum = 0;
  for (const TDiskTreeMapEntry* e = this; e; e = e->ParentNodeIdx) sum += e->BigY();
  return sum;
}

bool TDiskTreeMapEntry::IsPointInRectangle(float x, float y) const {
  if (!BoxInfo()) return false;
  // Pixels only: BigW and BigH are sizes in area space, not on the canvas.
  const auto left = static_cast<float>(BoxInfo()->AbsRect.Left);
  const auto top = static_cast<float>(BoxInfo()->AbsRect.Top);
  // The edges count as inside.
  return left <= x && x <= left + BoxInfo()->PixelsW && top <= y && y <= top + BoxInfo()->PixelsH;
}

TDiskTreeMapEntry* TDiskTreeMapEntry::GetInnermostRectangleAt(float x, float y) {
  if (!IsPointInRectangle(x, y)) return nullptr;
  // Children are tried in list order and the first hit wins. A point that falls in no child
  // returns this entry.
  for (TDiskTreeMapEntry* child : ChildrenEntries)
    if (TDiskTreeMapEntry* hit = child->GetInnermostRectangleAt(x, y)) return hit;
  return this;
}

bool TDiskTreeMapEntry::IsNodeVisible(float viewLeft, float viewTop, float viewRight,
                                      float viewBottom) const {
  if (!BoxInfo()) return false;
  const float cx = CalcNodeAbsoluteX_in_px_even_if_invisible() + BoxInfo()->PixelsW / 2;
  const float cy = CalcNodeAbsoluteY_in_px_even_if_invisible() + BoxInfo()->PixelsH / 2;
  // Strict comparisons, so a centre exactly on the view's edge counts as not visible.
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
    // Children are pushed in reverse so they pop in list order; order lists parents before
    // children.
    for (uint32_t i = e->ChildrenEntries.Count(); i-- > 0;) pending.push_back(e->ChildrenEntries[i]);
  }
  // Remove only blanks each slot. Slots are not compacted, so the indices of other entries stay
  // valid.
  for (TDiskTreeMapEntry* e : order) registry.Remove(e);
}

// ---- TEntryChildren ----

void TEntryChildren::Reserve(uint32_t capacity) {
  // OwnerOf finds the registry from this list's address. BlockRef is passed by address so the
  // block store can replace it.
  TTreeMapEntries::OwnerOf(this).Children.Reserve(&BlockRef, capacity);
}

void TEntryChildren::Add(TDiskTreeMapEntry* child) {
  // The child is stored as its index relative to the cage base, not as a pointer.
  TTreeMapEntries::OwnerOf(this).Children.Append(
      &BlockRef, TTreeMapEntries::IndexIn(TEntryCage::BaseOf(this), child));
}

void TEntryChildren::Delete(uint32_t index) { TChildBlocks::Delete(Block(), index); }

bool TEntryChildren::Remove(const TDiskTreeMapEntry* child) {
  const int32_t i = IndexOf(child);
  // Returns false without change when the entry is not a child.
  if (i < 0) return false;
  Delete(static_cast<uint32_t>(i));
  return true;
}

int32_t TEntryChildren::IndexOf(const TDiskTreeMapEntry* child) const {
  return TChildBlocks::IndexOf(Block(), TTreeMapEntries::IndexIn(TEntryCage::BaseOf(this), child));
}

void TEntryChildren::Clear() {
  // BlockRef is reset even when there was no block.
  if (Block()) TTreeMapEntries::OwnerOf(this).Children.Clear(&BlockRef);
  BlockRef = 0;
}

void TEntryChildren::ShrinkToFit() {
  if (Block()) TTreeMapEntries::OwnerOf(this).Children.ShrinkToFit(&BlockRef);
}

// ---- TTreeMapEntries ----

TTreeMapEntries::TTreeMapEntries() {
  // The header at the cage base lets OwnerOf find this registry. Committing NamesUsed (1) reserves
  // offset 0, so a RawNameRef of 0 means no name.
  reinterpret_cast<THeader*>(Cage.Base())->Owner = this;
  Cage.Commit(TEntryCage::kNames, NamesUsed);
}

TTreeMapEntries::~TTreeMapEntries() { Clear(); }

TDiskTreeMapEntry* TTreeMapEntries::Add() {
  const auto index = static_cast<uint32_t>(Size);
  // Commits room up to this index before placing the entry with placement new.
  Cage.Commit(TEntryCage::kEntries, (static_cast<size_t>(index) + 1) * sizeof(TDiskTreeMapEntry));
  TDiskTreeMapEntry* entry = new (EntryIn(Cage.Base(), index)) TDiskTreeMapEntry();
  ++Size;
  return entry;
}

void TTreeMapEntries::SetName(TDiskTreeMapEntry* entry, std::string_view name) {
  // An empty name gets offset 0, which holds no name.
  if (name.empty()) {
    entry->RawNameRef = 0;
    return;
  }
  if (SharingNames) {
    ShareName(entry, name);
    return;
  }
  StoreName(entry, name);
}

void TTreeMapEntries::ShareName(TDiskTreeMapEntry* entry, std::string_view name) {
  // Names repeat across folders ("README", "index.html", "img"): a small table of names stored
  // lately lets repeats share one copy. Names are never changed in place, so sharing is safe.
  // Each slot keeps the upper half of the hash beside the offset, so that a different name in
  // the slot is told apart without reading the name area (a cache miss on every file).
  if (!RecentNames) RecentNames = std::make_unique<uint64_t[]>(kRecentNames);
  // The slot index comes from the hash bits from 7 upward, and the tag from the top 32 bits.
  const uint64_t hash = std::hash<std::string_view>{}(name);
  const uint64_t tag = hash & ~uint64_t{0xFFFFFFFF};
  uint64_t& slot = RecentNames[(hash >> 7) & (kRecentNames - 1)];
  const auto recent = static_cast<uint32_t>(slot);
  const char* names = Cage.Area(TEntryCage::kNames);
  // A hit needs a stored offset, a matching tag, the name and its terminator inside the used area,
  // equal bytes, and a zero right after them. That zero stops a longer stored name with the same
  // prefix from matching.
  if (recent != 0 && (slot & ~uint64_t{0xFFFFFFFF}) == tag && recent + name.size() < NamesUsed &&
      std::memcmp(names + recent, name.data(), name.size()) == 0 && names[recent + name.size()] == 0) {
    entry->RawNameRef = recent;
    return;
  }
  // On a miss, the new name is stored and replaces the older name in the slot.
  slot = tag | static_cast<uint32_t>(StoreName(entry, name));
}

size_t TTreeMapEntries::StoreName(TDiskTreeMapEntry* entry, std::string_view name) {
  const size_t at = NamesUsed;
  // The commit covers the terminator as well.
  Cage.Commit(TEntryCage::kNames, at + name.size() + 1);
  char* stored = Cage.Area(TEntryCage::kNames) + at;
  std::memcpy(stored, name.data(), name.size());
  stored[name.size()] = 0;
  NamesUsed = at + name.size() + 1;
  entry->RawNameRef = static_cast<uint32_t>(at);
  return at;
}

void TTreeMapEntries::Remove(TDiskTreeMapEntry* entry) {
  const auto index = static_cast<uint32_t>(entry->Index());
  // The view state is reset only when its block exists, so Remove never creates one.
  if ((index >> kViewBlockBits) < ViewBlocks.size() && ViewBlocks[index >> kViewBlockBits]) {
    TEntryViewState& view = ViewStateAt(index);
    delete view.BoxInfo;
    view = TEntryViewState();
  }
  if (entry->IsFileLike())
    entry->OtherSizeDelta = 0;  // the slot reads as a children list once the type is gone
  else
    entry->ChildrenEntries.Clear();
  entry->ParentNodeIdx = nullptr;
  entry->RawNameRef = 0;
  // The slot stays in place, marked kRemoved; Size is not lowered.
  entry->EntryType = kRemoved;
  if (!WideSizeDeltas.empty()) WideSizeDeltas.erase(entry);
}

void TTreeMapEntries::Clear() {
  // Deletes the BoxInfo of every slot in each allocated block, including slots never used.
  for (const auto& block : ViewBlocks)
    if (block)
      for (uint32_t i = 0; i < (1u << kViewBlockBits); ++i) delete block[i].BoxInfo;
  ViewBlocks.clear();
  WideSizeDeltas.clear();
  Cage.Release();
  Size = 0;
  // Restarting at 1 keeps offset 0 meaning no name.
  NamesUsed = 1;
  RecentNames.reset();
  SharingNames = false;
  Children.Reset();
  // Generation is raised on every Clear.
  ++Generation;
}

TEntryViewState& TTreeMapEntries::ViewStateAt(uint32_t index) {
  const uint32_t blockIndex = index >> kViewBlockBits;
  // Grows the block table on demand; each block holds 1 << kViewBlockBits states.
  if (blockIndex >= ViewBlocks.size()) ViewBlocks.resize(blockIndex + 1);
  std::unique_ptr<TEntryViewState[]>& block = ViewBlocks[blockIndex];
  if (!block) block = std::make_unique<TEntryViewState[]>(1u << kViewBlockBits);
  return block[index & ((1u << kViewBlockBits) - 1)];
}

size_t TTreeMapEntries::MemoryBytes() const {
  size_t views = 0;
  for (const auto& block : ViewBlocks)
    if (block) views += sizeof(TEntryViewState) << kViewBlockBits;
  // Counts entries, names, child blocks and allocated view blocks, but not the BoxInfo objects
  // they point to.
  return static_cast<size_t>(Size) * sizeof(TDiskTreeMapEntry) + NamesUsed + Children.BytesUsed() +
         views;
}

// ---- TDirectoryEntry ----

const char* TDirectoryEntry::FolderName() const {
  if (RawNameRef == TDirectoryEntries::kFilesName) return kFilesPseudoStorage;
  const auto& header = TDirectoryEntries::HeaderOf(this);
  // A shared name is an offset into the names area given to ShareNamesOf, with the kSharedName bit
  // cleared.
  if (RawNameRef & TDirectoryEntries::kSharedName)
    return header.SharedNames + (RawNameRef & ~TDirectoryEntries::kSharedName);
  // Otherwise the name lies in this record's own cage names area.
  return TEntryCage::BaseOf(this) + TEntryCage::kAreaOffset[TEntryCage::kNames] + RawNameRef;
}

int32_t TDirectoryEntry::Level() const {
  int32_t level = 0;
  for (const TDirectoryEntry* a = ParentIdx; a; a = a->ParentIdx) ++level;
  return level;
}

bool TDirectoryEntry::IsFilesPseudoEntry() const { return RawNameRef == TDirectoryEntries::kFilesName; }

std::string TDirectoryEntry::CalcPath(char separator) const {
  std::string path = FolderName();
  for (const TDirectoryEntry* a = ParentIdx; a; a = a->ParentIdx) {
    std::string prefix = a->FolderName();
    // For example, the root "/" followed by "usr" gives "/usr", and "home" followed by "x" gives
    // "home/x".
    if (prefix.empty() || prefix.back() != separator) prefix.push_back(separator);
    path.insert(0, prefix);
  }
  // A drive root such as "C:" reads "C:\".
  if (separator == '\\' && path.size() == 2) path.push_back('\\');
  return path;
}

// ---- TRecordChildren ----

void TRecordChildren::Add(TDirectoryEntry* child) {
  TDirectoryEntries::HeaderOf(this).Owner->Children->Append(
      &BlockRef, TDirectoryEntries::IndexIn(TEntryCage::BaseOf(this), child));
}

void TRecordChildren::Clear() {
  if (BlockRef) TDirectoryEntries::HeaderOf(this).Owner->Children->Clear(&BlockRef);
}

void TRecordChildren::ShrinkToFit() {
  if (BlockRef) TDirectoryEntries::HeaderOf(this).Owner->Children->ShrinkToFit(&BlockRef);
}

// ---- TDirectoryEntries ----

TDirectoryEntries::TDirectoryEntries()
    : Cage(std::make_unique<TEntryCage>()), Children(std::make_unique<TChildBlocks>(*Cage)) {
  // The header names this registry and starts with no shared names.
  Header() = THeader{this, nullptr};
  Cage->Commit(TEntryCage::kNames, NamesUsed);
}

TDirectoryEntries& TDirectoryEntries::operator=(TDirectoryEntries&& other) noexcept {
  if (this == &other) return *this;
  std::swap(Cage, other.Cage);
  std::swap(Children, other.Children);
  std::swap(Size, other.Size);
  std::swap(NamesUsed, other.NamesUsed);
  // Both sides raise Generation, because both now hold different records.
  ++Generation;
  ++other.Generation;
  // Each cage's header names its registry.
  if (Cage) Header().Owner = this;
  if (other.Cage) other.Header().Owner = &other;
  return *this;
}

TDirectoryEntry* TDirectoryEntries::Append(uint32_t nameRef) {
  const auto index = static_cast<uint32_t>(Size);
  Cage->Commit(TEntryCage::kEntries, (static_cast<size_t>(index) + 1) * sizeof(TDirectoryEntry));
  TDirectoryEntry* record = new (RecordIn(Cage->Base(), index)) TDirectoryEntry();
  record->RawNameRef = nameRef;
  ++Size;
  return record;
}

TDirectoryEntry* TDirectoryEntries::Add(std::string_view folderName) {
  // An empty name gets offset 0.
  if (folderName.empty()) return Append(0);
  const size_t at = NamesUsed;
  // Own names must stay below the shared-name mark.
  if (at + folderName.size() + 1 > kSharedName)
    throw std::length_error("the folder names are more than Tarnfox can hold");
  Cage->Commit(TEntryCage::kNames, at + folderName.size() + 1);
  char* stored = Cage->Area(TEntryCage::kNames) + at;
  std::memcpy(stored, folderName.data(), folderName.size());
  stored[folderName.size()] = 0;
  NamesUsed = at + folderName.size() + 1;
  return Append(static_cast<uint32_t>(at));
}

TDirectoryEntry* TDirectoryEntries::AddSharingName(const char* storedName) {
  const char* shared = Header().SharedNames;
  // Only a pointer at or after SharedNames is taken as shared, and only while its offset stays
  // below kSharedName - 1. Any other name is copied into this registry.
  if (shared && storedName >= shared) {
    const auto offset = static_cast<size_t>(storedName - shared);
    if (offset < kSharedName - 1) return Append(kSharedName | static_cast<uint32_t>(offset));
  }
  return Add(storedName);
}

TDirectoryEntry* TDirectoryEntries::AddFilesPseudoEntry(TDirectoryEntry* folder) {
  // kFilesName marks the pseudo-entry. It starts with the folder's own sizes and file counts as
  // both its own and its total.
  TDirectoryEntry* record = Append(kFilesName);
  record->ParentIdx = folder;
  record->TotalSize = record->RootSize = folder->RootSize;
  record->TotalFiles = record->RootFiles = folder->RootFiles;
  return record;
}

void TDirectoryEntries::ShareNamesOf(const char* namesArea) {
  Header().SharedNames = namesArea;
}

void TDirectoryEntries::Clear() {
  // Releases every record and name at once, with no per-record destructor.
  Cage->Release();
  Children->Reset();
  Size = 0;
  NamesUsed = 1;
  ++Generation;
}

// ---- TTreeModel ----

std::string TTreeModel::GetNodeFullPath(const TDiskTreeMapEntry* entry, IUserInterface& ui) {
  // A null entry gives an empty path without taking the lock.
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
  // The root is placed at index 0. The free-space entry goes at index 1, with the root as its
  // parent, and ResetTreeForScan reads it from there.
  TDiskTreeMapEntry* root = TreeMapEntries.Add();
  root->SetFolderType(EntryType_Root);
  // Both entries get a BoxInfo, which Remove and Clear later delete.
  root->BoxInfo() = new TBoxInfo();
  TDiskTreeMapEntry* freeSpace = TreeMapEntries.Add();
  freeSpace->ParentNodeIdx = root;
  freeSpace->BoxInfo() = new TBoxInfo();
  TreeMapEntries.SetName(freeSpace, "Free Space");
  freeSpace->SetFileType(EntryType_File);
}

void TTreeModel::ResetDirectories() {
  std::lock_guard lock(TreeLock);
  // Pending records are dropped together with the registry.
  PendingDirectoryEntries.clear();
  DirectoryEntries.Clear();
  FolderCount = 0;
}

void TTreeModel::RaiseModifiedCounts(TDirectoryEntry* record) {
  // Raises the count of this record and of every ancestor up to the top.
  for (TDirectoryEntry* r = record; r; r = r->ParentIdx) ++r->ModifiedCount;
}

}  // namespace tarnfox
