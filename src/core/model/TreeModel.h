// The in-memory tree of one scan or snapshot: entries for the root, folders, files and the
// free-space pseudo-file, plus a parallel registry of folder statistics records. The
// registries own everything; views keep plain pointers and never free entries.
//
// Locking: TTreeModel::TreeLock (re-entrant) guards everything here: both registries, every
// entry's and record's fields and lists, the pending queue, FolderCount and PathSeparator.
// Entry and record operations take no lock themselves; their callers hold TreeLock. The one
// writer while a job runs is the job's worker (through TTreeModelSink, one file per hold of the
// lock); the GUI thread reads and lays out under the lock between two files. With no job
// running the GUI thread owns the tree (and still takes the lock, which costs nothing then).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/model/EntryCage.h"
#include "core/model/BoxInfo.h"
#include "core/model/ChildBlocks.h"
#include "core/support/DateTime.h"

namespace tarnfox {

class IUserInterface;

enum TEntryType : uint8_t {
  EntryType_Unknown = 0,
  EntryType_Root = 1,       // the root
  EntryType_Directory = 2,
  EntryType_File = 3,       // a file, and the free-space entry once filled
  EntryType_FreeSpace = 4,  // the free-space entry while it is being created
};

class TDiskTreeMapEntry;
class TTreeMapEntries;

// Where a tree's entries lie in its cage (EntryCage.h).
struct TEntryPlace {
  static TDiskTreeMapEntry* At(char* cageBase, uint32_t index);
  static uint32_t IndexOf(const char* cageBase, const TDiskTreeMapEntry* entry);
};

// A reference from one entry to another inside the same tree.
using TEntryLink = TCageLink<TDiskTreeMapEntry, TEntryPlace>;

// The children of a folder entry: a block of entry indices in the tree's children area. Reads
// like a list of entry pointers; a file's list is always empty. Lives inside its entry only.
class TEntryChildren {
 public:
  using iterator = TCageIndexIterator<TDiskTreeMapEntry, TEntryPlace>;

  TEntryChildren(const TEntryChildren&) = delete;
  TEntryChildren& operator=(const TEntryChildren&) = delete;

  uint32_t Count() const;
  bool Empty() const { return Count() == 0; }
  TDiskTreeMapEntry* operator[](uint32_t i) const;
  iterator begin() const;
  iterator end() const;

  void Add(TDiskTreeMapEntry* child);
  void Delete(uint32_t index);
  // Removes the first occurrence; false when absent.
  bool Remove(const TDiskTreeMapEntry* child);
  int32_t IndexOf(const TDiskTreeMapEntry* child) const;
  void Clear();
  // Moves a finished list into a block of its exact size.
  void ShrinkToFit();
  void Reserve(uint32_t capacity);

  // The indices themselves, for sorting in place. Null when the list is empty.
  uint32_t* Indices() const;

 private:
  friend class TDiskTreeMapEntry;
  TEntryChildren() = default;
  const TDiskTreeMapEntry* Owner() const;
  uint32_t* Block() const;

