/*
 * Builds entry names, the size-first order, group keys and session file names, and reads and
 * writes the two session files. Saving turns each entry into one "|"-separated line with
 * AppendEntryFields and hands all lines to WriteLines, which compresses them into a file opened
 * for replacement. Loading goes through LoadEntries: OpenSessionText chooses between a raw zlib
 * stream and the snapshot container reader, then each line is split on "|", its fields trimmed,
 * its numbers and date parsed and its names unescaped. A bad line stops the reading with the
 * entries before it kept.
 */
#include "core/duplicates/DuplicateFiles.h"

#include <charconv>

#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotNames.h"
#include "core/snapshot/SnapshotText.h"
#include "core/snapshot/TextSources.h"
#include "core/support/Compare.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"

namespace tarnfox {

std::string TFileEntryDuplicates::FullFileName() const {
  std::string name;
  AssignFullFileName(name);
  return name;
}

// A "/" is added only between a non-empty Path and the name: Path "/a" with "b" gives "/a/b", Path
// "/a/" gives "/a/b", and an empty Path gives just "b".
void TFileEntryDuplicates::AssignFullFileName(std::string& out) const {
  out.clear();
  out.reserve(Path.size() + 1 + FileName.size());
  out.append(Path);
  if (!Path.empty() && Path.back() != '/') out.push_back('/');
  out.append(FileName);
}

// Negative puts `a` first. Arguments are passed to CompareInt64 as (b, a) so that larger sizes
// come first. The caseless folder and name comparisons decide before the byte-wise ones, so case
// differences only break ties.
int DuplicateFilesLV_SortBySize(const TFileEntryDuplicates* a, const TFileEntryDuplicates* b) {
  if (a == b) return 0;
  if (int c = CompareInt64(b->Size, a->Size); c != 0) return c;
  if (int c = CompareDirectories101_with_CompareText(a->Path, b->Path); c != 0) return c;
  if (int c = CompareStringCI_101(a->FileName, b->FileName); c != 0) return c;
  if (int c = CompareNamesCIThenBytes(a->Path, b->Path); c != 0) return c;
  return CompareNamesCIThenBytes(a->FileName, b->FileName);
}

// Example: size 1234567 gives "1,234,567", 9 characters, padded with 7 blanks to 16. A size text
// already 16 or more characters long is not cut.
std::string GroupKey(const TFileEntryDuplicates& first) {
  std::string size = IntToStrN(first.Size);
  if (size.size() < 16) size.insert(0, 16 - size.size(), ' ');
  return size + " " + first.FullFileName();
}

std::string SessionFileStem(std::string_view sessionText) {
  auto kept = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view(" '+,-.[]^_~").find(static_cast<char>(c)) != std::string_view::npos;
  };
  std::string stem = "tarnfox_cache_";
  // Every other byte becomes "_" and runs of "_" become one, so that the bytes of one UTF-8
  // character give one "_" as the character would.
  for (const char c : sessionText) {
    const char out = kept(static_cast<unsigned char>(c)) ? c : '_';
    // The prefix already ends in "_", so a replaced first character merges with it. For example,
    // "/home/x" becomes "tarnfox_cache_home_x".
    if (out == '_' && stem.back() == '_') continue;
    stem += out;
  }
  std::string trimmed(TrimBlanks(stem));
  // Runs are already single, so at most one "_" can end the trimmed text. An empty session text
  // gives "tarnfox_cache".
  if (trimmed.ends_with('_')) trimmed.pop_back();
  return trimmed;
}

std::string FileListCachePath(std::string_view settingsFolder, std::string_view sessionText) {
  return MakeFn(settingsFolder, SessionFileStem(sessionText) + ".filelist");
}

std::string ResultsCachePath(std::string_view settingsFolder, std::string_view sessionText) {
  return MakeFn(settingsFolder, SessionFileStem(sessionText) + ".results");
}

