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

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/model/Arena.h"
#include "core/model/BoxInfo.h"
#include "core/model/CompactList.h"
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

class TTreeMapEntries;

// One node of the tree. A scan of / holds millions of these, so the layout is budgeted:
// no lock, no cached path, the name in a shared arena, and two fields that never coexist
// share storage (a file's date, a folder's own bytes). Keep the static_assert below true.
class TDiskTreeMapEntry {
 public:
  const char* Name = "";  // lives in the registry's name arena; set with TTreeMapEntries::SetName
  int64_t SizeTotal = 0;  // bytes of all files at or below this entry
 private:
  union {
    int64_t Root;  // folders: SizeRoot
    double Date;   // files: DateM
  } Shared{0};

 public:
  TDiskTreeMapEntry* ParentNodeIdx = nullptr;
  TBoxInfo* BoxInfo = nullptr;  // owned; present while the entry is drawn
  TCompactList<TDiskTreeMapEntry> ChildrenEntries;  // not owned
  // Rectangle in the parent's area space, set by the treemap layout.
  float BigX = 0, BigY = 0, BigW = 0, BigH = 0;
  int16_t Level = 0;  // depth below the root; Linux paths cannot nest 32767 deep
  // Files: the size not shown (apparent or disk usage) minus SizeTotal; kWideSizeDelta when
  // the difference lies in TTreeMapEntries::WideSizeDeltas. Read it through SizeMode.h.
  int32_t OtherSizeDelta = 0;
  TEntryType EntryType = EntryType_Unknown;
  bool SearchResult : 1 = false;
  bool Modified : 1 = false;  // children changed since the layout last sorted them
  // The treemap placed this entry but not yet its children: their rectangles (and all below)
  // are placed when the entry is first drawn or looked at.
  bool LayoutPending : 1 = false;
  // A further name of a file whose inode was counted at an earlier path of the scan order.
  bool HardLinkRepeat : 1 = false;

  TDiskTreeMapEntry() = default;
  ~TDiskTreeMapEntry() { delete BoxInfo; }
  TDiskTreeMapEntry(const TDiskTreeMapEntry&) = delete;
  TDiskTreeMapEntry& operator=(const TDiskTreeMapEntry&) = delete;

  bool IsFileLike() const { return EntryType == EntryType_File || EntryType == EntryType_FreeSpace; }

  // Bytes of the files directly inside a folder; a file's own size.
  int64_t SizeRoot() const { return IsFileLike() ? SizeTotal : Shared.Root; }
  void SetSizeRoot(int64_t value) {
    if (!IsFileLike()) Shared.Root = value;
  }
  void AddSizeRoot(int64_t diff) {
    if (!IsFileLike()) Shared.Root += diff;
  }
  // Last-write time of a file (local day count); 0 for folders and the root.
  TDateTime DateM() const { return IsFileLike() ? Shared.Date : 0.0; }
  void SetDateM(TDateTime value) {
    if (IsFileLike()) Shared.Date = value;
  }
  // Makes the entry a file (or free-space entry): its own bytes become its size.
  void SetFileType(TEntryType type) {
    EntryType = type;
    Shared.Date = 0;
  }
  // Makes the entry a folder kind (root, folder, unknown) with own bytes `sizeRoot`.
  void SetFolderType(TEntryType type, int64_t sizeRoot = 0) {
    EntryType = type;
    Shared.Root = sizeRoot;
  }

  // The rectangle as fractions of the parent's width and height.
  float PercX() const { return Fraction(BigX, ParentNodeIdx ? ParentNodeIdx->BigW : 0); }
  float PercY() const { return Fraction(BigY, ParentNodeIdx ? ParentNodeIdx->BigH : 0); }
  float PercW() const { return Fraction(BigW, ParentNodeIdx ? ParentNodeIdx->BigW : 0); }
  float PercH() const { return Fraction(BigH, ParentNodeIdx ? ParentNodeIdx->BigH : 0); }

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
  friend class TTreeMapEntries;
  static float Fraction(float part, float whole) { return whole != 0 ? part / whole : 0.0f; }
  void QuickSortDiskTreeMapChildren();
};