  uint32_t BlockRef;  // in 4-byte units from the children area; 0: no block
};

// Where the treemap keeps an entry's rectangle and drawn box. Views create it on first use, so
// that a tree no view draws carries none of it.
struct TEntryViewState {
  // Rectangle in the parent's area space, set by the treemap layout.
  float BigX = 0, BigY = 0, BigW = 0, BigH = 0;
  TBoxInfo* BoxInfo = nullptr;  // owned; present while the entry is drawn
};

// One node of the tree. A scan of / holds millions of these, so the layout is budgeted at 32
// bytes: no lock, no cached path, no pointers (links are indices into the tree's cage, the name
// an offset into its name area), the view state kept aside, and fields that never coexist share
// storage (a file's date and a folder's own bytes; a folder's children and a file's second size).
// Every data member is public so that the class keeps a standard layout (TEntryChildren finds its
// entry by offset); use the accessors, not the raw members marked so. Keep the static_assert
// below true.
class TDiskTreeMapEntry {
 public:
  int64_t SizeTotal = 0;  // bytes of all files at or below this entry
  union {
    int64_t Root;  // folders: SizeRoot
    double Date;   // files: DateM
  } RawShared{0};  // raw: use SizeRoot() and DateM()
  TEntryLink ParentNodeIdx;
  uint32_t RawNameRef = 0;  // raw: use Name(); an offset into the tree's name area
  union {
    TEntryChildren ChildrenEntries;  // folders; not owned
    // Files: the size not shown (apparent or disk usage) minus SizeTotal; kWideSizeDelta when
    // the difference lies in TTreeMapEntries::WideSizeDeltas. Read it through SizeMode.h.
    int32_t OtherSizeDelta;
  };
  int16_t Level = 0;  // depth below the root; Linux paths cannot nest 32767 deep
  TEntryType EntryType = EntryType_Unknown;
  bool SearchResult : 1 = false;
  bool Modified : 1 = false;  // children changed since the layout last sorted them
  // The treemap placed this entry but not yet its children: their rectangles (and all below)
  // are placed when the entry is first drawn or looked at.
  bool LayoutPending : 1 = false;
  // A further name of a file whose inode was counted at an earlier path of the scan order.
  bool HardLinkRepeat : 1 = false;

  TDiskTreeMapEntry() : OtherSizeDelta(0) {}
  ~TDiskTreeMapEntry() {}
  TDiskTreeMapEntry(const TDiskTreeMapEntry&) = delete;
  TDiskTreeMapEntry& operator=(const TDiskTreeMapEntry&) = delete;

  bool IsFileLike() const { return EntryType == EntryType_File || EntryType == EntryType_FreeSpace; }

  // Lives in the tree's name area; set with TTreeMapEntries::SetName.
  const char* Name() const;

  // Bytes of the files directly inside a folder; a file's own size.
  int64_t SizeRoot() const { return IsFileLike() ? SizeTotal : RawShared.Root; }
  void SetSizeRoot(int64_t value) {
    if (!IsFileLike()) RawShared.Root = value;
  }
  void AddSizeRoot(int64_t diff) {
    if (!IsFileLike()) RawShared.Root += diff;
  }
  // Last-write time of a file (local day count); 0 for folders and the root.
  TDateTime DateM() const { return IsFileLike() ? RawShared.Date : 0.0; }
  void SetDateM(TDateTime value) {
    if (IsFileLike()) RawShared.Date = value;
  }
  // Makes the entry a file (or free-space entry): its own bytes become its size. A folder's
  // children list is dropped.
  void SetFileType(TEntryType type) {
    if (!IsFileLike()) ChildrenEntries.Clear();
    EntryType = type;
    RawShared.Date = 0;
    OtherSizeDelta = 0;
  }
  // Makes the entry a folder kind (root, folder, unknown) with own bytes `sizeRoot`.
  void SetFolderType(TEntryType type, int64_t sizeRoot = 0) {
    if (IsFileLike()) OtherSizeDelta = 0;
    EntryType = type;
    RawShared.Root = sizeRoot;
  }

  // Position in the tree's registry.
  int32_t Index() const;
  // The registry that holds the entry.
  TTreeMapEntries& Registry() const;

  // The view state, created on first use (see TEntryViewState).
  TEntryViewState& ViewState() const;
  TBoxInfo*& BoxInfo() const { return ViewState().BoxInfo; }
  float& BigX() const { return ViewState().BigX; }
  float& BigY() const { return ViewState().BigY; }
  float& BigW() const { return ViewState().BigW; }
  float& BigH() const { return ViewState().BigH; }

