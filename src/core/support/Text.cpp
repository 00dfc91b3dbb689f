/*
 * Formats numbers, sizes and durations as display text, and splits and matches filter words.
 * FormatN, FormatF and IntToStrN share FormatNumber, which gets exact fixed digits from to_chars
 * and rounds a tie away from zero itself whenever IsHalfway detects one; it then adds the sign and
 * optional thousands commas. Matching runs SplitFilterWords, then PrepareMatchTerms to lower-case
 * the terms and sort them into required and excluded, then IsMatch or IsMatchLowerCase per text.
 */
#include "core/support/Text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/support/Compare.h"

namespace tarnfox {

namespace {

constexpr int kMaxDecimals = 18;

// True when `magnitude` lies exactly halfway between two multiples of 10^-decimals. With the
// value written as m * 2^e (m odd), value * 10^decimals * 2 = m * 5^decimals * 2^(e+decimals+1)
// is an odd integer exactly when e = -(decimals + 1).
bool IsHalfway(double magnitude, int decimals) {
  if (magnitude == 0) return false;
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  // frexp leaves the fraction in [0.5, 1), so scaling by 2^53 gives the exact integer mantissa,
  // and its trailing zero bits lift the exponent to that of the odd m. Example: 2.5 = 5 * 2^-1, so
  // e = -1, a tie for 0 decimals.
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  return exponent - 53 + std::countr_zero(mantissa) == -(decimals + 1);
}

// Digits of `magnitude` rounded to `decimals` places, halves away from zero. to_chars rounds
// halves to even and, unlike snprintf, never uses the locale's decimal point.
std::string_view RoundedDigits(double magnitude, int decimals, char (&buffer)[400]) {
  char* const first = buffer + 1;  // room for a carry into a new leading digit
  // The largest double prints 309 integer digits, so with a point and at most 19 decimals it fits
  // after the carry slot.
  char* const last = buffer + sizeof buffer;
  if (!IsHalfway(magnitude, decimals)) {
    char* end = std::to_chars(first, last, magnitude, std::chars_format::fixed, decimals).ptr;
    return {first, static_cast<size_t>(end - first)};
  }
  // A halfway value is exact with one more decimal, which is a 5: drop it and round up.
  char* end = std::to_chars(first, last, magnitude, std::chars_format::fixed, decimals + 1).ptr;
  // For 0.125 at 2 decimals, to_chars gives "0.125"; the 5 is dropped and the loop below turns
  // "0.12" into "0.13".
  --end;
  if (decimals == 0) --end;  // the decimal point
  for (char* p = end - 1;; --p) {
    // Every digit was a 9 and became 0. For 9.5 at 0 decimals, "9" became "0" and the slot before
    // it takes "1", giving "10".
    if (p < first) {
      buffer[0] = '1';
      return {buffer, static_cast<size_t>(end - buffer)};
    }
    if (*p == '.') continue;
    if (*p != '9') {
      ++*p;
      break;
    }
    *p = '0';
  }
  return {first, static_cast<size_t>(end - first)};
}

void AppendGrouped(std::string& out, std::string_view integerDigits) {
  for (size_t i = 0; i < integerDigits.size(); ++i) {
    // A comma goes where the count of digits left is a multiple of three: "1234567" gives
    // "1,234,567".
    if (i > 0 && (integerDigits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(integerDigits[i]);
  }
}

std::string FormatNumber(int decimals, double value, bool grouped) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[400];
  const std::string_view digits =
      RoundedDigits(std::fabs(value), std::clamp(decimals, 0, kMaxDecimals), buffer);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 2);
  // The minus sign appears only when some digit is nonzero: -0.001 with 2 decimals prints "0.00",
  // as -0.0 does.
  if (std::signbit(value) && digits.find_first_not_of("0.") != std::string_view::npos)
    out.push_back('-');
  const size_t point = std::min(digits.find('.'), digits.size());
  if (grouped)
    AppendGrouped(out, digits.substr(0, point));
  else
    out.append(digits.substr(0, point));
  out.append(digits.substr(point));
  return out;
}

}  // namespace

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string FormatN(int decimals, double value) { return FormatNumber(decimals, value, true); }

std::string FormatF(int decimals, double value) { return FormatNumber(decimals, value, false); }

std::string FormatGroupedInteger(bool negative, uint64_t magnitude) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  std::string out;
  if (negative && magnitude != 0) out.push_back('-');
  AppendGrouped(out, std::string_view(digits, static_cast<size_t>(end - digits)));
  return out;
}

std::string IntToStrN(double value) { return FormatNumber(0, value, true); }

std::string IntToStrN_WithSign(double value) {
  std::string text = IntToStrN(value);
  // Positive values, zero, and negatives within 0.00001 of zero get a leading "+".
  if (value >= 0 || std::fabs(value) < 0.00001) text.insert(text.begin(), '+');
  return text;
}

std::string SizeToGBMB(int64_t bytes) {
  // Below 1024 the count is shown whole with "b" (512 gives "512b"); further down, 1536 gives
  // "1.50KB".
  if (bytes < 1024) return IntToStrN(bytes) + "b";
  const auto value = static_cast<double>(bytes);
  if (bytes < 1048576) return FormatN(2, value / 1024) + "KB";
  if (bytes < 1073741824) return FormatN(2, value / 1048576) + "MB";
  return FormatN(2, value / 1073741824) + "GB";
}

