/*
 * Pins the exact text the support helpers produce: grouped and fixed numbers, signed integers,
 * byte sizes, percentage changes and time spans, plus ampersand escaping, a byte search, and the
 * splitting and matching of filter words. Most tests run a table of inputs through one function
 * and compare whole strings, adding the input to each failure so a broken row names itself. The
 * locale test puts the previous C locale back before it asserts, so a failed expectation cannot
 * leave later tests formatting under another locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/support/DateTime.h"
#include "core/support/Text.h"

namespace tarnfox {
namespace {

struct NumberCase {
  int Decimals;
  double Value;
  const char* Grouped;  // FormatN
  const char* Fixed;    // FormatF
};

TEST(SupportText, FormatNAndFormatFRoundHalvesAwayFromZeroAndGroupThousands) {
  // The rows trace the rounding: 999.5 becomes 1000 and needs a new group, 0.125 at two decimals
  // gives 0.13 because halves go away from zero, and 99999.996 carries through every digit to
  // 100000.00.
  const std::vector<NumberCase> cases = {
      {0, 0, "0", "0"},
      {2, 1234567.891, "1,234,567.89", "1234567.89"},
      {1, -1234.56, "-1,234.6", "-1234.6"},
      {0, 999.5, "1,000", "1000"},  // carry into a new group
      {0, 2.5, "3", "3"},           // halfway: away from zero, not to even
      {0, -2.5, "-3", "-3"},
      {2, 0.125, "0.13", "0.13"},
      {2, 9.995, "9.99", "9.99"},  // the double lies just below the halfway point
      {1, 0.25, "0.3", "0.3"},
      {2, 99999.996, "100,000.00", "100000.00"},
      {0, -0.4, "0", "0"},  // no "-0"
      {3, 1e15, "1,000,000,000,000,000.000", "1000000000000000.000"},
      {-1, 7.6, "8", "8"},  // negative decimals count as none
      {2, std::nan(""), "NAN", "NAN"},
      {2, -std::numeric_limits<double>::infinity(), "-INF", "-INF"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Decimals) + " " + std::to_string(c.Value));
    EXPECT_EQ(FormatN(c.Decimals, c.Value), c.Grouped);
    EXPECT_EQ(FormatF(c.Decimals, c.Value), c.Fixed);
  }
}

TEST(SupportText, IntToStrNIsExactForIntegersAndRoundsFloats) {
  EXPECT_EQ(IntToStrN(int64_t{1234567}), "1,234,567");
  EXPECT_EQ(IntToStrN(std::numeric_limits<int64_t>::min()), "-9,223,372,036,854,775,808");
  EXPECT_EQ(IntToStrN(std::numeric_limits<uint64_t>::max()), "18,446,744,073,709,551,615");
  EXPECT_EQ(IntToStrN(int64_t{9007199254740993}), "9,007,199,254,740,993");  // not a double
  EXPECT_EQ(IntToStrN(999), "999");
  EXPECT_EQ(IntToStrN(-1000), "-1,000");
  EXPECT_EQ(IntToStrN(1234567.5), "1,234,568");

  // The sign comes from the unrounded value: -0.000001 is taken as zero and gets a plus, while
  // -0.3 is negative, so it gets no plus, yet rounds to 0 and shows no minus.
  EXPECT_EQ(IntToStrN_WithSign(0), "+0");
  EXPECT_EQ(IntToStrN_WithSign(-3), "-3");
  EXPECT_EQ(IntToStrN_WithSign(uint64_t{1000}), "+1,000");
  EXPECT_EQ(IntToStrN_WithSign(0.0), "+0");
  EXPECT_EQ(IntToStrN_WithSign(-0.000001), "+0");  // counts as zero
  EXPECT_EQ(IntToStrN_WithSign(-0.3), "0");        // negative, though it rounds to zero
  EXPECT_EQ(IntToStrN_WithSign(-1500.0), "-1,500");
  EXPECT_EQ(IntToStrN_WithSign(1234.4), "+1,234");
}

TEST(SupportText, NumbersIgnoreTheProcessLocale) {
  // setlocale returns storage that the next call may overwrite, so the old locale name is copied
  // first.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  const std::string grouped = IntToStrN(1234567);
  const std::string decimals = FormatN(2, 1234.5);
  const std::string size = SizeToGBMB(1536);
  // Results are captured under the German locale, whose marks differ from these, and the old
  // locale is back before any expectation can fail.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(grouped, "1,234,567");
  EXPECT_EQ(decimals, "1,234.50");
  EXPECT_EQ(size, "1.50KB");
}

TEST(SupportText, SizeToGBMBPicksTheUnitAtEachBoundary) {
  // The unit follows the byte count, not the rounded value: 1048575 is 1023.999 KB, shown as
  // 1,024.00KB. GB is the largest unit, and negative counts stay in plain bytes.
  const std::vector<std::pair<int64_t, const char*>> cases = {
      {0, "0b"},
      {1023, "1,023b"},
      {1024, "1.00KB"},
      {1048575, "1,024.00KB"},
      {1048576, "1.00MB"},
      {1073741823, "1,024.00MB"},
      {1073741824, "1.00GB"},
      {3000000000000, "2,793.97GB"},
      {std::numeric_limits<int64_t>::max(), "8,589,934,592.00GB"},
      {-5, "-5b"},
      {-5000, "-5,000b"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeToGBMB(bytes), text) << bytes;
}

TEST(SupportText, PercDiff) {
  struct Case {
    int Decimals;
    float Old, New;
    const char* Text;
  };
  // An old value of zero or nearly so gives an empty string; otherwise (new − old) / old × 100,
  // plus a sign when new > old: 3 → 4 is 33.333, shown as +33.33%.
  const std::vector<Case> cases = {
      {1, 0, 5, ""},          {1, 0.000001f, 5, ""},     {1, 100, 150, "+50.0%"},
      {1, 100, 50, "-50.0%"}, {2, 100, 100, "0.00%"},    {0, 1, 20001, "+2,000,000%"},
      {2, 3, 4, "+33.33%"},   {1, -100, -50, "+-50.0%"},  // the sign follows new > old, the number
                                                          // follows the division
  };
  for (const Case& c : cases)
    EXPECT_EQ(PercDiff(c.Decimals, c.Old, c.New), c.Text) << c.Old << " -> " << c.New;
}

TEST(SupportText, TimeSpanToFreeText) {
  // Spans are in days, 1.0 being one day; only nonzero parts are printed, a negative span gets
  // (-), and 0.4 seconds or NaN give 0s.
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "0s"},
      {3 + (4 * 3600 + 12 * 60 + 5) / 86400.0, "3d 4h 12m 5s"},
      {1, "1d"},
      {1 + 5 / 86400.0, "1d 5s"},
      {-1.0 / 24, "(-)1h"},
      {0.4 / 86400, "0s"},
      {std::nan(""), "0s"},
  };
  for (const auto& [span, text] : cases) EXPECT_EQ(TimeSpanToFreeText(span), text) << span;
  EXPECT_EQ(SecondsToFreeText(59 * 60), "59m");

  // Differences of date-times are a little off whole seconds; they must not lose one.
  TDateTime start;
  ASSERT_TRUE(EncodeDateTime({2020, 1, 1, 2, 0, 0, 0}, &start));
  for (int second = 1; second < 60; ++second) {
    TDateTime later;
    ASSERT_TRUE(EncodeDateTime({2020, 1, 1, 2, 0, second, 0}, &later));
    EXPECT_EQ(TimeSpanToFreeText(later - start), std::to_string(second) + "s");
  }
}

TEST(SupportText, EscapeAmpersands) {
  // Each ampersand is doubled, so && becomes &&&&.
  EXPECT_EQ(EscapeAmpersands("Tom & Jerry && co&"), "Tom && Jerry &&&& co&&");
  EXPECT_EQ(EscapeAmpersands(""), "");
}

// A byte is found wherever it stands: in a block of 16, on a block's edge, or in the tail.
TEST(SupportText, HoldsAnyOfFindsEachByteAtEveryPlace) {
  EXPECT_FALSE(HoldsAnyOf("", '%', '|', '\r', '\n'));
  // Lengths sit around multiples of 16, so a planted byte lands inside a full block, on a block's
  // edge, or in a shorter tail.
  for (const size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 47u, 200u}) {
    const std::string plain(length, 'x');
    EXPECT_FALSE(HoldsAnyOf(plain, '%', '|', '\r', '\n')) << length;
    for (size_t at = 0; at < length; ++at)
      for (const char c : {'%', '|', '\r', '\n'}) {
        std::string text = plain;
        text[at] = c;
        // ASSERT stops at the first miss; the byte is streamed as a number because some are
        // control characters.
        ASSERT_TRUE(HoldsAnyOf(text, '%', '|', '\r', '\n')) << length << " " << at << " " << int{c};
      }
  }
  // Bytes above 127 are bytes like any other.
  EXPECT_TRUE(HoldsAnyOf(std::string(20, 'a') + "\xE9", '\xE9', 'b', 'c', 'd'));
  EXPECT_FALSE(HoldsAnyOf("na\xC3\xAFve name of 18 bytes", '%', '|', '\r', '\n'));
}

// Only blanks split; quotes group text, a doubled quote inside them is one quote, and quoted text
// joins the letters around it. Each word is trimmed and empty ones are dropped.
TEST(SupportText, SplitFilterWordsGroupsQuotedBlanks) {
  using Words = std::vector<std::string>;
  const std::vector<std::pair<const char*, Words>> cases = {
      {R"("my music" -live)", {"my music", "-live"}},
      {"  foo   bar  ", {"foo", "bar"}},
      {R"("a ""b"" c")", {R"(a "b" c)"}},
      {R"("  " x "")", {"x"}},             // empty after trimming
      {R"(ab"c d"e f)", {"abc de", "f"}},  // a quote may open inside a word
      {R"("unterminated quote)", {"unterminated quote"}},
      {R"(" padded ")", {"padded"}},
      {"Keep CASE", {"Keep", "CASE"}},
      {"tab\tinside", {"tab\tinside"}},  // only blanks separate
      {"", {}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(SplitFilterWords(text), words) << text;
}

TEST(SupportText, IsMatchRequiresEveryWordAndNoExcludedOne) {
  struct Case {
    std::vector<std::string> Terms;
    const char* Text;
    bool Match;
  };
  // A term matches as a case-insensitive substring after trimming; a leading minus makes it one
  // that must not occur, and empty, blank or lone-minus terms are ignored.
  const std::vector<Case> cases = {
      {{"foo", "-bar"}, "Foo.txt", true},
      {{"foo", "-bar"}, "foobar.txt", false},
      {{"foo", "-"}, "foo", true},  // a lone minus is ignored
      {{"-"}, "anything", true},
      {{}, "anything", true},
      {{"", "  "}, "anything", true},
      {{"FOO", "baz"}, "foo bar", false},  // every required word must occur
      {{" Bar "}, "  FOOBAR  ", true},
      {{"ärger"}, "/home/ÄRGER.txt", true},  // case ignored beyond ASCII
      {{"-ÄRGER"}, "/home/ärger.txt", false},
      {{"o b"}, "foo bar", true},  // a quoted word with a blank is one substring
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsMatch(c.Terms, c.Text), c.Match) << c.Text;
    EXPECT_EQ(IsMatch(PrepareMatchTerms(c.Terms), c.Text), c.Match) << c.Text;
  }
  EXPECT_TRUE(IsMatch(SplitFilterWords(R"("my music" -live)"), "/data/My Music/studio.flac"));
  EXPECT_FALSE(IsMatch(SplitFilterWords(R"("my music" -live)"), "/data/my music/Live.flac"));
}

}  // namespace
}  // namespace tarnfox
