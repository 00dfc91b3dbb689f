// The body lines of a snapshot, kept as one block of text with a read cursor. Bodies of large
// scans hold millions of lines; one string avoids a heap block per line and lets the reader
// hand out views into it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnfox {

// Lines end at CR LF, a lone CR or a lone LF. A final line without a terminator counts; a text
// that ends with a terminator has no empty line after it.
//
// Not thread-safe; a text is filled and then read by one thread at a time.
class TSnapshotText {
 public:
  // Takes the text and rewinds. A leading UTF-8 byte order mark is not part of the first line.
  void Assign(std::string text);
  // Appends one line. REQUIRES: `line` holds no CR or LF. The cursor does not move.
  void AddLine(std::string_view line);
  void Clear();
  bool Empty() const { return Text.size() <= Begin; }

  // Stores the next line in *line and returns true; returns false at the end. The view stays
  // valid until the text is changed (Assign, AddLine, Clear).
  bool ReadLine(std::string_view* line);
  // Moves the cursor back to the start of the line last read. Only one step is remembered: a
  // second call without a ReadLine between them does nothing.
  void UnreadLine();
  // 1-based number of the line last read (0 before the first), for error messages.
  size_t LineNumber() const { return LineNo; }
  void Rewind();

  // Byte offset of the cursor; Seek accepts only values that Position returned for this text.
  // Seek keeps LineNumber right by counting the lines it passes over.
  size_t Position() const { return Cursor; }
  void Seek(size_t position);

  // Both scan the whole text; meant for tests and diagnostics, not for loading.
  size_t LineCount() const;
  std::vector<std::string> Lines() const;

 private:
  // Number of lines that start in [from, to); both are line starts or the end of the text.
  size_t LinesBetween(size_t from, size_t to) const;
  void ForgetTerminators() { NextCr = NextLf = kUnknown; }

  static constexpr size_t kUnknown = static_cast<size_t>(-1);

  std::string Text;
  size_t Begin = 0;  // 3 when the text starts with a byte order mark
  size_t Cursor = 0;
  size_t LastLineStart = 0;
  bool CanUnread = false;
  size_t LineNo = 0;
  // Cached offsets of the next CR and LF at or after the cursor (Text.size() when there is
  // none). Searching each byte once for each keeps texts with only CR or only LF terminators
  // linear instead of rescanning to the end on every line.
  size_t NextCr = kUnknown;
  size_t NextLf = kUnknown;
};

// The lines of a text by the same rules as TSnapshotText, without skipping a byte order mark.
std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace tarnfox
