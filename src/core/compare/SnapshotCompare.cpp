#include "core/compare/SnapshotCompare.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>

#include "core/compare/MovedFiles.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotLine.h"
#include "core/snapshot/SnapshotNames.h"
#include "core/support/Compare.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

constexpr std::string_view kBodyMarker = "|files.v2|";

// Snapshot times count whole seconds and a daylight-saving change shifts every time by one
// hour, so a difference of 3600 s (± 1 s) counts as none.
float WithoutHourShift(float seconds) {
  const float magnitude = std::fabs(seconds);
  return magnitude > 3599.0f && magnitude < 3601.0f ? 0.0f : seconds;
}

// Case-insensitive, with the bytes breaking ties, so that names differing only in case (two
// distinct files on Linux) sort the same way on both sides and pair up one to one.
int CompareNames(std::string_view a, std::string_view b) {
  const int c = CompareStringCI_101(a, b);
  if (c != 0) return c;
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Folder order, then name. Both readers append files folder by folder in folder order, so
// sorting each folder's run by name is enough (far cheaper than one sort of a million).
void SortFilesByFolderThenName(std::vector<TFileEntry*>& files) {
  const auto byFolderThenName = [](const TFileEntry* a, const TFileEntry* b) {
    if (a->OwnerFolder->Idx != b->OwnerFolder->Idx) return a->OwnerFolder->Idx < b->OwnerFolder->Idx;
    return CompareNames(a->FileName, b->FileName) < 0;
  };
  const auto byFolder = [](const TFileEntry* a, const TFileEntry* b) {
    return a->OwnerFolder->Idx < b->OwnerFolder->Idx;
  };
  if (!std::is_sorted(files.begin(), files.end(), byFolder)) {
    std::sort(files.begin(), files.end(), byFolderThenName);
    return;
  }
  for (auto run = files.begin(); run != files.end();) {
    const auto end = std::upper_bound(run, files.end(), *run, byFolder);
    std::sort(run, end, byFolderThenName);
    run = end;
  }
}

std::string ParentPath(const TFileEntry* file, char separator) {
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
  return FileLeft ? GetFileParentPath_Left() : GetFileParentPath_Right();
}

void TCompareSide::Clear() {
  Folders.Clear();
  Files.clear();
  FileStore.clear();
  KeyPaths.clear();
  Separator = '/';
}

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
    deleted[d]->Status = added[a]->Status = Status_Moved;
    deleted[d]->ReferenceFile = added[a];
    added[a]->ReferenceFile = deleted[d];
  }
}

// ---- the worker ----

TThreadCompareSnapshots::~TThreadCompareSnapshots() { Join(); }

void TThreadCompareSnapshots::Start() {
  Thread = std::thread([this] { Execute(); });
}

void TThreadCompareSnapshots::Join() {
  if (Thread.joinable()) Thread.join();
}

