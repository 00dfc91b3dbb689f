// Number, size and span texts, and the word filter shared by every search box.
//
// All numbers use one fixed English form, "," between thousands groups and "." before the
// decimals, whatever the process locale says (the GUI toolkit switches the C locale to the
// user's, and a German locale would otherwise turn 1,234.5 into 1.234,5). Rounding to the
// requested decimals is to the nearest, halves away from zero (2.5 gives 3, 0.125 gives 0.13).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarnfox {

// `value` with `decimals` decimals (clamped to 0..18) and "," between thousands groups.
// A value that rounds to zero has no minus sign. NaN and infinities read "NAN", "INF", "-INF".
// `text` without the blanks and control characters (bytes up to " ") at both ends.
std::string_view TrimBlanks(std::string_view text);

std::string FormatN(int decimals, double value);
// The same without thousands separators.
std::string FormatF(int decimals, double value);

// Whole numbers with "," between thousands groups. Integers are exact over their full range;
// a floating value is rounded first.
std::string FormatGroupedInteger(bool negative, uint64_t magnitude);
std::string IntToStrN(double value);
template <std::integral T>
std::string IntToStrN(T value) {
  if constexpr (std::is_signed_v<T>) {
    const auto wide = static_cast<int64_t>(value);
    return FormatGroupedInteger(
        wide < 0, wide < 0 ? 0 - static_cast<uint64_t>(wide) : static_cast<uint64_t>(wide));
  } else {
    return FormatGroupedInteger(false, static_cast<uint64_t>(value));
  }
}

// IntToStrN with a leading "+" when the value is positive or zero. A floating value counts as
// zero when its magnitude is below 0.00001.
std::string IntToStrN_WithSign(double value);
template <std::integral T>
std::string IntToStrN_WithSign(T value) {
  if constexpr (std::is_signed_v<T>) {
    if (value < 0) return IntToStrN(value);
  }
  return "+" + IntToStrN(value);
}

// The short size form: "1,023b", "1.00KB", "1,024.00KB", "12.50MB", "2,793.97GB". Below 1024
// (negative counts included) whole bytes; otherwise two decimals of the largest unit up to GB.
std::string SizeToGBMB(int64_t bytes);

// Percentage change from `oldValue` to `newValue`, computed in single precision: "+50.0%",
// "-50.0%". Empty when the old value is zero (magnitude below 0.00001). The "+" depends only on
// newValue > oldValue, so a negative old value can give "+-50.0%".
std::string PercDiff(int decimals, float oldValue, float newValue);

// "3d 4h 12m 5s": each non-zero part with its unit, "0s" for zero, no trailing blank.
std::string SecondsToFreeText(uint64_t seconds);
// A span given in days as SecondsToFreeText of its absolute whole seconds; "(-)" in front of a
// negative span. The span is rounded to milliseconds before the seconds are truncated, so that
// 3 s computed as a difference of two date-times does not read "2s".
std::string TimeSpanToFreeText(double spanDays);

// Doubles every "&" so that a label shows it instead of taking it as a shortcut mark.
std::string EscapeAmpersands(std::string_view text);

// Whether `text` holds any of the four bytes: one pass over 16 bytes at a time, for the texts
// that every line of a listing or every cache lookup writes (paths that nearly never hold them).
bool HoldsAnyOf(std::string_view text, char a, char b, char c, char d);

// Splits the text of a filter box into words: blanks separate words, a double quote opens or
// closes a quoted stretch in which blanks belong to the word, two double quotes inside a quoted
// stretch stand for one literal quote, and the quotes themselves are dropped. Words are trimmed
// and empty ones left out. Case is kept; IsMatch ignores it.
std::vector<std::string> SplitFilterWords(std::string_view text);

// Filter words prepared once for many IsMatch calls.
struct TMatchTerms {
  std::vector<std::string> Required;  // lower case, trimmed, non-empty
  std::vector<std::string> Excluded;  // the rest of each "-word", lower case, non-empty
};
TMatchTerms PrepareMatchTerms(const std::vector<std::string>& terms);

// The word rule of every filter: the text (lower-cased, trimmed) must contain every term and
// none of the "-" terms, as plain substrings ignoring case. A lone "-" and empty terms are
// ignored, so an empty list matches everything. Thread-safe.
bool IsMatch(const TMatchTerms& terms, std::string_view text);
bool IsMatch(const std::vector<std::string>& terms, std::string_view text);
// The same rule for a text the caller has lower-cased already (with AppendLowerCaseUtf8), for
// loops that build their texts in a buffer of their own.
bool IsMatchLowerCase(const TMatchTerms& terms, std::string_view lowerText);

}  // namespace tarnfox