  // The rectangle as fractions of the parent's width and height.
  static float Fraction(float part, float whole) { return whole != 0 ? part / whole : 0.0f; }
  float PercX() const { return Fraction(BigX(), ParentNodeIdx ? ParentNodeIdx->BigW() : 0); }
  float PercY() const { return Fraction(BigY(), ParentNodeIdx ? ParentNodeIdx->BigH() : 0); }
  float PercW() const { return Fraction(BigW(), ParentNodeIdx ? ParentNodeIdx->BigW() : 0); }
  float PercH() const { return Fraction(BigH(), ParentNodeIdx ? ParentNodeIdx->BigH() : 0); }

  static bool IsValidNodeIdx(const TDiskTreeMapEntry* e) { return e != nullptr; }
  static bool IsInvalidNodeIdx(const TDiskTreeMapEntry* e) { return e == nullptr; }

  // Full path: the parent's path joined with Name by one separator; the root gives Name
  // alone. No lock: see TTreeModel::GetNodeFullPath.
  std::string GetNodeFullPath(char separator = '/') const;

  // Sum of SizeTotal over the children at positions fromIdx..toIdx; 0 when toIdx < fromIdx.
  int64_t GetChildrenBytesSize(int32_t fromIdx, int32_t toIdx) const;
  // First position of childFrom..childTo whose running byte sum reaches half of the run
  // (the next one when that is childFrom). An empty run shows a message and gives -1.
  int32_t FindMiddleChildrenIdxBasedOnSize(int32_t childFrom, int32_t childTo,
                                           IUserInterface& ui) const;
  // Sorts the children (largest first, equal sizes by name descending, case ignored) when
  // Modified is set.
  void SortDiskTreeMapChildren();
  // Adds `diff` to SizeTotal of every ancestor and to SizeRoot of the parent, marking each
  // ancestor modified and re-sorting its children. The entry itself is not changed.
  void IncreaseSizeOfParents(int64_t diff);

  // Geometry on the canvas (pixels) and in area space.
  float CalcNodeAbsoluteX_in_px() const;
  float CalcNodeAbsoluteY_in_px() const;
  float CalcNodeAbsoluteX_in_px_even_if_invisible() const;
  float CalcNodeAbsoluteY_in_px_even_if_invisible() const;
  float CalcNodeAbsoluteX_in_pp() const;
  float CalcNodeAbsoluteY_in_pp() const;
  // Hit tests in canvas pixels against the drawn box (AbsRect's corner, PixelsW x PixelsH),
  // edges included; never true for an entry that is not drawn (no BoxInfo).
  bool IsPointInRectangle(float x, float y) const;
  // The deepest drawn entry whose box holds the point, this one included; null outside.
  TDiskTreeMapEntry* GetInnermostRectangleAt(float x, float y);
  bool IsNodeVisible(float viewLeft, float viewTop, float viewRight, float viewBottom) const;

  // Removes the entry and every descendant from the registry, which frees them. The caller
  // first takes the entry out of its parent's children.
  void FreeSubtree(TTreeMapEntries& registry);

 private:
  void QuickSortDiskTreeMapChildren();
};

static_assert(sizeof(TDiskTreeMapEntry) == 32, "tree entries are budgeted at 32 bytes");
static_assert(std::is_standard_layout_v<TDiskTreeMapEntry>);
inline constexpr size_t kEntryChildrenOffset = 24;
static_assert(offsetof(TDiskTreeMapEntry, ChildrenEntries) == kEntryChildrenOffset);

// The owning registry of entries: item 0 is the root, item 1 the free-space entry. Entries sit
// in creation order in the registry's cage (EntryCage.h), so an entry's index is its position.
// Removed entries leave an empty slot (nullptr) so that positions stay stable.
class TTreeMapEntries {
 public:
  TTreeMapEntries();
  ~TTreeMapEntries();
  TTreeMapEntries(const TTreeMapEntries&) = delete;
  TTreeMapEntries& operator=(const TTreeMapEntries&) = delete;

