/*
 * Splits snapshot body lines on "|" into trimmed fields and parses file lines into
 * TSnapshotFileLine, whose Name points into the caller's line. Size and date are checked and
 * reported. Blocks and the device:inode key are taken only when they parse fully; otherwise they
 * keep their absent values. SnapshotFolderLinePath uses the same splitter for the first field of a
 * folder line.
 */
#include "core/snapshot/SnapshotLine.h"

#include <charconv>
#include <cstdint>

namespace tarnfox {

namespace {

std::string_view TrimField(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The first `count` fields, trimmed, in one pass; returns how many the line has.
int SplitFields(std::string_view line, std::string_view* fields, int count) {
  // Example: "a| 12 |x" with count 7 fills "a", "12" and "x" and returns 3; the text after the
  // last bar counts as a field, and splitting stops after `count` fields.
  int n = 0;
  while (n < count) {
    const size_t bar = line.find('|');
    fields[n++] = TrimField(line.substr(0, bar));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  return n;
}

template <typename T>
bool ParseWhole(std::string_view text, T* value) {
  // The empty check is needed: from_chars on an empty range leaves ptr at its end, which would
  // pass the whole-text test.
  return !text.empty() &&
         std::from_chars(text.data(), text.data() + text.size(), *value).ptr ==
             text.data() + text.size();
}

// Blocks whose bytes do not fit 64 bits are no count a file system gives.
void ParseBlocks(std::string_view text, TSnapshotFileLine* out) {
  int64_t blocks = 0;
  // INT64_MAX / 512 is the largest count whose byte total fits in 64 bits; a larger one leaves
  // Blocks at -1.
  if (ParseWhole(text, &blocks) && blocks >= 0 && blocks <= INT64_MAX / 512) out->Blocks = blocks;
}

void ParseLinkKey(std::string_view text, TSnapshotFileLine* out) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return;
  // Both halves must parse, so "12:" or ":7" leave HasLinkKey false.
  out->HasLinkKey = ParseWhole(text.substr(0, colon), &out->Device) &&
                    ParseWhole(text.substr(colon + 1), &out->Inode);
}

}  // namespace

bool ParseSnapshotFileLine(std::string_view line, TSnapshotFileLine* out, std::string* error) {
  std::string_view fields[7];
  const int count = SplitFields(line, fields, 7);
  // With only a name, fields[1] is still empty, and the error quotes an empty size.
  const std::string_view sizeText = fields[1];
  out->Name = fields[0];
  // Each output field is reset, so a reused TSnapshotFileLine carries nothing over from the
  // previous line.
  out->Size = 0;
  out->DateM = 0;
  out->Blocks = -1;
  out->HasLinkKey = false;
  out->Device = out->Inode = 0;
  if (count < 2 || sizeText.empty() ||
      std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), out->Size).ptr !=
          sizeText.data() + sizeText.size()) {
    *error = "the size \"" + std::string(sizeText) + "\" is not a whole number";
    return false;
  }
  if (out->Size < 0) {
    *error = "the size \"" + std::string(sizeText) + "\" is negative";
    return false;
  }
  // DateM comes from the last-write field; the created field is not read.
  if (count >= 4 && !StrToDateTimeX(fields[3], &out->DateM)) {
    *error = "the date \"" + std::string(fields[3]) + "\" cannot be read";
    return false;
  }
  if (count >= 6) ParseBlocks(fields[5], out);
  if (count >= 7) ParseLinkKey(fields[6], out);
  return true;
}

std::string_view SnapshotFolderLinePath(std::string_view line) {
  // The leading bar is removed so that the path becomes the first field.
  if (!line.empty() && line.front() == '|') line.remove_prefix(1);
  std::string_view path;
  SplitFields(line, &path, 1);
  return path;
}

}  // namespace tarnfox
