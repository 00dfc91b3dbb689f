/*
 * Keeps the duplicates page's side lists: the session list, kept unique and sorted ignoring case;
 * the sessions that have a saved results file; the check and selection for files in one folder
 * that have copies in another; and a plain list of names loaded into a finder. LoadPlainFileList
 * adds every entry first, then takes their addresses and sorts.
 */
#include "core/duplicates/DuplicateLists.h"

#include <algorithm>

#include "core/duplicates/DuplicateCleanup.h"
#include "core/support/Compare.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

void SortIgnoringCase(std::vector<std::string>& list) {
  // A stable sort keeps names that differ only in letter case in their earlier order.
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return CompareStringCI_101(a, b) < 0;
  });
}

}  // namespace

void AddSession(std::vector<std::string>& sessions, std::string_view session) {
  // Only the comparison trims and lowercases. A new session is stored as given, so " Work " is not
  // added when "work" is listed.
  const std::string wanted = LowerCaseUtf8(TrimBlanks(session));
  const bool listed = std::any_of(sessions.begin(), sessions.end(), [&](const std::string& s) {
    return LowerCaseUtf8(TrimBlanks(s)) == wanted;
  });
  if (!listed) sessions.emplace_back(session);
  SortIgnoringCase(sessions);
}

std::vector<std::string> SessionsWithResults(TPlatform& platform, std::string_view settingsFolder,
                                             const std::vector<std::string>& sessions) {
  std::vector<std::string> kept;
  for (const std::string& session : sessions)
    if (platform.FileExists(ResultsCachePath(settingsFolder, session))) kept.push_back(session);
  SortIgnoringCase(kept);
  return kept;
}

std::string CrossFolderRefusal(std::string_view secondary, std::string_view master,
                               bool subfolders) {
  if (!subfolders)
    return secondary == master ? "Master path is the same as the secondary path" : "";
  // With subfolders, containment anywhere in the string refuses. For example, secondary "C:\A\B\"
  // contains master "C:\A\".
  if (!master.empty() && secondary.find(master) != std::string_view::npos)
    return "Master path is a subset of secondary path";
  if (!secondary.empty() && master.find(secondary) != std::string_view::npos)
    return "Secondary path is a subset of master path";
  return {};
}

std::vector<TFileEntryDuplicates*> FilesWithCopyIn(TPlatform& platform,
                                                   TDuplicateEntries& entries,
                                                   const std::string& secondary,
                                                   std::string_view master, bool subfolders) {
  std::vector<TFileEntryDuplicates*> files;
  for (auto& entry : entries) {
    // Entries outside any group and entries without a file name are skipped.
    if (entry.DuplicateGroupId == 0 || entry.FileName.empty()) continue;
    const std::string folder = ForceTrailingBackslash(entry.Path);
    // The entry's folder gets a trailing backslash first, so `secondary` must end the same way to
    // match.
    if (subfolders ? !folder.starts_with(secondary) : folder != secondary) continue;
    if (!master.empty() &&
        FilesWithChecksumCount2(platform, entries, entry.Checksum, master) < 1)
      continue;
    if (!platform.FileExists(entry.FullFileName())) continue;
    files.push_back(&entry);
  }
  return files;
}

TStatus LoadPlainFileList(TPlatform& platform, const std::string& fileName,
                          TDuplicateFinder& finder) {
  std::string text;
  if (TStatus s = ReadWholeFile(platform, fileName, &text); !s.ok()) return s;
  // A UTF-8 byte order mark at the start is dropped.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // Clearing comes after the read, so a list that cannot be read leaves the earlier entries in
  // place.
  finder.ClearResults();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    start = end + 1;
    // Lines ending in "\r\n" lose the "\r" as well.
    if (name.ends_with('\r')) name.pop_back();
    TFileState state;
    if (name.empty() || !platform.GetFileState(name, &state).ok() || !state.IsRegularFile ||
        state.Size < 1024)
      continue;
    TFileEntryDuplicates& entry = finder.DuplicateFiles.emplace_back();
    entry.FileName = ExtractFileName(name);
    entry.Path = ForceTrailingBackslash(ExtractFileDir(name));
    entry.Size = state.Size;
  }
  // Only now: the entries lie side by side and move while the list grows.
  for (TFileEntryDuplicates& entry : finder.DuplicateFiles) finder.duplicateFilesLVItems.push_back(&entry);
  finder.SortBySize();
  return TStatus::Ok();
}

}  // namespace tarnfox