  int32_t Count() const { return Size; }
  // nullptr for a slot whose entry was removed.
  TDiskTreeMapEntry* operator[](int32_t index) const {
    TDiskTreeMapEntry* e = At(index);
    return e->EntryType == kRemoved ? nullptr : e;
  }
  TDiskTreeMapEntry* Add();
  void SetName(TDiskTreeMapEntry* entry, std::string_view name);
  // Frees the entry (its box and children list); the slot stays, empty.
  void Remove(TDiskTreeMapEntry* entry);
  void Clear();
  // Changes whenever Clear frees the entries: a holder of entry pointers compares it with the
  // value it saw when it took them.
  uint64_t ClearCount() const { return Generation; }
  // Where the names are stored; the place stays while the registry lives.
  const char* NamesArea() const { return Cage.Area(TEntryCage::kNames); }

  // Lets names that repeat share one stored copy (a few megabytes on a tree of a million
  // files), at the cost of a lookup per name. Scans and snapshot loads turn it on. Off again
  // after Clear.
  void ShareRepeatedNames(bool share) { SharingNames = share; }

  // Bytes the tree holds (entries, children lists, names, view state), for diagnostics.
  size_t MemoryBytes() const;

  // The few files whose two sizes differ by more than an int32_t holds (sparse files of 2 GiB
  // and more), keyed by entry; see SizeMode.h.
  std::unordered_map<const TDiskTreeMapEntry*, int64_t> WideSizeDeltas;

 private:
  friend class TDiskTreeMapEntry;
  friend struct TEntryPlace;
  friend class TEntryChildren;
  static constexpr TEntryType kRemoved = static_cast<TEntryType>(0xFF);
  static constexpr uint32_t kViewBlockBits = 12;

  // The cage's header: how an entry finds its registry.
  struct THeader {
    TTreeMapEntries* Owner;
  };
  static TDiskTreeMapEntry* EntryIn(char* cageBase, uint32_t index) {
    return reinterpret_cast<TDiskTreeMapEntry*>(cageBase + TEntryCage::kAreaOffset[TEntryCage::kEntries]) + index;
  }
  static uint32_t IndexIn(const char* cageBase, const TDiskTreeMapEntry* entry) {
    return static_cast<uint32_t>(
        entry - reinterpret_cast<const TDiskTreeMapEntry*>(cageBase + TEntryCage::kAreaOffset[TEntryCage::kEntries]));
  }
  static TTreeMapEntries& OwnerOf(const void* inCage) {
    return *reinterpret_cast<THeader*>(TEntryCage::BaseOf(inCage))->Owner;
  }
  TDiskTreeMapEntry* At(int32_t index) const { return EntryIn(Cage.Base(), static_cast<uint32_t>(index)); }
  TEntryViewState& ViewStateAt(uint32_t index);

  void ShareName(TDiskTreeMapEntry* entry, std::string_view name);
  // Appends the name to the name area; returns its offset.
  size_t StoreName(TDiskTreeMapEntry* entry, std::string_view name);

