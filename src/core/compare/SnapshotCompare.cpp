/*
 * Compares two sides of a folder tree: the left is always a snapshot file, the right either a
 * snapshot file or a live folder listed now. Execute clears all results, then ReadBothSides reads
 * the left snapshot on a second thread while this thread reads the right side, and each side's
 * files are sorted by folder index and then name. CompareSides then merges the two sides' folders
 * and files in one ordered walk each and gives every merged file a status. Deleted and new files
 * of matching size and time are then turned into moved pairs. RunCompareSnapshots runs Execute on
 * a job runner and reports cancellation and any error.
 */
#include "core/compare/SnapshotCompare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <future>

#include "core/compare/MovedFiles.h"
#include "core/model/JobRunner.h"
#include "core/model/ListingPipeline.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotBodyReader.h"
#include "core/support/Compare.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

// Snapshot times count whole seconds and a daylight-saving change shifts every time by one
// hour, so a difference of 3600 s (± 1 s) counts as none.
float WithoutHourShift(float seconds) {
  // The bounds are exclusive: -3600.5 and 3600.9 give 0, while exactly 3599 or 3601 pass through
  // unchanged.
  const float magnitude = std::fabs(seconds);
  return magnitude > 3599.0f && magnitude < 3601.0f ? 0.0f : seconds;
}

// Folder order, then name. Both readers append files folder by folder in folder order, so
// sorting each folder's run by name is enough (far cheaper than one sort of a million).
void SortFilesByFolderThenName(std::vector<TFileEntry*>& files) {
  const auto byFolderThenName = [](const TFileEntry* a, const TFileEntry* b) {
    if (a->OwnerFolder->Idx() != b->OwnerFolder->Idx()) return a->OwnerFolder->Idx() < b->OwnerFolder->Idx();
    return CompareNamesCIThenBytes(a->FileName, b->FileName) < 0;
  };
  const auto byFolder = [](const TFileEntry* a, const TFileEntry* b) {
    return a->OwnerFolder->Idx() < b->OwnerFolder->Idx();
  };
  // Files not yet grouped by folder index get one full sort. Otherwise the grouping lets
  // upper_bound below find each folder's run.
  if (!std::is_sorted(files.begin(), files.end(), byFolder)) {
    std::sort(files.begin(), files.end(), byFolderThenName);
    return;
  }
  for (auto run = files.begin(); run != files.end();) {
    // For folder indices 1, 1, 2, the first run ends before the 2, and only those two files are
    // sorted by name.
    const auto end = std::upper_bound(run, files.end(), *run, byFolder);
    std::sort(run, end, byFolderThenName);
    run = end;
  }
}

std::string ParentPath(const TFileEntry* file, char separator) {
  // A missing file or owner folder gives an empty path.
  return file && file->OwnerFolder ? file->OwnerFolder->CalcPath(separator) : std::string();
}

}  // namespace

std::string TMergedFileEntry::GetFileParentPath_Left() const {
  return ParentPath(FileLeft, SeparatorLeft);
}

std::string TMergedFileEntry::GetFileParentPath_Right() const {
  return ParentPath(FileRight, SeparatorRight);
}

std::string TMergedFileEntry::GetFileParentPathX2() const {
  // An entry present only on the right takes its parent path from the right side.
  return FileLeft ? GetFileParentPath_Left() : GetFileParentPath_Right();
}

