#include "core/support/Compare.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <cstring>

namespace tarnfox {

namespace {

// Keys of malformed bytes lie above the last code point.
constexpr char32_t kMalformedByteBase = 0x110000;

constexpr bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr unsigned FoldAscii(unsigned c) { return c - 'A' < 26u ? c + 32 : c; }

class TCaseFolder {
 public:
  TCaseFolder() : Locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    // Most names outside ASCII use Latin, Greek or Cyrillic letters: a table spares those the
    // call into the C library.
    for (char32_t c = 0; c < Table.size(); ++c)
      Table[c] =
          Locale ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), Locale)) : FoldAscii(c);
  }
  // The locale is never freed: comparisons may still run while static objects are destroyed.

  char32_t Fold(char32_t c) const {
    if (c < Table.size()) return Table[c];
    if (!Locale || c >= kMalformedByteBase) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), Locale));
  }

 private:
  locale_t Locale;
  std::array<char32_t, 0x800> Table;
};

const TCaseFolder& Folder() {
  static const TCaseFolder folder;
  return folder;
}

// Decodes the character at s[*i] and moves past it. A byte that does not start a well-formed
// sequence (overlong forms and surrogates included) is taken alone, so every byte that is not a
// continuation byte starts a character whatever precedes it.
char32_t Decode(const unsigned char* s, size_t n, size_t* i) {
  const unsigned char lead = s[*i];
  if (lead < 0x80) {
    ++*i;
    return lead;
  }
  size_t length;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++*i;
    return kMalformedByteBase + lead;
  }
  if (n - *i < length || s[*i + 1] < low || s[*i + 1] > high) {
    ++*i;
    return kMalformedByteBase + lead;
  }
  for (size_t k = 1; k < length; ++k) {
    if (!IsContinuation(s[*i + k])) {
      ++*i;
      return kMalformedByteBase + lead;
    }
    c = c << 6 | (s[*i + k] & 0x3F);
  }
  *i += length;
  return c;
}

void Encode(std::string& out, char32_t c) {
  if (c >= kMalformedByteBase) {
    out.push_back(static_cast<char>(c - kMalformedByteBase));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Where a case-insensitive comparison has to start: the character holding the first byte that
// differs. Equal bytes before it decode to equal characters, and most names in one folder, or
// paths in one tree, share long prefixes. With `wholeDigitRuns`, a digit run reaching into the
// difference is taken from its start, since its value decides.
size_t StartOfDifference(const unsigned char* a, size_t na, const unsigned char* b, size_t nb,
                         bool wholeDigitRuns) {
  const size_t n = na < nb ? na : nb;
  size_t p = 0;
  for (; p + 8 <= n; p += 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a + p, 8);
    std::memcpy(&wb, b + p, 8);
    if (wa != wb) break;
  }
  while (p < n && a[p] == b[p]) ++p;
  while (p > 0 && ((p < na && IsContinuation(a[p])) || (p < nb && IsContinuation(b[p])))) --p;
  if (wholeDigitRuns)
    while (p > 0 && IsDigit(a[p - 1])) --p;
  return p;
}

int Sign(int64_t d) { return (d > 0) - (d < 0); }

}  // namespace

int CompareInt64(int64_t a, int64_t b) { return (a > b) - (a < b); }

int CompareSingle(float a, float b) { return a > b ? 1 : a == b ? 0 : -1; }

int CompareDate(TDateTime a, TDateTime b) { return a > b ? 1 : a == b ? 0 : -1; }

int CompareNamesCIThenBytes(std::string_view a, std::string_view b) {
  const int c = CompareStringCI_101(a, b);
  if (c != 0) return c;
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareStringCI_101(std::string_view as, std::string_view bs) {
  const unsigned char* a = Bytes(as);
  const unsigned char* b = Bytes(bs);
  const size_t na = as.size(), nb = bs.size();
  size_t ia = StartOfDifference(a, na, b, nb, false);
  size_t ib = ia;
  while (ia < na && ib < nb) {
    if ((a[ia] | b[ib]) < 0x80) {
      const unsigned ca = FoldAscii(a[ia++]), cb = FoldAscii(b[ib++]);
      if (ca != cb) return ca < cb ? -1 : 1;
      continue;
    }
    const TCaseFolder& folder = Folder();
    const char32_t ca = folder.Fold(Decode(a, na, &ia));
    const char32_t cb = folder.Fold(Decode(b, nb, &ib));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return ia < na ? 1 : ib < nb ? -1 : 0;
}

int StrCmpLogicalW_101(std::string_view as, std::string_view bs) {
  const unsigned char* a = Bytes(as);
  const unsigned char* b = Bytes(bs);
  const size_t na = as.size(), nb = bs.size();
  size_t ia = StartOfDifference(a, na, b, nb, true);
  size_t ib = ia;
  int leadingZeros = 0;  // the first difference in leading zeros, the last resort
  while (ia < na && ib < nb) {
    if (IsDigit(a[ia]) && IsDigit(b[ib])) {
      // Values compare without conversion: drop the leading zeros, then the longer run of
      // significant digits is the larger number, and equal lengths compare digit by digit.
      size_t sa = ia, sb = ib;
      while (sa < na && a[sa] == '0') ++sa;
      while (sb < nb && b[sb] == '0') ++sb;
      size_t ea = sa, eb = sb;
      while (ea < na && IsDigit(a[ea])) ++ea;
      while (eb < nb && IsDigit(b[eb])) ++eb;
      if (ea - sa != eb - sb) return ea - sa < eb - sb ? -1 : 1;
      if (const int c = std::memcmp(a + sa, b + sb, ea - sa); c != 0) return c < 0 ? -1 : 1;
      if (leadingZeros == 0)
        leadingZeros = Sign(static_cast<int64_t>(sa - ia) - static_cast<int64_t>(sb - ib));
      ia = ea;
      ib = eb;
      continue;
    }
    if ((a[ia] | b[ib]) < 0x80) {
      const unsigned ca = FoldAscii(a[ia++]), cb = FoldAscii(b[ib++]);
      if (ca != cb) return ca < cb ? -1 : 1;
      continue;
    }
    const TCaseFolder& folder = Folder();
    const char32_t ca = folder.Fold(Decode(a, na, &ia));
    const char32_t cb = folder.Fold(Decode(b, nb, &ib));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return ia < na ? 1 : ib < nb ? -1 : leadingZeros;
}

int CompareDirectories101_with_CompareText(std::string_view a, std::string_view b, char separator) {
  bool moreA = !a.empty(), moreB = !b.empty();
  while (moreA && moreB) {
    const size_t endA = a.find(separator), endB = b.find(separator);
    if (const int c = CompareStringCI_101(a.substr(0, endA), b.substr(0, endB)); c != 0) return c;
    moreA = endA != std::string_view::npos;
    moreB = endB != std::string_view::npos;
    if (moreA) a.remove_prefix(endA + 1);
    if (moreB) b.remove_prefix(endB + 1);
  }
  return moreA ? 1 : moreB ? -1 : 0;
}

void AppendLowerCaseUtf8(std::string& out, std::string_view text) {
  const unsigned char* s = Bytes(text);
  const size_t n = text.size();
  out.reserve(out.size() + n);
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      out.push_back(static_cast<char>(FoldAscii(s[i++])));
      continue;
    }
    Encode(out, Folder().Fold(Decode(s, n, &i)));
  }
}

std::string LowerCaseUtf8(std::string_view text) {
  std::string out;
  AppendLowerCaseUtf8(out, text);
  return out;
}

}  // namespace tarnfox
