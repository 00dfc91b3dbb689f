// Compares two states of one part of a file system: an older snapshot ("left") with a newer
// snapshot or a live folder ("right"). Each side becomes a flat folder list (pre-order) and a
// flat file list; one ordered pass merges the folders, another the files, and a last pass pairs
// files that vanished in one place and appeared in another with the same size and time.
//
// Threads: TThreadCompareSnapshots::Execute runs on a TJobRunner's worker and is the only
// writer of every list below until the runner has joined; readers read after that.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/compare/CompareSide.h"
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

// Pairs new and deleted entries of equal size and time (a tolerance of 1 s, and of exactly one
// hour ± 1 s for daylight-saving shifts) into Status_Moved halves pointing at each other.
// Names are not compared. Each entry takes part in at most one pair, and every pair the
// tolerance allows is made (as many as possible); among several candidates the pairing
// follows the order by size and then time, both descending, trying those within a second
// before those an hour apart (PairMovedFiles in MovedFiles.h).
void IdentifyMovedFiles(std::deque<TMergedFileEntry>& mergedFiles);

// The comparison job. The owner sets RightSource and LeftSource, runs Execute on a TJobRunner
// (RunCompareSnapshots does it all), and reads the results after the runner has joined.
class TThreadCompareSnapshots {
 public:
  TThreadCompareSnapshots(TPlatform& platform, IUserInterface& ui, TScanControl& control)
      : Platform(platform), UI(ui), Control(control) {}
  TThreadCompareSnapshots(const TThreadCompareSnapshots&) = delete;
  TThreadCompareSnapshots& operator=(const TThreadCompareSnapshots&) = delete;

  // Right: a snapshot file or an existing folder; left: a snapshot file. Full paths.
  std::string RightSource;
  std::string LeftSource;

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
  // Both sides read and their files sorted; false when the run ends there.
  bool ReadBothSides();
  void CompareSides();
  bool ReadSnapshot(const std::string& fileName, TCompareSide& side);
  void ReadFolder(const std::string& path, TCompareSide& side);
  void CompareSnapshots_Directories();
  void CompareSnapshots_Files();
  // Whether a left folder takes part (always without a live-folder prefix); index Idx - 1.
  std::vector<char> LeftInScope;

  TPlatform& Platform;
  IUserInterface& UI;
  TScanControl& Control;
  TSnapshotText SnapshotLines;
};

struct TCompareRunResult {
  bool Cancelled = false;
  std::string Error;  // TThreadCompareSnapshots::ErrorMessage; also shown to the user
};

// Runs one comparison on the caller's schedule: starts it on a runner (which clears
// CancelRequested and PauseRequested), polls every `tickMilliseconds` (calling onTick with the
// status text) until it ends, and shows an error through the user interface.
TCompareRunResult RunCompareSnapshots(TThreadCompareSnapshots& worker, TScanControl& control,
                                      IUserInterface& ui, int tickMilliseconds = 100,
                                      const std::function<void(const std::string&)>& onTick = {});

}  // namespace tarnfox