// Only Status_New and Status_Deleted entries take part. The pointer and stamp vectors are filled
// together, so an index from PairMovedFiles selects the matching entry. The deque is not changed
// during this walk, so the pointers stay valid.
void IdentifyMovedFiles(std::deque<TMergedFileEntry>& mergedFiles) {
  std::vector<TMergedFileEntry*> deleted, added;
  std::vector<TFileStamp> deletedStamps, addedStamps;
  for (TMergedFileEntry& m : mergedFiles) {
    if (m.Status != Status_New && m.Status != Status_Deleted) continue;
    if (m.FileLeft) {
      deleted.push_back(&m);
      deletedStamps.push_back({m.SizeLeft, m.DateMLeft});
    }
    if (m.FileRight) {
      added.push_back(&m);
      addedStamps.push_back({m.SizeRight, m.DateMRight});
    }
  }
  for (const auto& [d, a] : PairMovedFiles(deletedStamps, addedStamps)) {
    // Both entries become Status_Moved and point at each other through ReferenceFile.
    deleted[d]->Status = added[a]->Status = Status_Moved;
    deleted[d]->ReferenceFile = added[a];
    added[a]->ReferenceFile = deleted[d];
  }
}

// ---- the worker ----

void TThreadCompareSnapshots::Execute() {
  try {
    Left.Clear();
    Right.Clear();
    MergedFolders.clear();
    MergedFiles.clear();
    LeftInScope.clear();
    LiveFolderPrefix.clear();
    ErrorMessage.clear();
    Control.SetThreadStatusA("");
    // Files are compared only when both sides were read and no stop was requested.
    if (ReadBothSides() && !Stop()) CompareSides();
  } catch (const std::exception& e) {
    ErrorMessage = std::string("The snapshot comparison stopped: ") + e.what();
  }
  // An error leaves no partial comparison, even if folders were merged before it.
  if (!ErrorMessage.empty()) {
    MergedFolders.clear();
    MergedFiles.clear();
  }
}

bool TThreadCompareSnapshots::ReadBothSides() {
  // A file on the right is read as a snapshot; a folder is listed live.
  const bool rightIsFile = Platform.FileExists(RightSource);
  if (!rightIsFile && !Platform.DirectoryExists(RightSource)) {
    Control.SetThreadStatusA("Right snapshot or volume unavailable");
    return false;
  }
  // Comparing against nothing would report an empty difference as a finished comparison.
  if (!Platform.FileExists(LeftSource)) {
    Control.SetThreadStatusA("Left snapshot unavailable");
    ErrorMessage = "Snapshot not found: " + LeftSource;
    return false;
  }

  // The left snapshot is read by a second reader on the other core while this one reads the
  // right side: reading is most of a comparison's time. Each reader sorts its own side's files.
  TThreadCompareSnapshots leftReader(Platform, UI, Control);
  // The lambda captures this frame by reference. The left reader uses its own SnapshotLines and
  // ErrorMessage, so the two reads share no reader state.
  std::future<bool> leftRead = std::async(std::launch::async, [&] {
    if (!leftReader.ReadSnapshot(LeftSource, leftReader.Left)) return false;
    SortFilesByFolderThenName(leftReader.Left.Files);
    return true;
  });
  // Whatever way this is left, the reader must be done before it goes away.
  struct TWait {
    std::future<bool>& Future;
    ~TWait() {
      if (Future.valid()) Future.wait();
    }
  } waitForLeft{leftRead};

  Control.SetThreadStatusA("Processing right snapshot...");
  if (rightIsFile) {
    if (!ReadSnapshot(RightSource, Right)) return false;
  } else {
    ReadFolder(RightSource, Right);
    // The lowered live folder path, with a trailing separator, later limits which left folders are
    // compared.
    LiveFolderPrefix = ForceTrailingBackslash(LowerCaseUtf8(RightSource));
  }
  if (Stop()) return false;
  Control.SetThreadStatusA("Sorting files list 2...");
  SortFilesByFolderThenName(Right.Files);

  Control.SetThreadStatusA("Processing left snapshot...");
  // get() waits for the left read. A failed read hands over the left reader's error text.
  if (!leftRead.get()) {
    ErrorMessage = leftReader.ErrorMessage;
    return false;
  }
  Left = std::move(leftReader.Left);
  return true;
}

