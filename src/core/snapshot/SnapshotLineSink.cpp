/*
 * Turns the tree walk's open-folder, file and close-folder calls into snapshot body lines handed
 * to the body writer. Path holds the full path of the open folder, and ParentLengths holds the
 * length it had before each open, so CloseFolder cuts it back without keeping folder names. Folder
 * lines carry the escaped path with its final separator; file lines carry AppendFileLine's fields
 * plus the optional disk-usage fields.
 */
#include "core/snapshot/SnapshotLineSink.h"

#include <charconv>

#include "core/snapshot/SnapshotNames.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

void AppendNumber(std::string& line, uint64_t value) {
  // 24 characters hold any 64-bit value, which needs at most 20 digits.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line.append(digits, end);
}

}  // namespace

void AppendFileLine(std::string& line, std::string_view name, int64_t size, TFileTime created,
                    TFileTime lastWrite, uint32_t attributes) {
  AppendEscapedSnapshotName(line, name);
  line.push_back('|');
  AppendNumber(line, static_cast<uint64_t>(size));
  line.push_back('|');
  AppendFileTimeToStrX(line, created);
  line.push_back('|');
  AppendFileTimeToStrX(line, lastWrite);
  line.push_back('|');
  AppendNumber(line, attributes);
}

void AppendDiskUsageFields(std::string& line, const TSinkFile& file) {
  const bool linked = file.LinkCount > 1;
  // Example: 8 blocks and one link give "|8"; unknown blocks and two links give "||2049:77", the
  // empty blocks field keeping device:inode in the seventh place.
  if (file.Blocks < 0 && !linked) return;
  line.push_back('|');
  if (file.Blocks >= 0) AppendNumber(line, static_cast<uint64_t>(file.Blocks));
  if (!linked) return;
  line.push_back('|');
  AppendNumber(line, file.Device);
  line.push_back(':');
  AppendNumber(line, file.Inode);
}

void TSnapshotLineSink::OpenFolder(const TSinkFolder& folder, int32_t level) {
  ParentLengths.push_back(Path.size());
  // The root's name is its whole path; deeper folders append their name and "/".
  if (level == 0)
    Path = ForceTrailingBackslash(folder.Name);
  else
    Path.append(folder.Name).push_back('/');

  Line.clear();
  Line.push_back('|');
  AppendEscapedSnapshotName(Line, Path);
  // The root line carries only its path, with no dates or attributes.
  if (level > 0) {
    Line.push_back('|');
    AppendFileTimeToStrX(Line, folder.CreationTime);
    Line.push_back('|');
    AppendFileTimeToStrX(Line, folder.LastWriteTime);
    Line.push_back('|');
    AppendNumber(Line, folder.Attributes);
  }
  Lines.AddLine(Line);
}

void TSnapshotLineSink::AddFile(const TSinkFile& file) {
  Line.clear();
  AppendFileLine(Line, file.Name, file.Size, file.CreationTime, file.LastWriteTime,
                 file.Attributes);
  AppendDiskUsageFields(Line, file);
  Lines.AddLine(Line);
}

void TSnapshotLineSink::CloseFolder(const TFolderTotals&) {
  // The length saved at open restores the parent's path.
  Path.resize(ParentLengths.back());
  ParentLengths.pop_back();
}

}  // namespace tarnfox