static_assert(sizeof(TDiskTreeMapEntry) <= 80, "tree entries are budgeted at 80 bytes");

// The owning registry of entries: item 0 is the root, item 1 the free-space entry.
// Removed entries leave an empty slot (nullptr) so that positions stay stable.
class TTreeMapEntries {
 public:
  int32_t Count() const { return Pool.Count(); }
  // nullptr for a slot whose entry was removed.
  TDiskTreeMapEntry* operator[](int32_t index) const {
    TDiskTreeMapEntry* e = Pool[index];
    return e->EntryType == kRemoved ? nullptr : e;
  }
  TDiskTreeMapEntry* Add() { return Pool.Add(); }
  void SetName(TDiskTreeMapEntry* entry, std::string_view name) { entry->Name = Names.Store(name); }
  // Frees the entry (its box and children list); the slot stays, empty.
  void Remove(TDiskTreeMapEntry* entry);
  void Clear() {
    Pool.Clear();
    Names.Clear();
    WideSizeDeltas.clear();
    ++Generation;
  }
  // Changes whenever Clear frees the entries: a holder of entry pointers compares it with the
  // value it saw when it took them.
  uint64_t ClearCount() const { return Generation; }

  // The few files whose two sizes differ by more than an int32_t holds (sparse files of 2 GiB
  // and more), keyed by entry; see SizeMode.h.
  std::unordered_map<const TDiskTreeMapEntry*, int64_t> WideSizeDeltas;

 private:
  static constexpr TEntryType kRemoved = static_cast<TEntryType>(0xFF);
  uint64_t Generation = 0;
  TSegmentedPool<TDiskTreeMapEntry> Pool;
  TNameArena Names;
};

// One folder of the scan, for the statistics views. A "[files]" pseudo-entry stands for the
// files directly inside its parent folder.
class TDirectoryEntry {
 public:
  const char* FolderName = "";
  int64_t TotalSize = 0;
  int64_t RootSize = 0;
  TDateTime DateM = 0;
  TDateTime DateC = 0;
  TDirectoryEntry* ParentIdx = nullptr;
  void* TreeNodeX = nullptr;                      // the folder's node in the tree size view
  TCompactList<TDirectoryEntry> ChildrenEntries;  // direct subfolders in creation order
  int32_t TotalDirs = 0;
  int32_t RootDirs = 0;
  int32_t Level = 0;
  int32_t Idx = 0;  // 1-based position in the registry
  int32_t TotalFiles = 0;
  int32_t RootFiles = 0;
  int32_t ModifiedCount = 0;
  int32_t ModifiedPositionX = 0;
  int32_t ModifiedPositionY = 0;

  bool IsFilesPseudoEntry() const;
  // Full path: ancestors' names joined by the separator; a files pseudo-entry reads as its
  // folder's path followed by the separator and "[files]".
  std::string CalcPath(char separator = '/') const;
};

static_assert(sizeof(TDirectoryEntry) <= 104, "folder records are budgeted at 104 bytes");

inline constexpr std::string_view kFilesPseudoName = "[files]";

class TDirectoryEntries {
 public:
  int32_t Count() const { return Pool.Count(); }
  TDirectoryEntry* operator[](int32_t index) const { return Pool[index]; }
  // Appends a record; its Idx is the new count.
  TDirectoryEntry* Add(std::string_view folderName);
  // Appends the "[files]" pseudo-entry of a finished folder.
  TDirectoryEntry* AddFilesPseudoEntry(TDirectoryEntry* folder, int32_t level);
  void Clear() {
    Pool.Clear();
    Names.Clear();
  }

 private:
  TSegmentedPool<TDirectoryEntry> Pool;
  TNameArena Names;
};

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
  TTreeMapEntries TreeMapEntries;
  TDirectoryEntries DirectoryEntries;
  // Records not yet shown by the tree size view, oldest first.
  std::deque<TDirectoryEntry*> PendingDirectoryEntries;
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
  void AppendPending(TDirectoryEntry* record) { PendingDirectoryEntries.push_back(record); }
  // Raises ModifiedCount of the record and each ancestor by one. REQUIRES: TreeLock.
  void RaiseModifiedCounts(TDirectoryEntry* record);
};

}  // namespace tarnfox