void TThreadCompareSnapshots::CompareSides() {
  Control.SetThreadStatusA("Comparing snapshots...");
  // With a right snapshot file, every left folder is in scope.
  LeftInScope.assign(static_cast<size_t>(Left.Folders.Count()), 1);
  if (!LiveFolderPrefix.empty()) {
    for (int32_t i = 0; i < Left.Folders.Count(); ++i) {
      std::string path = LowerCaseUtf8(Left.KeyPaths[static_cast<size_t>(i)]);
      // Before the prefix test, each left path is lowered and given a trailing "/" so that it ends
      // the way the prefix does.
      if (path.empty() || path.back() != '/') path.push_back('/');
      LeftInScope[static_cast<size_t>(i)] = path.starts_with(LiveFolderPrefix);
    }
  }
  Control.SetThreadStatusA("Processing directories...");
  CompareSnapshots_Directories();
  if (Stop()) return;
  Control.SetThreadStatusA("Comparing files...");
  CompareSnapshots_Files();
}

bool TThreadCompareSnapshots::ReadSnapshot(const std::string& fileName, TCompareSide& side) {
  const TStatus opened = OpenExtendedVolumeBody(Platform, UI, &SnapshotLines, fileName);
  if (!opened.ok()) {
    ErrorMessage = opened.Message();
    return false;
  }
  SeekSnapshotBody(SnapshotLines);
  TCompareSideSink sink(side);
  TTreeFeed feed(sink);
  std::string error;
  // A failed feed that returns no error text leaves ErrorMessage empty, so the read still counts
  // as done.
  if (!FeedFromSnapshotBody(SnapshotLines, Control, feed, &error) && !error.empty())
    ErrorMessage = "Could not read snapshot " + fileName + ", " + error;
  // A truncated body would show everything after the fault as deleted or new.
  if (const TStatus read = SnapshotLines.SourceStatus(); ErrorMessage.empty() && !read.ok())
    ErrorMessage = read.Message();
  SnapshotLines.Clear();
  return ErrorMessage.empty();
}

void TThreadCompareSnapshots::ReadFolder(const std::string& path, TCompareSide& side) {
  TCompareSideSink sink(side);
  TTreeFeed feed(sink);
  TListingPipeline pipeline(Platform, Control, ForceTrailingBackslash(path));
  FeedFromListing(pipeline, Control, path, feed);
}

void TThreadCompareSnapshots::CompareSnapshots_Directories() {
  MergedFolders.clear();
  // Any empty key path stops the folder merge with a message, leaving MergedFolders empty.
  for (const std::string& p : Left.KeyPaths) {
    if (p.empty()) {
      UI.ShowMessage("Corrupt left snapshot");
      return;
    }
  }
  for (const std::string& p : Right.KeyPaths) {
    if (p.empty()) {
      UI.ShowMessage("Corrupt right snapshot");
      return;
    }
  }

  const size_t nL = Left.KeyPaths.size(), nR = Right.KeyPaths.size();
  size_t l = 0, r = 0;
  // Merge walk over both sorted key-path lists: c < 0 takes the left folder only, c > 0 the right
  // only, and 0 takes both. Left folders out of scope are skipped and never appear in the result.
  while (l < nL || r < nR) {
    if (l < nL && !LeftInScope[l]) {
      ++l;
      continue;
    }
    // Once one side runs out, every remaining item of the other side is taken alone.
    const int c = l >= nL   ? 1
                  : r >= nR ? -1
                            : CompareDirectories101_with_CompareText(Left.KeyPaths[l],
                                                                     Right.KeyPaths[r], '/');
    TMergedFolderEntry& m = MergedFolders.emplace_back();
    if (c <= 0) {
      m.DirLeft = Left.Folders[static_cast<int32_t>(l++)];
      m.SizeLeft = m.DirLeft->TotalSize;
      m.DateMLeft = m.DirLeft->DateM;
    }
    if (c >= 0) {
      m.DirRight = Right.Folders[static_cast<int32_t>(r++)];
      m.SizeRight = m.DirRight->TotalSize;
      m.DateMRight = m.DirRight->DateM;
    }
    m.Path = m.DirLeft ? m.DirLeft->CalcPath(Left.Separator) : m.DirRight->CalcPath(Right.Separator);
  }
}

