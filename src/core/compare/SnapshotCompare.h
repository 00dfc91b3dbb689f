// Compares two states of one part of a file system: an older snapshot ("left") with a newer
// snapshot or a live folder ("right"). Each side becomes a flat folder list (pre-order) and a
// flat file list; one ordered pass merges the folders, another the files, and a last pass pairs
// files that vanished in one place and appeared in another with the same size and time.
//
// Threads: TThreadCompareSnapshots::Execute runs on its own std::thread and is the only writer
// of every list below while threadRunning is set. Readers wait until the flag drops.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/model/ScanControl.h"
#include "core/model/TreeModel.h"
#include "core/platform/Platform.h"
#include "core/snapshot/SnapshotText.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

enum : uint8_t {
  Status_Same = 0,     // on both sides, same size, times equal within the tolerance
  Status_New = 1,      // only on the right
  Status_Deleted = 2,  // only on the left
  Status_Moved = 3,    // a new or deleted file paired by IdentifyMovedFiles
  Status_Updated = 4,  // on both sides, size or time differs
};

// One folder present on either side.
class TMergedFolderEntry {
 public:
  TDirectoryEntry* DirLeft = nullptr;
  TDirectoryEntry* DirRight = nullptr;
  std::string Path;  // full path of the left folder when there is one, else of the right
  int64_t SizeRight = 0;
  int64_t SizeLeft = 0;
  TDateTime DateMRight = 0;  // folders carry no dates here: always 0
  TDateTime DateMLeft = 0;
  TMergedFolderEntry* ReferenceFolder = nullptr;  // reserved for moved folders; never set
};

// One file present on either side.
class TMergedFileEntry {
 public:
  TFileEntry* FileLeft = nullptr;
  TFileEntry* FileRight = nullptr;
  std::string FileName;  // the left name when there is a left file, else the right one
  int64_t SizeRight = 0;
  int64_t SizeLeft = 0;
  TDateTime DateMRight = 0;
  TDateTime DateMLeft = 0;
  uint8_t Status = Status_Same;
  // Path separators of the two sides ('\' for a snapshot taken on Windows).
  char SeparatorLeft = '/';
  char SeparatorRight = '/';
  TMergedFileEntry* ReferenceFile = nullptr;  // the other half of a moved pair

  // Full path of that side's owner folder; empty without a file on that side.
  std::string GetFileParentPath_Left() const;
  std::string GetFileParentPath_Right() const;
  // The left parent path when there is a left file, else the right one.
  std::string GetFileParentPathX2() const;
};

// The folders and files read from one side.
class TCompareSide {
 public:
  TDirectoryEntries Folders;  // pre-order; a record's Idx is its 1-based position
  std::deque<TFileEntry> FileStore;
  std::vector<TFileEntry*> Files;  // into FileStore; sorted by the compare run
  // Per folder (index Idx - 1): the full path with "/" between all components whatever the
  // side's separator, so that both sides compare by one rule. No Linux or Windows name holds
  // a "/".
  std::vector<std::string> KeyPaths;
  char Separator = '/';

  TCompareSide() = default;
  // Moving keeps every record and file at its address, so pointers between them stay valid.
  TCompareSide(TCompareSide&&) = default;
  TCompareSide& operator=(TCompareSide&&) = default;

  void Clear();
  TDirectoryEntry* Folder(int32_t idx) const { return Folders[idx - 1]; }
};

// Pairs new and deleted entries of equal size and time (a tolerance of 1 s, and of exactly one
// hour ± 1 s for daylight-saving shifts) into Status_Moved halves pointing at each other.
// Names are not compared. Each entry takes part in at most one pair, and every pair the
// tolerance allows is made (as many as possible); among several candidates the pairing
// follows the order by size and then time, both descending, trying those within a second
// before those an hour apart (PairMovedFiles in MovedFiles.h).
void IdentifyMovedFiles(std::deque<TMergedFileEntry>& mergedFiles);

// The worker. The owner sets RightSource and LeftSource, sets threadRunning, calls Start, waits
// until threadRunning drops, then Join()s and reads the results.
class TThreadCompareSnapshots {
 public:
  TThreadCompareSnapshots(TPlatform& platform, IUserInterface& ui, TScanControl& control)
      : Platform(platform), UI(ui), Control(control) {}
  ~TThreadCompareSnapshots();  // joins the thread
  TThreadCompareSnapshots(const TThreadCompareSnapshots&) = delete;
  TThreadCompareSnapshots& operator=(const TThreadCompareSnapshots&) = delete;

  // Right: a snapshot file or an existing folder; left: a snapshot file. Full paths.
  std::string RightSource;
  std::string LeftSource;

  // Set by the starter, cleared by Execute on every way out (an exception included).
  std::atomic<bool> threadRunning{false};

  void Start();
  void Join();
  // The whole run. Progress goes to Control's status line A. Replaces every list below.
  // "Corrupt left snapshot" / "Corrupt right snapshot" go to the user interface from this
  // thread. A failure that ends the run (a missing left snapshot, an unreadable snapshot, a
  // malformed line) leaves ErrorMessage set, naming the file and line, and no merged entries.
  void Execute();

  TCompareSide Left;
  TCompareSide Right;
  std::deque<TMergedFolderEntry> MergedFolders;  // in path order
  std::deque<TMergedFileEntry> MergedFiles;      // in path order, then by name
  // The right folder's path, lower case, with a trailing "/", when the right side is a live
  // folder: left entries outside it take no part. Empty for a right snapshot.
  std::string LiveFolderPrefix;
  std::string ErrorMessage;

 private:
  bool Stop() const { return !ErrorMessage.empty() || Control.StopRequested(); }
  bool ReadSnapshot(const std::string& fileName, TCompareSide& side);
  TDirectoryStats CompareSnapshots_SearchSnapshot(const std::string* path, TDirectoryEntry* parent,
                                                  TCompareSide& side);
  TDirectoryStats CompareSnapshots_SearchDisk(const std::string& path, TDirectoryEntry* parent,
                                              TCompareSide& side);
  TDirectoryEntry* AddFolder(TCompareSide& side, const std::string& name, TDirectoryEntry* parent);
  void StoreTotals(TDirectoryEntry* folder, const TDirectoryStats& own,
                   const TDirectoryStats& subtree) const;
  void FailLine(const std::string& reason);
  void CompareSnapshots_Directories();
  void CompareSnapshots_Files();
  // Whether a left folder takes part (always without a live-folder prefix); index Idx - 1.
  std::vector<char> LeftInScope;

  TPlatform& Platform;
  IUserInterface& UI;
  TScanControl& Control;
  TSnapshotText SnapshotLines;
  std::string CurrentFile;  // the snapshot being read, for error messages
  int32_t Depth = 0;
  std::thread Thread;
};

struct TCompareRunResult {
  bool Cancelled = false;
  std::string Error;  // TThreadCompareSnapshots::ErrorMessage; also shown to the user
};

// Runs one comparison on the caller's schedule: clears CancelRequested and PauseRequested,
// starts the worker, polls every `tickMilliseconds` (calling onTick with the status text)
// until it ends, joins it and shows an error through the worker's user interface.
TCompareRunResult RunCompareSnapshots(TThreadCompareSnapshots& worker, TScanControl& control,
                                      IUserInterface& ui, int tickMilliseconds = 100,
                                      const std::function<void(const std::string&)>& onTick = {});

}  // namespace tarnfox
