// The file list scanner: a flat list of the files under one or more folders, filtered by
// file-name masks to include and to exclude, by folders to leave out, by a size range and by a
// date range. It lists the left folder of the folder comparison and the folders of the
// duplicate finder; it knows nothing of the shared tree.
//
// Results come folder by folder, a folder's own files before its subfolders' files, each folder
// in the order the file system lists it. Links to folders and mount points are never entered;
// a link to a file is listed as a file with its own size and time, as the scanner of the tree
// lists it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ScanControl.h"
#include "core/platform/Platform.h"
#include "core/support/DateTime.h"
#include "core/support/Lists.h"
#include "core/support/Wildcard.h"

namespace tarnfox {

// One file kept by the scanner.
class TFileType {
 public:
  std::string FileName;  // as the file system reports it
  std::string Path;      // the containing folder, with a trailing "/"
  int64_t Size = 0;
  TDateTime DateM = 0;  // last-write time, local (UTC when the scan asks for UTC dates)
  // What the listing saw of the item itself (a link is not followed), for the duplicate finder.
  TFileIdentity Identity;
  TFileTime LastWriteTime;  // the same time as the file system gave it, to the nanosecond
  bool IsLink = false;      // a link to a file: the size and times are the link's own
  void* CheckSumK = nullptr;  // the duplicate finder's; never set here
  int32_t PointerX = 0;       // the duplicate finder's; never set here

  std::string FullFileName() const { return Path + FileName; }
};

struct TRootStatistics {
  int32_t FilesCount = 0;        // files kept
  int32_t DirectoriesCount = 0;  // every subfolder met, entered or not
  int64_t Size = 0;              // bytes of the files kept
};

// Splits at ";"; trailing empty items are dropped, and a single empty item gives no item.
std::vector<std::string> ParseInclusionExclusion(std::string_view text);

// One run: set the fields (or SetInclusions), Scan, take tempFilesAr.
//
// Threads: Scan runs on the calling thread; it reads Control's cancel and pause flags and calls
// the callbacks on that thread. With Workers above 1 and no callback, the folders are listed on
// that many threads at once, and the results still come in the order of one thread's listing.
class TScan {
 public:
  explicit TScan(TPlatform& platform, TScanControl* control = nullptr);
  TScan(const TScan&) = delete;
  TScan& operator=(const TScan&) = delete;

  void SetInclusions(std::string_view inclusions, std::string_view exclusions);

  // Compiles the masks, prepares the folder lists, zeroes the statistics, clears the cancel
  // flag and lists every folder of `paths` that exists, in list order. A folder that cannot
  // be listed contributes nothing. Cancelling keeps what was found so far.
  void Scan();

  std::vector<std::string> includeAr, excludeAr;
  std::vector<TWildcardMask> includeMasksAr, excludeMasksAr;
  std::vector<std::string> dirsAr_include;  // each with a trailing "/"; emptied items skipped
  std::vector<std::string> dirsAr_exclude;  // given with a leading "-", with a trailing "/"
  std::string paths;                        // folders separated by ";"; "-FOLDER" leaves one out
  // `paths` names one folder as it stands, ";" and a leading "-" included: a folder typed or
  // dropped by the user is never split into a list.
  bool pathsIsOneFolder = false;
  bool flagRecursive = true;
  int64_t UnitFsMinSize = 0, UnitFsMaxSize = 0;  // 0 (or less): no bound
  TDateTime UnitFsMinDate = 0, UnitFsMaxDate = 0;  // 0.1 or less: no bound
  std::string currentDirectory;
  TRootStatistics rootStatistics;
  std::function<void(const std::string& folder)> CallBack1;
  std::function<void(void* context, const std::string& folder)> CallBack2;
  void* CallBack2Context = nullptr;
  // The result; the caller takes it over.
  std::unique_ptr<TObjectListX<TFileType>> tempFilesAr;
  bool UseUtcDates = false;
  // Off, the files' DateM is left 0 (unless a date bound needs it): a caller that never reads
  // it saves a conversion to local time for every file. The date bounds apply either way.
  bool RecordDates = true;
  int Workers = 1;
  // Optional, without CallBack1 and CallBack2: called on the listing thread (`worker`, from 0
  // to Workers - 1) as soon as a folder with files is listed, with the folder (with a trailing
  // "/") and the files kept from it in listing order, so that work on them can start while
  // other folders are still listed. The files' Path is left empty: the folder is theirs. It
  // may take files over by removing them from `files` (moving from them first); those it
  // leaves join tempFilesAr. It returns a token of its own for the folder; after the scan,
  // ListedTokens holds the tokens in the order of one thread's listing.
  std::function<uint64_t(const std::string& folder, std::vector<TFileType>& files, int worker)>
      OnFolderListed;
  std::vector<uint64_t> ListedTokens;

 private:
  struct TListedFolder;
  void CompilePatterns();
  void PrepareFolders();
  void ListFolder(const std::string& folder);
  void ListFolderTree(const std::string& folder);
  // Lists one folder unless it is excluded: its kept files to `onFile`, its subfolders to
  // `subfolders` when the scan is recursive, counting both in `statistics`.
  void ListItems(const std::string& folder, const std::function<void(TFileType&&)>& onFile,
                 std::vector<std::string>* subfolders, TRootStatistics* statistics);
  bool Keep(std::string_view lowerName, int64_t size, TDateTime date) const;

  TPlatform& Platform;
  TScanControl OwnControl;
  TScanControl& Control;
};

// One synchronous run with no size or date bounds; returns the files found.
std::unique_ptr<TObjectListX<TFileType>> ScanDirectory(
    TPlatform& platform, const std::string& folders, bool recursive, std::string_view inclusions,
    bool useUtcDates, const std::function<void(void*, const std::string&)>& callBack,
    void* context, std::string_view exclusions);

// The scanner's worker: Init, run Execute on a TJobRunner over `control` (whose flags it reads
// and whose status line A shows the folder being listed), then take tempFilesAr after the
// runner has joined.
class TThreadScanX {
 public:
  TThreadScanX(TPlatform& platform, TScanControl& control) : Platform(platform), Control(control) {}

  void Init(const std::string& folders, bool recursive,
            std::function<void(const std::string&)> perFolder, const std::string& inclusions,
            const std::string& exclusions, int64_t minSize, int64_t maxSize);
  // Init's folders are one folder, not a ";" list (the folder comparison's left folder).
  void SetOneFolder(bool oneFolder) { OneFolder = oneFolder; }
  // Threads that list folders at once (TScan::Workers); without a per-folder callback only.
  void SetWorkers(int workers) { Workers = workers; }
  void Execute();

  std::unique_ptr<TObjectListX<TFileType>> tempFilesAr;
  TRootStatistics rootStatistics;

 private:
  TPlatform& Platform;
  TScanControl& Control;
  std::string Folders, Inclusions, Exclusions;
  bool Recursive = true;
  bool OneFolder = false;
  int Workers = 1;
  std::function<void(const std::string&)> PerFolder;
  int64_t MinSize = 0, MaxSize = 0;
};

}  // namespace tarnfox