  TEntryCage Cage;
  TChildBlocks Children{Cage};
  int32_t Size = 0;
  uint64_t Generation = 0;
  size_t NamesUsed = 1;            // byte 0 is the empty name
  static constexpr size_t kRecentNames = size_t{1} << 16;
  bool SharingNames = false;
  std::unique_ptr<uint64_t[]> RecentNames;  // hash tag and name offset; offset 0: none
  std::vector<std::unique_ptr<TEntryViewState[]>> ViewBlocks;
};

// ---- inline definitions that need both classes ----

inline TDiskTreeMapEntry* TEntryPlace::At(char* cageBase, uint32_t index) {
  return TTreeMapEntries::EntryIn(cageBase, index);
}

inline uint32_t TEntryPlace::IndexOf(const char* cageBase, const TDiskTreeMapEntry* entry) {
  return TTreeMapEntries::IndexIn(cageBase, entry);
}

inline const TDiskTreeMapEntry* TEntryChildren::Owner() const {
  return reinterpret_cast<const TDiskTreeMapEntry*>(reinterpret_cast<const char*>(this) - kEntryChildrenOffset);
}

inline uint32_t* TEntryChildren::Block() const {
  return Owner()->IsFileLike() ? nullptr : TChildBlocks::BlockOf(this, BlockRef);
}

inline uint32_t TEntryChildren::Count() const { return TChildBlocks::CountOf(Block()); }

inline uint32_t* TEntryChildren::Indices() const { return TChildBlocks::IndicesOf(Block()); }

inline TDiskTreeMapEntry* TEntryChildren::operator[](uint32_t i) const {
  return TTreeMapEntries::EntryIn(TEntryCage::BaseOf(this), Indices()[i]);
}

inline TEntryChildren::iterator TEntryChildren::begin() const {
  return iterator(TEntryCage::BaseOf(this), Indices());
}

inline TEntryChildren::iterator TEntryChildren::end() const {
  return iterator(TEntryCage::BaseOf(this), TChildBlocks::EndOf(Block()));
}


inline const char* TDiskTreeMapEntry::Name() const {
  return TEntryCage::BaseOf(this) + TEntryCage::kAreaOffset[TEntryCage::kNames] + RawNameRef;
}

inline int32_t TDiskTreeMapEntry::Index() const {
  return static_cast<int32_t>(TTreeMapEntries::IndexIn(TEntryCage::BaseOf(this), this));
}

inline TTreeMapEntries& TDiskTreeMapEntry::Registry() const { return TTreeMapEntries::OwnerOf(this); }

inline TEntryViewState& TDiskTreeMapEntry::ViewState() const {
  return Registry().ViewStateAt(static_cast<uint32_t>(Index()));
}

class TDirectoryEntry;
class TDirectoryEntries;

// Where a registry's folder records lie in its cage.
struct TRecordPlace {
  static TDirectoryEntry* At(char* cageBase, uint32_t index);
  static uint32_t IndexOf(const char* cageBase, const TDirectoryEntry* record);
};

// A reference from one folder record to another of the same registry.
using TRecordLink = TCageLink<TDirectoryEntry, TRecordPlace>;

// The subfolder records of a folder record: a block of record indices in the registry's
// children area (ChildBlocks.h). Reads like a list of record pointers.
class TRecordChildren {
 public:
  using iterator = TCageIndexIterator<TDirectoryEntry, TRecordPlace>;

  TRecordChildren() = default;
  TRecordChildren(const TRecordChildren&) = delete;
  TRecordChildren& operator=(const TRecordChildren&) = delete;

  uint32_t Count() const { return TChildBlocks::CountOf(Block()); }
  bool Empty() const { return Count() == 0; }
  TDirectoryEntry* operator[](uint32_t i) const;
  iterator begin() const;
  iterator end() const;

  void Add(TDirectoryEntry* child);
  void Clear();
  // Moves a finished list into a block of its exact size.
  void ShrinkToFit();
  // The indices themselves, for sorting in place (TDirectoryEntries::RecordOf reads one).
  // Null when the list is empty.
  uint32_t* Indices() const { return TChildBlocks::IndicesOf(Block()); }

 private:
  uint32_t* Block() const { return TChildBlocks::BlockOf(this, BlockRef); }
  uint32_t BlockRef = 0;
};

// One folder of the scan, for the statistics views. A "[files]" pseudo-entry stands for the
// files directly inside its parent folder. Records live in their registry's cage, like entries
// in theirs, and refer to each other and to their names by 32-bit numbers: a scan keeps two
// records per folder.
class TDirectoryEntry {
 public:
  int64_t TotalSize = 0;
  int64_t RootSize = 0;
  // Scans and loads leave a folder's dates at zero; no storage is spent on them.
  static constexpr TDateTime DateM = 0;
  static constexpr TDateTime DateC = 0;
  TRecordLink ParentIdx;
  TRecordChildren ChildrenEntries;  // direct subfolders in creation order
  int32_t TotalDirs = 0;
  int32_t RootDirs = 0;
  int32_t TotalFiles = 0;
  int32_t RootFiles = 0;
  int32_t ModifiedCount = 0;  // views keep the values they last saw themselves
  uint32_t RawNameRef = 0;    // raw: use FolderName()