void TThreadCompareSnapshots::CompareSnapshots_Files() {
  MergedFiles.clear();
  const std::vector<TFileEntry*>& lf = Left.Files;
  const std::vector<TFileEntry*>& rf = Right.Files;
  const auto keyPath = [](const TCompareSide& side, const TFileEntry* f) -> const std::string& {
    // Folder indices start at 1 here, so index 1 reads KeyPaths[0].
    return side.KeyPaths[static_cast<size_t>(f->OwnerFolder->Idx() - 1)];
  };

  // Consecutive files mostly share their folders: the folder order is worked out once per pair.
  int32_t cachedLeft = -1, cachedRight = -1;
  int cachedOrder = 0;
  size_t l = 0, r = 0;
  while (l < lf.size() || r < rf.size()) {
    // Files of out-of-scope left folders are skipped, as their folders were above.
    if (l < lf.size() && !LeftInScope[static_cast<size_t>(lf[l]->OwnerFolder->Idx() - 1)]) {
      ++l;
      continue;
    }
    int c;
    if (l >= lf.size()) {
      c = 1;
    } else if (r >= rf.size()) {
      c = -1;
    } else {
      const int32_t leftFolder = lf[l]->OwnerFolder->Idx(), rightFolder = rf[r]->OwnerFolder->Idx();
      if (leftFolder != cachedLeft || rightFolder != cachedRight) {
        cachedOrder = CompareDirectories101_with_CompareText(keyPath(Left, lf[l]),
                                                             keyPath(Right, rf[r]), '/');
        cachedLeft = leftFolder;
        cachedRight = rightFolder;
      }
      c = cachedOrder;
      // Only within the same folder does the case-insensitive name decide the order.
      if (c == 0) c = CompareStringCI_101(lf[l]->FileName, rf[r]->FileName);
    }
    TMergedFileEntry& m = MergedFiles.emplace_back();
    m.SeparatorLeft = Left.Separator;
    m.SeparatorRight = Right.Separator;
    if (c <= 0) {
      m.FileLeft = lf[l++];
      m.SizeLeft = m.FileLeft->Size;
      m.DateMLeft = m.FileLeft->DateM;
    }
    if (c >= 0) {
      m.FileRight = rf[r++];
      m.SizeRight = m.FileRight->Size;
      m.DateMRight = m.FileRight->DateM;
    }
    m.FileName = m.FileLeft ? m.FileLeft->FileName : m.FileRight->FileName;
    if (c < 0) {
      m.Status = Status_Deleted;
    } else if (c > 0) {
      m.Status = Status_New;
    } else {
      // For example, equal sizes with times 3600.4 s apart give 0, so the file is Same. A 1.0 s
      // difference is not below 1, so the file is Updated.
      const float d = WithoutHourShift(SecondDiffAbs(m.DateMLeft, m.DateMRight));
      m.Status = m.SizeLeft == m.SizeRight && d < 1.0f ? Status_Same : Status_Updated;
    }
  }
  // Runs last because it needs every file's final New or Deleted status.
  IdentifyMovedFiles(MergedFiles);
}

TCompareRunResult RunCompareSnapshots(TThreadCompareSnapshots& worker, TScanControl& control,
                                      IUserInterface& ui, int tickMilliseconds,
                                      const std::function<void(const std::string&)>& onTick) {
  // Execute runs on the runner's thread. RunToEnd returns once it has finished, calling onTick
  // every tickMilliseconds.
  TJobRunner runner(control);
  runner.Start([&worker] { worker.Execute(); });
  runner.RunToEnd(tickMilliseconds, onTick);

  TCompareRunResult result;
  // Cancelled reflects the control's stop flag, and any error is shown to the user here once.
  result.Cancelled = control.StopRequested();
  result.Error = worker.ErrorMessage;
  if (!result.Error.empty()) ui.ShowMessage(result.Error);
  return result;
}

}  // namespace tarnfox