void TThreadCompareSnapshots::Execute() {
  threadRunning.store(true);
  TRunningFlagGuard guard{threadRunning};
  try {
    Left.Clear();
    Right.Clear();
    MergedFolders.clear();
    MergedFiles.clear();
    LeftInScope.clear();
    LiveFolderPrefix.clear();
    ErrorMessage.clear();
    Depth = 0;
    Control.SetThreadStatusA("");

    const bool rightIsFile = Platform.FileExists(RightSource);
    const bool rightIsFolder = !rightIsFile && Platform.DirectoryExists(RightSource);
    if (!rightIsFile && !rightIsFolder) {
      Control.SetThreadStatusA("Right snapshot or volume unavailable");
      return;
    }
    // Comparing against nothing would report an empty difference as a finished comparison.
    if (!Platform.FileExists(LeftSource)) {
      Control.SetThreadStatusA("Left snapshot unavailable");
      ErrorMessage = "Snapshot not found: " + LeftSource;
      return;
    }

    // The left snapshot is read by a second reader on the other core while this one reads the
    // right side: reading is most of a comparison's time.
    TThreadCompareSnapshots leftReader(Platform, UI, Control);
    std::future<bool> leftRead = std::async(std::launch::async, [&] {
      if (!leftReader.ReadSnapshot(LeftSource, leftReader.Left)) return false;
      SortFilesByFolderThenName(leftReader.Left.Files);
      return true;
    });
    // Whatever way Execute is left, the reader must be done before it goes away.
    struct TWait {
      std::future<bool>& Future;
      ~TWait() {
        if (Future.valid()) Future.wait();
      }
    } waitForLeft{leftRead};

    Control.SetThreadStatusA("Processing right snapshot...");
    if (rightIsFile) {
      if (!ReadSnapshot(RightSource, Right)) return;
    } else {
      CompareSnapshots_SearchDisk(RightSource, nullptr, Right);
      LiveFolderPrefix = ForceTrailingBackslash(LowerCaseUtf8(RightSource));
    }
    if (Stop()) return;
    Control.SetThreadStatusA("Sorting files list 2...");
    SortFilesByFolderThenName(Right.Files);

    Control.SetThreadStatusA("Processing left snapshot...");
    if (!leftRead.get()) {
      ErrorMessage = leftReader.ErrorMessage;
      return;
    }
    Left = std::move(leftReader.Left);
    SnapshotLines.Clear();
    if (Stop()) return;

    Control.SetThreadStatusA("Comparing snapshots...");
    // Each side's files were sorted by its own reader, the left one on the other core.

    LeftInScope.assign(static_cast<size_t>(Left.Folders.Count()), 1);
    if (!LiveFolderPrefix.empty()) {
      for (int32_t i = 0; i < Left.Folders.Count(); ++i) {
        std::string path = LowerCaseUtf8(Left.KeyPaths[static_cast<size_t>(i)]);
        if (path.empty() || path.back() != '/') path.push_back('/');
        LeftInScope[static_cast<size_t>(i)] = path.starts_with(LiveFolderPrefix);
      }
    }

    Control.SetThreadStatusA("Processing directories...");
    CompareSnapshots_Directories();
    if (Stop()) return;
    Control.SetThreadStatusA("Comparing files...");
    CompareSnapshots_Files();
  } catch (const std::exception& e) {
    ErrorMessage = std::string("The snapshot comparison stopped: ") + e.what();
  }
  if (!ErrorMessage.empty()) {
    MergedFolders.clear();
    MergedFiles.clear();
  }
}

bool TThreadCompareSnapshots::ReadSnapshot(const std::string& fileName, TCompareSide& side) {
  CurrentFile = fileName;
  const TStatus read = LoadExtendedVolume(Platform, UI, &SnapshotLines, fileName);
  // A truncated body would show everything after the fault as deleted or new.
  if (!read.ok()) {
    ErrorMessage = read.Message();
    SnapshotLines.Clear();
    return false;
  }

  std::string_view first;
  SnapshotLines.Rewind();
  if (SnapshotLines.ReadLine(&first) && !first.empty() && first.front() == '|') {
    bool found = first == kBodyMarker;
    std::string_view line;
    while (!found && SnapshotLines.ReadLine(&line)) found = line == kBodyMarker;
    if (!found) SnapshotLines.Rewind();
  } else {
    SnapshotLines.Rewind();
  }
  CompareSnapshots_SearchSnapshot(nullptr, nullptr, side);
  SnapshotLines.Clear();
  return ErrorMessage.empty();
}

void TThreadCompareSnapshots::FailLine(const std::string& reason) {
  if (ErrorMessage.empty())
    ErrorMessage = "Could not read snapshot " + CurrentFile + ", line " +
                   std::to_string(SnapshotLines.LineNumber()) + ": " + reason;
}

TDirectoryEntry* TThreadCompareSnapshots::AddFolder(TCompareSide& side, const std::string& name,
                                                    TDirectoryEntry* parent) {
  TDirectoryEntry* folder = side.Folders.Add(name);
  folder->ParentIdx = parent;
  folder->Level = Depth;
  side.KeyPaths.push_back(folder->CalcPath('/'));
  return folder;
}