  TDirectoryEntry() = default;
  TDirectoryEntry(const TDirectoryEntry&) = delete;
  TDirectoryEntry& operator=(const TDirectoryEntry&) = delete;

  const char* FolderName() const;
  // 1-based position in the registry.
  int32_t Idx() const;
  // Depth below the top record (0); a "[files]" pseudo-entry is one deeper than its folder.
  int32_t Level() const;
  bool IsFilesPseudoEntry() const;
  // Full path: ancestors' names joined by the separator; a files pseudo-entry reads as its
  // folder's path followed by the separator and "[files]".
  std::string CalcPath(char separator = '/') const;
};

static_assert(sizeof(TDirectoryEntry) == 48, "folder records are budgeted at 48 bytes");

inline constexpr std::string_view kFilesPseudoName = "[files]";

// The owning registry of folder records, in creation order in a cage of its own. Names are
// stored in it too, unless they are shared with the entries' cage (scans and loads). Moving
// hands the cage over: records keep their addresses.
class TDirectoryEntries {
 public:
  TDirectoryEntries();
  TDirectoryEntries(TDirectoryEntries&& other) : TDirectoryEntries() { *this = std::move(other); }
  TDirectoryEntries& operator=(TDirectoryEntries&& other) noexcept;

  int32_t Count() const { return Size; }
  TDirectoryEntry* operator[](int32_t index) const {
    return RecordIn(Cage->Base(), static_cast<uint32_t>(index));
  }
  // Appends a record; its Idx is the new count.
  TDirectoryEntry* Add(std::string_view folderName);
  // The same with a name kept in the area given to ShareNamesOf, where it must stay while the
  // record lives; other names are copied.
  TDirectoryEntry* AddSharingName(const char* storedName);
  // Appends the "[files]" pseudo-entry of a finished folder.
  TDirectoryEntry* AddFilesPseudoEntry(TDirectoryEntry* folder);
  // Lets AddSharingName refer to names in `namesArea` (up to 2 GiB from its start).
  void ShareNamesOf(const char* namesArea);
  void Clear();
  // Changes whenever Clear frees the records.
  uint64_t ClearCount() const { return Generation; }

  // The record at `index` of the registry whose cage holds `inCage`.
  static TDirectoryEntry* RecordOf(const void* inCage, uint32_t index) {
    return RecordIn(TEntryCage::BaseOf(inCage), index);
  }

 private:
  friend class TDirectoryEntry;
  friend struct TRecordPlace;
  friend class TRecordChildren;

  struct THeader {
    TDirectoryEntries* Owner;
    const char* SharedNames;
  };
  static constexpr uint32_t kSharedName = 0x80000000u;
  static constexpr uint32_t kFilesName = 0xFFFFFFFFu;

  static TDirectoryEntry* RecordIn(char* cageBase, uint32_t index) {
    return reinterpret_cast<TDirectoryEntry*>(cageBase + TEntryCage::kAreaOffset[TEntryCage::kEntries]) + index;
  }
  static uint32_t IndexIn(const char* cageBase, const TDirectoryEntry* record) {
    return static_cast<uint32_t>(
        record - reinterpret_cast<const TDirectoryEntry*>(cageBase + TEntryCage::kAreaOffset[TEntryCage::kEntries]));
  }
  static const THeader& HeaderOf(const void* inCage) {
    return *reinterpret_cast<const THeader*>(TEntryCage::BaseOf(inCage));
  }
  TDirectoryEntry* Append(uint32_t nameRef);
  THeader& Header() const { return *reinterpret_cast<THeader*>(Cage->Base()); }

