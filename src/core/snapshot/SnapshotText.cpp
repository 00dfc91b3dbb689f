/*
 * Holds snapshot text in one string with a cursor and splits it into lines at CR LF, a lone CR or
 * a lone LF. With a source, ReadUntilLineEnds pulls pieces until the line at the cursor is
 * complete. ReadNextPiece first drops everything before the last line read and counts those bytes
 * in Discarded, so Position and Seek stay absolute. NextCr and NextLf cache the next terminators
 * and must be forgotten whenever offsets move.
 */
#include "core/snapshot/SnapshotText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarnfox {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

size_t FindByte(const std::string& text, size_t from, char byte) {
  const void* hit = std::memchr(text.data() + from, byte, text.size() - from);
  // No hit gives Text.size(), the "none" value that the cached offsets use.
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
}

bool IsTerminator(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void TSnapshotText::Assign(std::string text) {
  Clear();
  Text = std::move(text);
  Begin = std::string_view(Text).starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  Rewind();
}

void TSnapshotText::AssignSource(std::unique_ptr<TTextSource> source) {
  Clear();
  Source = std::move(source);
  BomChecked = false;
}

TStatus TSnapshotText::SourceStatus() const {
  return Source && SourceEnded ? Source->Status() : TStatus::Ok();
}

void TSnapshotText::ReadNextPiece() {
  if (!Held && LastLineStart > 0) {
    // The line last read stays, for UnreadLine.
    Text.erase(0, LastLineStart);
    Discarded += LastLineStart;
    Cursor -= LastLineStart;
    LastLineStart = Begin = 0;
  }
  // Erasing shifted every offset, and the new piece may hold a nearer terminator than a cached
  // "none".
  ForgetTerminators();
  if (BeforeReading) BeforeReading();
  if (!Source->ReadPiece(&Text)) SourceEnded = true;
}

void TSnapshotText::ReadUntilLineEnds() {
  while (!BomChecked) {
    // Three bytes, or a source that ended sooner, settle whether a byte order mark leads the text.
    if (Text.size() >= kUtf8Bom.size() || SourceEnded) {
      Begin = std::string_view(Text).starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
      Cursor = LastLineStart = Begin;
      BomChecked = true;
    } else {
      ReadNextPiece();
    }
  }
  while (!SourceEnded) {
    if (Cursor < Text.size()) {
      if (NextCr == kUnknown || NextCr < Cursor) NextCr = FindByte(Text, Cursor, '\r');
      if (NextLf == kUnknown || NextLf < Cursor) NextLf = FindByte(Text, Cursor, '\n');
      const size_t end = std::min(NextCr, NextLf);
      // A CR at the very end may be the first half of a CR LF.
      const bool complete = end + 1 < Text.size() || (end + 1 == Text.size() && Text[end] == '\n');
      // An unterminated stretch longer than kLongestStreamedLine bytes is returned for ReadLine to
      // cut.
      if (complete || end - Cursor > kLongestStreamedLine) return;
    }
    ReadNextPiece();
  }
}

void TSnapshotText::AddLine(std::string_view line) {
  if (Text.size() > Begin && !IsTerminator(Text.back())) {
    // The last line had no terminator; a reader that already took it must not see the
    // terminator added now as one more, empty line.
    const bool atEnd = Cursor == Text.size();
    Text += '\n';
    if (atEnd) Cursor = Text.size();
  }
  Text.append(line);
  Text += '\n';
  ForgetTerminators();
}

void TSnapshotText::Clear() {
  Source.reset();
  BeforeReading = nullptr;
  SourceEnded = false;
  BomChecked = true;
  Held = false;
  Discarded = 0;
  std::string().swap(Text);  // bodies are large: give the memory back, not just the length
  Begin = 0;
  Rewind();
}

bool TSnapshotText::ReadLine(std::string_view* line) {
  if (Source) ReadUntilLineEnds();
  const size_t size = Text.size();
  if (Cursor >= size) return false;
  if (NextCr == kUnknown || NextCr < Cursor) NextCr = FindByte(Text, Cursor, '\r');
  if (NextLf == kUnknown || NextLf < Cursor) NextLf = FindByte(Text, Cursor, '\n');
  size_t end = std::min(NextCr, NextLf);
  // No terminator was found. A source that ended with a fault loses its final line; a source still
  // going hands out the first kLongestStreamedLine + 1 bytes.
  if (Source && end == size) {
    if (SourceEnded && !Source->Status().ok()) {
      Cursor = size;  // cut off by the fault
      return false;
    }
    if (!SourceEnded) end = Cursor + kLongestStreamedLine + 1;  // overlong: cut
  }
  *line = std::string_view(Text.data() + Cursor, end - Cursor);
  LastLineStart = Cursor;
  CanUnread = true;
  ++LineNo;
  // After a cut, Text[end] is no terminator, so the cursor stays there and the rest is read as the
  // next line.
  if (end >= size || (Source && !IsTerminator(Text[end]))) {
    Cursor = end;
  } else if (Text[end] == '\r' && end + 1 < size && Text[end + 1] == '\n') {
    Cursor = end + 2;
  } else {
    Cursor = end + 1;
  }
  return true;
}

void TSnapshotText::UnreadLine() {
  if (!CanUnread) return;
  // The cached terminator offsets stay right: they were searched from at most LastLineStart
  // and the line itself holds no terminator.
  Cursor = LastLineStart;
  CanUnread = false;
  --LineNo;
}

void TSnapshotText::Rewind() {
  Cursor = LastLineStart = Begin;
  CanUnread = false;
  LineNo = 0;
  ForgetTerminators();
}

void TSnapshotText::Seek(size_t position) {
  // Turns the absolute position into an offset into Text, then clamps it between Begin and the
  // end.
  position = std::clamp(position - std::min(position, Discarded), Begin, Text.size());
  if (position >= Cursor) {
    LineNo += LinesBetween(Cursor, position);
  } else {
    LineNo -= std::min(LineNo, LinesBetween(position, Cursor));
  }
  Cursor = LastLineStart = position;
  CanUnread = false;
  ForgetTerminators();
}

size_t TSnapshotText::LinesBetween(size_t from, size_t to) const {
  size_t count = 0;
  for (size_t i = from; i < to; ++i) {
    const char c = Text[i];
    // A CR directly before an LF is skipped, so CR LF counts once, through its LF.
    if (c == '\n' || (c == '\r' && (i + 1 >= Text.size() || Text[i + 1] != '\n'))) ++count;
  }
  // A final line without a terminator still counts.
  if (to == Text.size() && to > from && !IsTerminator(Text.back())) ++count;
  return count;
}

size_t TSnapshotText::LineCount() const { return LinesBetween(Begin, Text.size()); }

std::vector<std::string> TSnapshotText::Lines() const {
  return SplitTextLines(std::string_view(Text).substr(Begin));
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

}  // namespace tarnfox