void TThreadCompareSnapshots::StoreTotals(TDirectoryEntry* folder, const TDirectoryStats& own,
                                          const TDirectoryStats& subtree) const {
  folder->TotalSize = own.Size + subtree.Size;
  folder->RootSize = own.Size;
  folder->TotalDirs = own.DirectoriesCount + subtree.DirectoriesCount;
  folder->RootDirs = own.DirectoriesCount;
  folder->TotalFiles = own.FilesCount + subtree.FilesCount;
  folder->RootFiles = own.FilesCount;
  folder->Level = Depth;
  folder->DateM = folder->DateC = 0;
}

TDirectoryStats TThreadCompareSnapshots::CompareSnapshots_SearchSnapshot(const std::string* path,
                                                                         TDirectoryEntry* parent,
                                                                         TCompareSide& side) {
  const char sep = side.Separator;
  TDirectoryEntry* folder = nullptr;
  std::string current;  // the stored (escaped) path with its trailing separator
  if (path) {
    current = *path;
    if (current.empty() || current.back() != sep) current.push_back(sep);
    // An empty stored path gives an empty name, which the folder merge reports as corrupt.
    std::string_view bare = *path;
    if (bare.size() > 1 && bare.back() == sep) bare.remove_suffix(1);
    const size_t last = bare.find_last_of(sep);
    const std::string_view name =
        parent && last != std::string_view::npos ? bare.substr(last + 1) : bare;
    folder = AddFolder(side, UnescapeSnapshotName(name), parent);
    Control.SetThreadStatusA(">" + folder->CalcPath(sep));
  }

  TDirectoryStats own, subtree;
  std::string_view line;
  while (!Stop() && SnapshotLines.ReadLine(&line)) {
    if (line.empty()) continue;
    if (line.front() != '|') {
      TSnapshotFileLine parsed;
      std::string error;
      if (!ParseSnapshotFileLine(line, &parsed, &error)) {
        FailLine(error);
        break;
      }
      const std::string_view name = parsed.Name;
      const int64_t size = parsed.Size;
      const TDateTime date = parsed.DateM;
      if (!folder) {
        FailLine("a file line before the first folder line");
        break;
      }
      TFileEntry& file = side.FileStore.emplace_back();
      file.FileName = UnescapeSnapshotName(name);
      file.OwnerFolder = folder;
      file.Size = size;
      file.DateM = date;
      side.Files.push_back(&file);
      own.Size += size;
      ++own.FilesCount;
    } else {
      const std::string_view folderPath = SnapshotFolderLinePath(line);
      if (folder && !folderPath.starts_with(current)) {
        SnapshotLines.UnreadLine();  // a sibling or an ancestor: the caller's
        break;
      }
      if (!folder && side.Folders.Count() == 0 && folderPath.ends_with('\\'))
        side.Separator = '\\';  // taken on Windows
      if (folder) {
        ++own.DirectoriesCount;
        ++Depth;
      }
      const std::string childPath(folderPath);
      const TDirectoryStats child = CompareSnapshots_SearchSnapshot(&childPath, folder, side);
      subtree.Size += child.Size;
      subtree.FilesCount += child.FilesCount;
      subtree.DirectoriesCount += child.DirectoriesCount;
      if (folder) --Depth;
    }
    if (Control.WaitWhilePaused()) break;
  }

  if (!folder) return subtree;
  StoreTotals(folder, own, subtree);
  return {own.DirectoriesCount + subtree.DirectoriesCount, own.FilesCount + subtree.FilesCount,
          own.Size + subtree.Size};
}