namespace {

void AppendEntryFields(std::string& line, const TFileEntryDuplicates& e) {
  AppendEscapedSnapshotName(line, e.FileName);
  line += '|';
  AppendEscapedSnapshotName(line, e.Path);
  line += '|';
  line += std::to_string(e.Size);
  line += '|';
  AppendDateTimeToStrX(line, e.DateM);
}

// Returns the status of the first step that fails. Otherwise the result is the status of Close.
TStatus WriteLines(TPlatform& platform, const std::string& fileName,
                   const std::vector<std::string>& lines) {
  std::unique_ptr<TWritableFile> file;
  if (TStatus s = platform.OpenForReplace(fileName, &file); !s.ok()) return s;
  if (TStatus s = CompressBodyLines(lines, *file); !s.ok()) return s;
  return file->Close();
}

// The whole text must be consumed: "12x" and "" fail. std::from_chars accepts a leading "-" but
// not "+".
bool ParseInt64(std::string_view text, int64_t* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

// "yyyy-mm-dd hh:nn:ss.zzz", the milliseconds kept.
bool ParseDateM(std::string_view text, TDateTime* value) {
  if (!StrToDateTimeX(text, value)) return false;
  // Only a text of exactly 23 characters with "." after the seconds adds milliseconds, as a
  // fraction of a day. For example, ".250" adds 250/86400000.
  if (text.size() == 23 && text[19] == '.') {
    int64_t ms = 0;
    if (!ParseInt64(text.substr(20), &ms) || ms < 0) return false;
    *value += static_cast<double>(ms) / 86400000.0;
  }
  return true;
}

// The snapshot reader tells a compressed file by how many control bytes it begins with, which
// a short zlib stream may lack; these files are known by the zlib header itself.
// A fault after some complete lines leaves them in *text and goes to *late.
TStatus OpenSessionText(TPlatform& platform, IUserInterface& ui, const std::string& fileName,
                        TSnapshotText* text, TStatus* late) {
  std::string head;
  if (TStatus s = ReadFilePrefix(platform, fileName, 2, &head); !s.ok()) return s;
  // The low nibble of the first byte is the compression method 8 (deflate), and the two bytes read
  // as one big-endian number divide by 31. For example, 0x78 0x01 gives 30721, which is 31 × 991.
  const bool zlibHeader = head.size() == 2 && (static_cast<unsigned char>(head[0]) & 0x0F) == 8 &&
                          ((static_cast<unsigned char>(head[0]) << 8) |
                           static_cast<unsigned char>(head[1])) % 31 == 0;
  if (!zlibHeader) {
    TStatus s = LoadExtendedVolume(platform, ui, text, fileName);
    // A failure before any line was loaded is returned at once. After some lines, the status is
    // kept in *late so that those lines are still read.
    if (s.ok() || text->Empty()) return s;
    *late = std::move(s);
    return TStatus::Ok();
  }
  std::unique_ptr<TReadableFile> file;
  if (TStatus s = platform.OpenForRead(fileName, &file); !s.ok()) return s;
  // Read errors of the zlib source do not show here; they come later through SourceStatus.
  text->AssignSource(
      InflatingTextSource(FileTextSource(std::move(file), std::string(), fileName), fileName));
  return TStatus::Ok();
}

// At least one field is always returned, and a trailing "|" gives a final empty field. Fields
// beyond the expected count are ignored by the caller.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t bar = line.find('|');
    fields.push_back(TrimBlanks(line.substr(0, bar)));
    if (bar == std::string_view::npos) return fields;
    line.remove_prefix(bar + 1);
  }
}