  std::unique_ptr<TEntryCage> Cage;
  std::unique_ptr<TChildBlocks> Children;  // in *Cage
  int32_t Size = 0;
  size_t NamesUsed = 1;  // byte 0 is the empty name
  uint64_t Generation = 0;
};

inline TDirectoryEntry* TRecordPlace::At(char* cageBase, uint32_t index) {
  return TDirectoryEntries::RecordIn(cageBase, index);
}

inline uint32_t TRecordPlace::IndexOf(const char* cageBase, const TDirectoryEntry* record) {
  return TDirectoryEntries::IndexIn(cageBase, record);
}

inline TDirectoryEntry* TRecordChildren::operator[](uint32_t i) const {
  return TDirectoryEntries::RecordIn(TEntryCage::BaseOf(this), Indices()[i]);
}

inline TRecordChildren::iterator TRecordChildren::begin() const {
  return iterator(TEntryCage::BaseOf(this), Indices());
}

inline TRecordChildren::iterator TRecordChildren::end() const {
  return iterator(TEntryCage::BaseOf(this), TChildBlocks::EndOf(Block()));
}

inline int32_t TDirectoryEntry::Idx() const {
  return static_cast<int32_t>(TDirectoryEntries::IndexIn(TEntryCage::BaseOf(this), this)) + 1;
}

struct TDirectoryStats {
  int32_t DirectoriesCount = 0;
  int32_t FilesCount = 0;
  int64_t Size = 0;
  void Clear() { *this = TDirectoryStats(); }
};

struct TFileEntry {
  std::string FileName;
  TDirectoryEntry* OwnerFolder = nullptr;
  int64_t Size = 0;
  TDateTime DateM = 0;
};

// Which of a file's two sizes the entries and records hold, and whether further names of an
// inode add to their folders. SizeMode.h switches a tree from one to another.
struct TSizeMode {
  bool DiskUsage = false;  // allocated bytes instead of apparent sizes
  bool CountHardLinksOnce = true;
  bool operator==(const TSizeMode&) const = default;
};

// The registries of the current tree and the lock that guards them (see the top of this file).
class TTreeModel {
 public:
  TTreeModel() { DirectoryEntries.ShareNamesOf(TreeMapEntries.NamesArea()); }
  TTreeMapEntries TreeMapEntries;
  TDirectoryEntries DirectoryEntries;
  // Records not yet shown by the tree size view, oldest first. Filled only while
  // QueueRecordsForViews is set: a run without a window has no view to take them.
  std::deque<TDirectoryEntry*> PendingDirectoryEntries;
  bool QueueRecordsForViews = true;
  std::recursive_mutex TreeLock;
  // Folders recorded so far (pseudo-entries not counted), for progress displays.
  int32_t FolderCount = 0;
  // The separator of the tree's paths: '/' for scans here, '\' for snapshots taken on Windows.
  char PathSeparator = '/';
  // What the sizes of the entries and records mean; set directly only while the tree is empty,
  // else through ApplySizeMode.
  TSizeMode SizeMode;
  // False when some file's disk usage was not recorded (a snapshot taken before it was): that
  // file's disk usage is then its apparent size.
  bool DiskUsageKnown = true;

  // Full path of an entry under TreeLock; an entry path that ends with the separator shows
  // a message (and is still returned). Empty for nullptr.
  std::string GetNodeFullPath(const TDiskTreeMapEntry* entry, IUserInterface& ui);

  // Empties the entry registry and creates the root (item 0) and the free-space entry
  // (item 1, not yet a child of the root). Takes TreeLock.
  void ResetEntries();
  // Empties the folder records and the pending queue. Takes TreeLock.
  void ResetDirectories();

  TDiskTreeMapEntry* Root() const {
    return TreeMapEntries.Count() > 0 ? TreeMapEntries[0] : nullptr;
  }

  // REQUIRES: TreeLock.
  void AppendPending(TDirectoryEntry* record) {
    if (QueueRecordsForViews) PendingDirectoryEntries.push_back(record);
  }
  // Raises ModifiedCount of the record and each ancestor by one. REQUIRES: TreeLock.
  void RaiseModifiedCounts(TDirectoryEntry* record);
};

}  // namespace tarnfox