TDirectoryStats TThreadCompareSnapshots::CompareSnapshots_SearchDisk(const std::string& path,
                                                                     TDirectoryEntry* parent,
                                                                     TCompareSide& side) {
  const std::string folderPath = ForceTrailingBackslash(path);
  const std::string bare = RemoveTrailingBackslash(folderPath);
  const size_t slash = bare.find_last_of('/');
  const std::string name =
      parent && slash != std::string::npos && bare.size() > 1 ? bare.substr(slash + 1) : bare;
  TDirectoryEntry* folder = AddFolder(side, name, parent);
  Control.SetThreadStatusA(">" + folderPath);

  TDirectoryStats own, subtree;
  std::vector<std::string> subfolders;
  // A folder that cannot be listed stays in the list, empty.
  (void)Platform.ListDirectory(folderPath, [&](const TListingItem& item) {
    if (Control.WaitWhilePaused()) return false;
    if (item.Attributes & faDirectory) {
      if (!(item.Attributes & faReparsePoint)) subfolders.emplace_back(item.Name);
      return true;
    }
    TFileEntry& file = side.FileStore.emplace_back();
    file.FileName = std::string(item.Name);
    file.OwnerFolder = folder;
    file.Size = item.Size;
    file.DateM = FileTimeToDateTime(item.LastWriteTime);
    side.Files.push_back(&file);
    own.Size += item.Size;
    ++own.FilesCount;
    return true;
  });

  std::sort(subfolders.begin(), subfolders.end(),
            [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
  for (const std::string& sub : subfolders) {
    if (Control.StopRequested()) break;
    ++own.DirectoriesCount;
    ++Depth;
    const TDirectoryStats child = CompareSnapshots_SearchDisk(folderPath + sub, folder, side);
    --Depth;
    subtree.Size += child.Size;
    subtree.FilesCount += child.FilesCount;
    subtree.DirectoriesCount += child.DirectoriesCount;
  }

  StoreTotals(folder, own, subtree);
  return {own.DirectoriesCount + subtree.DirectoriesCount, own.FilesCount + subtree.FilesCount,
          own.Size + subtree.Size};
}

void TThreadCompareSnapshots::CompareSnapshots_Directories() {
  MergedFolders.clear();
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
  while (l < nL || r < nR) {
    if (l < nL && !LeftInScope[l]) {
      ++l;
      continue;
    }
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
    return side.KeyPaths[static_cast<size_t>(f->OwnerFolder->Idx - 1)];
  };

  // Consecutive files mostly share their folders: the folder order is worked out once per pair.
  int32_t cachedLeft = -1, cachedRight = -1;
  int cachedOrder = 0;
  size_t l = 0, r = 0;
  while (l < lf.size() || r < rf.size()) {
    if (l < lf.size() && !LeftInScope[static_cast<size_t>(lf[l]->OwnerFolder->Idx - 1)]) {
      ++l;
      continue;
    }
    int c;
    if (l >= lf.size()) {
      c = 1;
    } else if (r >= rf.size()) {
      c = -1;
    } else {
      const int32_t leftFolder = lf[l]->OwnerFolder->Idx, rightFolder = rf[r]->OwnerFolder->Idx;
      if (leftFolder != cachedLeft || rightFolder != cachedRight) {
        cachedOrder = CompareDirectories101_with_CompareText(keyPath(Left, lf[l]),
                                                             keyPath(Right, rf[r]), '/');
        cachedLeft = leftFolder;
        cachedRight = rightFolder;
      }
      c = cachedOrder;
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
      const float d = WithoutHourShift(SecondDiffAbs(m.DateMLeft, m.DateMRight));
      m.Status = m.SizeLeft == m.SizeRight && d < 1.0f ? Status_Same : Status_Updated;
    }
  }
  IdentifyMovedFiles(MergedFiles);
}

TCompareRunResult RunCompareSnapshots(TThreadCompareSnapshots& worker, TScanControl& control,
                                      IUserInterface& ui, int tickMilliseconds,
                                      const std::function<void(const std::string&)>& onTick) {
  control.CancelRequested = false;
  control.PauseRequested = false;
  worker.threadRunning = true;
  worker.Start();
  while (worker.threadRunning.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(tickMilliseconds));
    if (onTick) onTick(control.GetThreadStatusA());
  }
  worker.Join();

  TCompareRunResult result;
  result.Cancelled = control.StopRequested();
  result.Error = worker.ErrorMessage;
  if (!result.Error.empty()) ui.ShowMessage(result.Error);
  return result;
}

}  // namespace tarnfox