std::string PercDiff(int decimals, float oldValue, float newValue) {
  // A base this close to zero gives no percentage at all, only an empty text.
  if (std::fabs(oldValue) < 0.00001f) return {};
  const float percent = (newValue - oldValue) / oldValue * 100.0f;
  // From 50 to 75 is 25 / 50 * 100 = 50, shown as "+50.00%" with 2 decimals; a fall gets its "-"
  // from FormatN.
  std::string text = newValue > oldValue ? "+" : "";
  text += FormatN(decimals, percent);
  text += '%';
  return text;
}

std::string SecondsToFreeText(uint64_t seconds) {
  const uint64_t parts[] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
  static constexpr const char* kUnits[] = {"d ", "h ", "m ", "s "};
  std::string text;
  for (int i = 0; i < 4; ++i) {
    // Zero units are left out, except the seconds when nothing came before: 3605 gives "1h 5s",
    // and 0 gives "0s".
    if (parts[i] > 0 || (i == 3 && text.empty())) {
      text += std::to_string(parts[i]);
      text += kUnits[i];
    }
  }
  text.pop_back();
  return text;
}

std::string TimeSpanToFreeText(double spanDays) {
  double milliseconds = std::round(std::fabs(spanDays) * 86400000.0);
  // The negated test also catches NaN, taken as 0, and spans beyond uint64_t, capped at 1.8e19 ms,
  // before the cast. Example: 1.5 days is 129600000 ms, which is 129600 s, giving "1d 12h".
  if (!(milliseconds < 1.8e19)) milliseconds = std::isnan(milliseconds) ? 0 : 1.8e19;
  const std::string text = SecondsToFreeText(static_cast<uint64_t>(milliseconds) / 1000);
  return spanDays < 0 ? "(-)" + text : text;
}

std::string EscapeAmpersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    // "A&B" becomes "A&&B".
    if (c == '&') out.push_back('&');
  }
  return out;
}

std::vector<std::string> SplitFilterWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  auto finishWord = [&] {
    const std::string_view trimmed = TrimBlanks(word);
    if (!trimmed.empty()) words.emplace_back(trimmed);
    word.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Inside quotes a doubled quote stands for one, so the text "say ""hi""" in quotes gives the
      // word say "hi". An unclosed quote keeps the rest of the text in one word.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        word.push_back('"');
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ' ' && !quoted) {
      finishWord();
    } else {
      word.push_back(c);
    }
  }
  finishWord();
  return words;
}

TMatchTerms PrepareMatchTerms(const std::vector<std::string>& terms) {
  TMatchTerms prepared;
  for (const std::string& term : terms) {
    std::string lower = LowerCaseUtf8(TrimBlanks(term));
    if (lower.empty()) continue;
    // A lone "-" yields no term at all.
    if (lower.front() == '-') {
      // The rest of an exclusion is not trimmed again: "- x" excludes " x".
      if (lower.size() > 1) prepared.Excluded.push_back(lower.substr(1));
    } else {
      prepared.Required.push_back(std::move(lower));
    }
  }
  return prepared;
}

bool IsMatch(const TMatchTerms& terms, std::string_view text) {
  // With no terms every text matches, without lower-casing it.
  if (terms.Required.empty() && terms.Excluded.empty()) return true;
  // Searches run over millions of entries; keep the lower-cased copy's buffer between calls.
  thread_local std::string lower;
  lower.clear();
  AppendLowerCaseUtf8(lower, TrimBlanks(text));
  return IsMatchLowerCase(terms, lower);
}

bool IsMatchLowerCase(const TMatchTerms& terms, std::string_view lowerText) {
  const std::string_view lower = TrimBlanks(lowerText);
  // Exclusions are tested first, and any one found rejects the text; then every required term must
  // occur somewhere as a substring.
  for (const std::string& term : terms.Excluded)
    if (lower.find(term) != std::string_view::npos) return false;
  for (const std::string& term : terms.Required)
    if (lower.find(term) == std::string_view::npos) return false;
  return true;
}

bool IsMatch(const std::vector<std::string>& terms, std::string_view text) {
  return IsMatch(PrepareMatchTerms(terms), text);
}

bool HoldsAnyOf(std::string_view text, char a, char b, char c, char d) {
#if defined(__SSE2__)
  if (text.empty()) return false;
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c),
                vd = _mm_set1_epi8(d);
  auto holds = [&](const char* p) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, vc), _mm_cmpeq_epi8(block, vd)));
    return _mm_movemask_epi8(hits) != 0;
  };
  const char* p = text.data();
  const size_t n = text.size();
  if (n < 16) {
    // A short text (most file names) is looked at as one block, filled up with its own first
    // byte, which cannot change the answer.
    char block[16];
    std::memset(block, p[0], sizeof block);
    std::memcpy(block, p, n);
    return holds(block);
  }
  // For 20 bytes, the block at 0 covers bytes 0 to 15 and the tail block from 4 covers 4 to 19. A
  // length that is a multiple of 16 needs no tail.
  for (size_t at = 0; at + 16 <= n; at += 16)
    if (holds(p + at)) return true;
  // The last bytes, as the block that ends the text (it overlaps the one before).
  return n % 16 != 0 && holds(p + n - 16);
#else
  for (const char x : text)
    if (x == a || x == b || x == c || x == d) return true;
  return false;
#endif
}

}  // namespace tarnfox
