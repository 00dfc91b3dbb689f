#include "core/support/Wildcard.h"

namespace tarnfox {

namespace {

// Length of the character that starts at `p`: a well-formed UTF-8 sequence, else one byte.
size_t CharLength(std::string_view s, size_t p) {
  const auto lead = static_cast<unsigned char>(s[p]);
  size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (p + n > s.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[p + i]) & 0xC0) != 0x80) return 1;
  return n;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool TWildcardMask::Matches(std::string_view name) const {
  const std::string_view pattern = Pattern;
  size_t p = 0, n = 0;
  // Where to resume after the last "*": the pattern just past it, and the name position it has
  // swallowed up to. Backtracking only to the last star keeps the match linear in practice.
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        const size_t length = CharLength(name, n);
        ++p;
        n += length;
        continue;
      }
      if (FoldAscii(pattern[p]) == FoldAscii(name[n])) {
        ++p;
        ++n;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    starN += CharLength(name, starN);
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tarnfox