// Reads the lines of a files list (withGroups false) or a results file.
TStatus LoadEntries(TPlatform& platform, IUserInterface& ui, const std::string& fileName,
                    bool withGroups, TDuplicateEntries* entries) {
  entries->clear();
  TSnapshotText text;
  TStatus late;
  if (TStatus s = OpenSessionText(platform, ui, fileName, &text, &late); !s.ok()) return s;
  const size_t fieldCount = withGroups ? 5 : 4;
  std::string_view line;
  while (text.ReadLine(&line)) {
    if (line.empty()) {
      // An empty line ends a results file, but in a files list it is skipped.
      if (withGroups) break;
      continue;
    }
    const std::vector<std::string_view> fields = SplitFields(line);
    TFileEntryDuplicates entry;
    int64_t groupId = 0;
    // The group id must lie in 1..INT32_MAX, so it fits DuplicateGroupId and never reads as 0,
    // which means no group.
    const bool ok = fields.size() >= fieldCount && ParseInt64(fields[2], &entry.Size) &&
                    ParseDateM(fields[3], &entry.DateM) &&
                    (!withGroups || (ParseInt64(fields[4], &groupId) && groupId > 0 &&
                                     groupId <= INT32_MAX));
    if (!ok)
      return TStatus::Error("Line " + std::to_string(text.LineNumber()) + " of " + fileName +
                            " cannot be read: " + std::string(line));
    entry.FileName = UnescapeSnapshotName(fields[0]);
    entry.Path = UnescapeSnapshotName(fields[1]);
    if (withGroups) {
      entry.DuplicateGroupId = static_cast<int32_t>(groupId);
      // The key is the id's text, such as "1001", so the members of one saved group share a key
      // without GroupKey being run.
      entry.Checksum = std::to_string(groupId);
    }
    entries->push_back(std::move(entry));
  }
  // A deferred container error wins over the source's own status.
  return late.ok() ? text.SourceStatus() : late;
}

}  // namespace

TStatus SaveFilesList(TPlatform& platform, const std::string& fileName,
                      const std::vector<const TFileEntryDuplicates*>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const TFileEntryDuplicates* e : entries) {
    std::string line;
    AppendEntryFields(line, *e);
    lines.push_back(std::move(line));
  }
  return WriteLines(platform, fileName, lines);
}

TStatus SaveResults(TPlatform& platform, const std::string& fileName,
                    const std::vector<const TFileEntryDuplicates*>& sortedEntries) {
  std::vector<std::string> lines;
  for (const TFileEntryDuplicates* e : sortedEntries) {
    // Ungrouped entries are left out; the rest keep the caller's order.
    if (e->DuplicateGroupId == 0) continue;
    std::string line;
    AppendEntryFields(line, *e);
    line += '|';
    line += std::to_string(e->DuplicateGroupId);
    lines.push_back(std::move(line));
  }
  return WriteLines(platform, fileName, lines);
}

TStatus LoadFilesList(TPlatform& platform, IUserInterface& ui, const std::string& fileName,
                      TDuplicateEntries* entries) {
  return LoadEntries(platform, ui, fileName, false, entries);
}

TStatus LoadResults(TPlatform& platform, IUserInterface& ui, const std::string& fileName,
                    TDuplicateEntries* entries) {
  return LoadEntries(platform, ui, fileName, true, entries);
}

int64_t DecodeSize(std::string_view unit, int64_t number, IUserInterface& ui) {
  const std::string lower = LowerCaseUtf8(unit);
  // LowerCaseUtf8 makes the unit match in any case. For example, "MB" with 5 gives 5242880.
  if (lower == "kb") return number * 1024;
  if (lower == "mb") return number * 1024 * 1024;
  if (lower == "gb") return number * 1024 * 1024 * 1024;
  if (lower != "bytes") ui.ShowMessage("Unknown size type");
  return number;
}

std::string DuplicatesSummary(int64_t files, int64_t totalSize, int64_t uniqueFiles,
                              int64_t uniqueSize) {
  // The blanks around the parentheses and before the comma are part of the caption text.
  return "Files: " + IntToStrN(files) + " ( " + SizeToGBMB(totalSize) + " ) " +
         ", Unique files: " + IntToStrN(uniqueFiles) + " ( " + SizeToGBMB(uniqueSize) + " ) ";
}

}  // namespace tarnfox
