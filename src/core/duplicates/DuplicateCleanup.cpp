/*
 * Works over duplicate entries grouped by checksum: counting and listing the members whose files
 * still exist, marking a deleted entry removed, spotting one file named twice, deleting a surplus
 * copy and writing rows as CSV. TDuplicateCleaner deletes a file only after another entry of the
 * same checksum is shown identical at that moment, first through the comparison cache and else by
 * comparing contents. An entry with an empty FileName counts as gone everywhere, which is the
 * state MarkEntryRemoved leaves it in.
 */
#include "core/duplicates/DuplicateCleanup.h"

#include <algorithm>

#include "core/support/Compare.h"
#include "core/support/DateTime.h"

namespace tarnfox {

namespace {

// An entry whose FileName was cleared is gone without asking the disk.
bool Exists(TPlatform& platform, const TFileEntryDuplicates& entry) {
  return !entry.FileName.empty() && platform.FileExists(entry.FullFileName());
}

bool SameTime(const TFileTime& a, const TFileTime& b) {
  return a.Seconds == b.Seconds && a.Nanoseconds == b.Nanoseconds;
}

}  // namespace

// The first entry with that full name gives the checksum; empty when no entry has it.
std::string GetFileChecksum(const TDuplicateEntries& entries, std::string_view fullName) {
  for (const auto& entry : entries)
    if (!entry.FileName.empty() && entry.FullFileName() == fullName) return entry.Checksum;
  return {};
}

int FilesWithChecksumCount(TPlatform& platform, const TDuplicateEntries& entries,
                           const std::string& key) {
  return FilesWithChecksumCount2(platform, entries, key, "");
}

// An empty key counts nothing. The text is matched as a substring after lower-casing both sides,
// and an empty text matches every existing entry with the key.
int FilesWithChecksumCount2(TPlatform& platform, const TDuplicateEntries& entries,
                            const std::string& key, std::string_view text) {
  if (key.empty()) return 0;
  const std::string lowerText = LowerCaseUtf8(text);
  int count = 0;
  for (const auto& entry : entries) {
    if (entry.Checksum != key || !Exists(platform, entry)) continue;
    if (lowerText.empty() || LowerCaseUtf8(entry.FullFileName()).find(lowerText) != std::string::npos)
      ++count;
  }
  return count;
}

// Entries of group 0 are left out even when their checksum matches.
std::vector<TFileEntryDuplicates*> ExistingMembers(TPlatform& platform,
                                                   TDuplicateEntries& entries,
                                                   const std::string& key) {
  std::vector<TFileEntryDuplicates*> members;
  if (key.empty()) return members;
  for (auto& entry : entries)
    if (entry.Checksum == key && entry.DuplicateGroupId != 0 && Exists(platform, entry))
      members.push_back(&entry);
  return members;
}

// Only the first entry of that name is cleared, so a duplicate name in the list stays.
void MarkEntryRemoved(TDuplicateEntries& entries, std::string_view fullName) {
  for (auto& entry : entries) {
    if (entry.FileName.empty() || entry.FullFileName() != fullName) continue;
    entry.FileName.clear();
    entry.Path.clear();
    entry.Checksum.clear();
    entry.DuplicateGroupId = 0;
    return;
  }
}

std::string ReferredTwiceMessage(std::string_view fullName) {
  return "File " + std::string(fullName) + " was referred twice. Possible fake duplicate. Cannot continue.";
}

// Returns the later name of the first pair found by ascending j. For example, names a, b, a return
// the third "a". A pair matches by equal identity or equal name; empty when none does.
std::string FirstReferredTwice(TPlatform& platform, const std::vector<std::string>& names) {
  std::vector<std::pair<bool, TFileIdentity>> identities;
  for (const std::string& name : names) {
    TFileState state;
    const bool known = platform.GetFileState(name, &state).ok();
    identities.emplace_back(known, state.Identity);
  }
  for (size_t j = 1; j < names.size(); ++j)
    for (size_t i = 0; i < j; ++i) {
      // A file whose state cannot be read matches only by name.
      const bool sameInode = identities[i].first && identities[j].first &&
                             identities[i].second == identities[j].second;
      if (sameInode || names[i] == names[j]) return names[j];
    }
  return {};
}

TDuplicateCleaner::TDuplicateCleaner(TPlatform& platform, TScanControl& control,
                                     TCompareCache* cache, TDeletedFilesLog& log, TDeletion how)
    : Platform(platform), Comparer(platform, control), Cache(cache), Log(log), How(how) {}

// Different sizes answer false without reading. A cache hit answers true without opening either
// file.
bool TDuplicateCleaner::IdenticalNow(const std::string& surplus, const TFileState& surplusState,
                                     const std::string& kept, const TFileState& keptState) {
  if (surplusState.Size != keptState.Size) return false;
  if (Cache && Cache->CompareFilesFromCache(surplus, kept, surplusState.LastWriteTime,
                                            keptState.LastWriteTime) == FC_IDENTICAL)
    return true;
  TComparedStates states;
  if (Comparer.CompareContents(surplus, kept, {}, &states) != FC_IDENTICAL) return false;
  // Equal bytes only count for the files as they were asked before: a file rewritten or
  // replaced meanwhile may no longer hold them.
  const bool unchanged = states.Unchanged() && states.Opened1.Identity == surplusState.Identity &&
                         states.Opened2.Identity == keptState.Identity &&
                         SameTime(states.Opened1.LastWriteTime, surplusState.LastWriteTime) &&
                         SameTime(states.Opened2.LastWriteTime, keptState.LastWriteTime);
  // The line is recorded with the times read before the comparison, so a later lookup against the
  // current times misses if either file changed.
  if (unchanged && Cache)
    Cache->AddCompareCacheLine(surplus, kept, FC_IDENTICAL, surplusState.LastWriteTime,
                               keptState.LastWriteTime);
  return unchanged;
}

TStatus TDuplicateCleaner::DeleteSurplusCopy(TDuplicateEntries& entries,
                                             TFileEntryDuplicates& surplus) {
  const std::string name = surplus.FullFileName();
  if (surplus.FileName.empty() || surplus.Checksum.empty())
    return TStatus::Error("File " + name + " is in no group");
  TFileState surplusState;
  if (TStatus s = Platform.GetFileState(name, &surplusState); !s.ok())
    return TStatus::Error(WithReason("File " + name + " is no longer on the disk", s));
  // A size differing from the one recorded at the search refuses the delete before any comparison.
  if (surplusState.Size != surplus.Size)
    return TStatus::Error("File " + name + " was not deleted: it changed since the search");

  bool sameFileOnly = false;
  const std::string* confirmed = nullptr;
  std::string keptName;
  // Other entries of the same checksum are tried in turn. Another name of the same file is no
  // separate copy: it only sets sameFileOnly, and the search goes on.
  for (const auto& other : entries) {
    if (&other == &surplus || other.Checksum != surplus.Checksum || other.FileName.empty())
      continue;
    keptName = other.FullFileName();
    TFileState keptState;
    if (keptName == name || !Platform.GetFileState(keptName, &keptState).ok()) continue;
    if (keptState.Identity == surplusState.Identity) {
      sameFileOnly = true;
      continue;
    }
    if (IdenticalNow(name, surplusState, keptName, keptState)) {
      confirmed = &keptName;
      // Stopping here keeps keptName holding the confirmed copy, which later iterations would
      // overwrite.
      break;
    }
  }
  if (!confirmed) {
    // When every candidate was the surplus file itself under another name, the group is reported
    // as a possible fake duplicate.
    if (sameFileOnly) return TStatus::Error(ReferredTwiceMessage(name));
    return TStatus::Error("File " + name +
                          " was not deleted: no other copy of it is on the disk unchanged");
  }
  if (TStatus s = DeleteItem(Platform, name, How, &Log); !s.ok())
    return TStatus::Error(WithReason("deletefile failed: " + name, s), s.ErrorNumber());
  // A delete reported as done that left the file is still an error, and the entry is then kept.
  if (Platform.FileExists(name)) return TStatus::Error("File " + name + " could not be deleted");
  MarkEntryRemoved(entries, name);
  return TStatus::Ok();
}

// Drops the entries of a nonzero group whose file is gone, keeping the others in their order, and
// returns how many were dropped.
int CleanupDeleted(TPlatform& platform, std::vector<TFileEntryDuplicates*>& sortedEntries) {
  const auto gone = [&platform](const TFileEntryDuplicates* entry) {
    return entry->DuplicateGroupId != 0 && !Exists(platform, *entry);
  };
  const auto first = std::remove_if(sortedEntries.begin(), sortedEntries.end(), gone);
  const int dropped = static_cast<int>(sortedEntries.end() - first);
  sortedEntries.erase(first, sortedEntries.end());
  return dropped;
}

// Each row is "group id, full name, size, date", with the date given by DateTimeToStrX_noms. The
// separator row becomes a "---" line, and every line ends with CR LF.
std::string DuplicateRowsCsv(const std::vector<TFileEntryDuplicates*>& rows,
                             const TFileEntryDuplicates* separatorRow, char separator) {
  const std::string l(1, separator);
  std::string text = "group id" + l + "filename" + l + "size" + l + "date\r\n";
  for (const TFileEntryDuplicates* row : rows) {
    if (row == separatorRow) {
      text += "---\r\n";
      continue;
    }
    text += std::to_string(row->DuplicateGroupId) + l + row->FullFileName() + l +
            std::to_string(row->Size) + l + DateTimeToStrX_noms(row->DateM) + "\r\n";
  }
  return text;
}

}  // namespace tarnfox
