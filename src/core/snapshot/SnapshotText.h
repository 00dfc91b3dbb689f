// The body lines of a snapshot, kept as one block of text with a read cursor. Bodies of large
// scans hold millions of lines; one string avoids a heap block per line and lets the reader
// hand out views into it. A text can also be read from a source as its lines are read, holding
// only the lines not yet read (AssignSource).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/snapshot/TextSources.h"

namespace tarnfox {

// Lines end at CR LF, a lone CR or a lone LF. A final line without a terminator counts; a text
// that ends with a terminator has no empty line after it.
//
// Not thread-safe; a text is filled and then read by one thread at a time.
class TSnapshotText {
 public:
  // Takes the text and rewinds. A leading UTF-8 byte order mark is not part of the first line.
  void Assign(std::string text);
  // Reads the text from `source` piece by piece as the lines are read; what has been read is
  // let go (but see HoldText), so a text of any length is read in little memory. The last line
  // counts only when the source ended complete: a line cut off by a fault could pass for a
  // whole one (a size "12" of "1234"). A line without a terminator longer than
  // kLongestStreamedLine is handed out cut after kLongestStreamedLine + 1 bytes.
  void AssignSource(std::unique_ptr<TTextSource> source);
  // Ok until the source has ended; then why it ended early, or Ok. Ok for a text without one.
  TStatus SourceStatus() const;
  // While held, nothing read from the source is let go, so that Rewind still works.
  void HoldText(bool hold) { Held = hold; }
  // Called before each piece is read from the source, which may wait for a disk: a reader
  // that holds a lock others need lets go of it here.
  void SetBeforeReadingHook(std::function<void()> hook) { BeforeReading = std::move(hook); }
  // Appends one line. REQUIRES: `line` holds no CR or LF; no source.
  // The cursor does not move.
  void AddLine(std::string_view line);
  // Drops the text and its source (which stops reading).
  void Clear();
  // REQUIRES: no source.
  bool Empty() const { return Text.size() <= Begin; }

  // Stores the next line in *line and returns true; returns false at the end. The view stays
  // valid until the next ReadLine or a change of the text (Assign, AddLine, Clear).
  bool ReadLine(std::string_view* line);
  // Moves the cursor back to the start of the line last read. Only one step is remembered: a
  // second call without a ReadLine between them does nothing.
  void UnreadLine();
  // 1-based number of the line last read (0 before the first), for error messages.
  size_t LineNumber() const { return LineNo; }
  // REQUIRES: with a source, nothing has been let go yet (HoldText).
  void Rewind();

  // Byte offset of the cursor from the start of the text.
  size_t Position() const { return Discarded + Cursor; }
  // Accepts only values that Position returned for this text, and with a source only those
  // not let go yet. Keeps LineNumber right by counting the lines it passes over.
  void Seek(size_t position);

  // Both scan the whole text; meant for tests and diagnostics, not for loading. REQUIRES: no
  // source.
  size_t LineCount() const;
  std::vector<std::string> Lines() const;

  static constexpr size_t kLongestStreamedLine = size_t{1} << 20;

 private:
  // With a source: reads pieces until the line at the cursor is complete (or overlong), or the
  // source has ended.
  void ReadUntilLineEnds();
  void ReadNextPiece();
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

  std::unique_ptr<TTextSource> Source;
  std::function<void()> BeforeReading;
  bool SourceEnded = false;
  bool BomChecked = true;  // false until a source's first bytes have been looked at
  bool Held = false;
  size_t Discarded = 0;  // bytes of a source's text let go before Text[0]
};

// The lines of a text by the same rules as TSnapshotText, without skipping a byte order mark.
std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace tarnfox
