/*
 * Escapes and unescapes names for snapshot lines, and recognises snapshot file names by their
 * extension. Escaping takes a fast path when every byte is plain and neither end is a space.
 * Otherwise it walks the name, keeping plain ASCII and well-formed UTF-8 sequences and writing
 * each other byte as "?" plus two upper-case hex digits. Unescaping reverses only well-formed
 * "?XX" triples.
 */
#include "core/snapshot/SnapshotNames.h"

#include <algorithm>

namespace tarnfox {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// True for the bytes that never need an escape inside a name: printable ASCII but "?" and "|".
bool IsPlainByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '?' && c != '|'; }

bool NeedsNoEscape(std::string_view name) {
  for (unsigned char c : name) {
    if (!IsPlainByte(c)) return false;
  }
  // A space at either end must be escaped, so such a name takes the slow path; the empty name
  // needs no escape.
  return name.empty() || (name.front() != ' ' && name.back() != ' ');
}

// Length of the well-formed UTF-8 sequence starting at text[i] with a lead byte of 0x80 or
// more, or 0 when the lead byte starts none (the ranges of the Unicode standard, table 3-7:
// no overlongs, no surrogates, nothing above U+10FFFF).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto at = [&](size_t k) -> unsigned { return static_cast<unsigned char>(text[i + k]); };
  const size_t left = text.size() - i;
  const unsigned lead = at(0);
  // The range is narrowed for some leads: E0 needs A0 or more and F0 needs 90 or more (no
  // overlongs), ED stops at 9F (no surrogates) and F4 at 8F (nothing above U+10FFFF).
  unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the name returns 0. Its lead is then escaped alone, and each
  // continuation byte after it starts no sequence, so it is escaped too.
  if (left < length || at(1) < low || at(1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  }
  return length;
}

void AppendEscapedByte(std::string& out, unsigned char c) {
  out += '?';
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0x0F];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void AppendEscapedSnapshotName(std::string& out, std::string_view name) {
  if (NeedsNoEscape(name)) {
    out.append(name);
    return;
  }
  out.reserve(out.size() + name.size() + 8);
  size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      // For example " a " becomes "?20a?20", while "a b" keeps its inner space.
      const bool edgeSpace = c == ' ' && (i == 0 || i + 1 == name.size());
      if (IsPlainByte(c) && !edgeSpace) {
        out += static_cast<char>(c);
      } else {
        AppendEscapedByte(out, c);
      }
      ++i;
      continue;
    }
    if (size_t length = Utf8SequenceLength(name, i); length > 0) {
      out.append(name.substr(i, length));
      i += length;
    } else {
      AppendEscapedByte(out, c);
      ++i;
    }
  }
}

std::string EscapeSnapshotName(std::string_view name) {
  std::string out;
  AppendEscapedSnapshotName(out, name);
  return out;
}

std::string UnescapeSnapshotName(std::string_view stored) {
  if (stored.find('?') == std::string_view::npos) return std::string(stored);
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    // Only upper-case hex is read, matching what AppendEscapedByte writes: "?7C" becomes "|", but
    // "?7c" and a trailing "?4" stay as they are.
    if (stored[i] == '?' && i + 2 < stored.size() && HexValue(stored[i + 1]) >= 0 &&
        HexValue(stored[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(stored[i + 1]) * 16 + HexValue(stored[i + 2]));
      i += 2;
    } else {
      out += stored[i];
    }
  }
  return out;
}

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasExtension(std::string_view path, std::string_view extension) {
  // With no "/", npos + 1 wraps to 0, so the whole path is the name.
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  // Requiring a longer name keeps a bare ".snapshot" from counting.
  if (name.size() <= extension.size()) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(),
                    [](char a, char b) { return AsciiLower(a) == b; });
}

}  // namespace

bool IsSnapshotFileName(std::string_view path) { return HasExtension(path, kSnapshotExtension); }

bool IsTempSnapshotFileName(std::string_view path) {
  return HasExtension(path, kTempSnapshotExtension);
}

std::string_view WithoutSnapshotExtension(std::string_view path) {
  for (std::string_view extension : {kSnapshotExtension, kTempSnapshotExtension}) {
    if (HasExtension(path, extension)) return path.substr(0, path.size() - extension.size());
  }
  return path;
}

}  // namespace tarnfox
