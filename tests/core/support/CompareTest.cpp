#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/support/Compare.h"

namespace tarnfox {
namespace {

struct TextCase {
  std::string A, B;
  int Expected;
};

// Checks both argument orders: every comparison must be antisymmetric.
void ExpectOrder(int (*compare)(std::string_view, std::string_view),
                 const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    EXPECT_EQ(compare(c.A, c.B), c.Expected) << '"' << c.A << "\" vs \"" << c.B << '"';
    EXPECT_EQ(compare(c.B, c.A), -c.Expected) << '"' << c.B << "\" vs \"" << c.A << '"';
  }
}

// Texts that share prefixes, differ in case inside and outside ASCII, and hold multi-byte
// characters that differ only in a continuation byte.
const std::vector<std::string>& Pool() {
  // clang-format off
  static const std::vector<std::string> pool = {
      "", "a", "A", "ab", "aB", "abc", "b", "B10", "b9", "Z", "_", "-", " ", "~",
      "x\u00e9", "x\u00c9", "x\u00e9t\u00e9", "xe", "xf", "x\u0100", "x\u0101", "x\u0130",
      "\u00c4rger", "\u00e4rger", "\u00e4rgerlich", "\u0416\u0443\u043a", "\u0436\u0443\u043a",
      "\u212a", "k", "K", "\u4e2d\u6587", "\u4e2d\u6588", "\U0001F600", "\U0001F601", "a\u00df",
      "/home/user/Music", "/home/user/music/a", "/home/User/Musik"};
  // clang-format on
  return pool;
}

TEST(SupportCompare, NumbersAndDates) {
  EXPECT_EQ(CompareInt64(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()),
            -1);
  EXPECT_EQ(CompareInt64(5, -5), 1);
  EXPECT_EQ(CompareInt64(7, 7), 0);

  const float nan = std::nanf("");
  EXPECT_EQ(CompareSingle(2.5f, 1.0f), 1);
  EXPECT_EQ(CompareSingle(1.0f, 2.5f), -1);
  EXPECT_EQ(CompareSingle(-0.0f, 0.0f), 0);
  EXPECT_EQ(CompareSingle(nan, 1.0f), -1);  // a NaN is "smaller" on either side
  EXPECT_EQ(CompareSingle(1.0f, nan), -1);
  EXPECT_EQ(CompareSingle(nan, nan), -1);

  EXPECT_EQ(CompareDate(45000.5, 45000.25), 1);
  EXPECT_EQ(CompareDate(45000.25, 45000.5), -1);
  EXPECT_EQ(CompareDate(45000.5, 45000.5), 0);
}

TEST(SupportCompare, StringCIIgnoresCaseOverWholeTexts) {
  ExpectOrder(CompareStringCI_101,
              {
                  {"abc", "ABC", 0},
                  {"a", "B", -1},  // byte order would put "B" first
                  {"", "a", -1},
                  {"", "", 0},
                  {"abc", "ab", 1},
                  {"Report", "report ", -1},
                  {"_x", "ax", -1},           // "_" (0x5F) before the folded letters
                  {"x\u00e9", "x\u00c9", 0},  // bytes C3 A9 / C3 89 differ after the lead byte
                  {"\u00c4rger", "\u00e4RGER", 0},
                  {"\u0416\u0443\u043a", "\u0436\u0423\u041a", 0},
                  {"\u00e9", "f", 1},  // code point order: U+00E9 after "f"
                  {"\u212a", "k", 0},  // the Kelvin sign folds to k
                  {"\U0001F600", "\U0001F601", -1},
                  {"a\xff", "az", 1},  // a malformed byte sorts after every character
                  {"a\xff", "a\U0001F600", 1},
                  {"a\xc3", "a\xc3\xa9", 1},  // a truncated sequence is a malformed byte
                  {"a\xc3z", "a\xc3Z", 0},
                  {"\xc0\x80", "\xc0\x81", -1},         // overlong forms stay bytes
                  {"\xed\xa0\x80", "\xee\x80\x80", 1},  // so do encoded surrogates
              });
  // A sequence cut off by the end of the text is not completed from the bytes behind it.
  const std::string_view cut("x\xc3\xa9", 2);
  EXPECT_EQ(CompareStringCI_101(cut, "x\xc3\xa9"), 1);
  EXPECT_EQ(StrCmpLogicalW_101(cut, "x\xc3\xa9"), 1);
}

TEST(SupportCompare, StringCIAgreesWithComparingLowerCasedCopies) {
  // For well-formed UTF-8, byte order is code point order, so the comparison must agree with
  // comparing LowerCaseUtf8 copies byte by byte. This checks the shortcuts (shared prefix, ASCII
  // path, fold table) against the plain rule.
  for (const std::string& a : Pool()) {
    for (const std::string& b : Pool()) {
      const int bytes = LowerCaseUtf8(a).compare(LowerCaseUtf8(b));
      EXPECT_EQ(CompareStringCI_101(a, b), (bytes > 0) - (bytes < 0)) << a << " vs " << b;
    }
  }
}

TEST(SupportCompare, LowerCaseUtf8) {
  EXPECT_EQ(LowerCaseUtf8("MiXeD 123 \u00c4\u00d6\u00dc \u0416 \u0130"),
            "mixed 123 \u00e4\u00f6\u00fc \u0436 i");
  EXPECT_EQ(LowerCaseUtf8("A\xff\xc3Z"), "a\xff\xc3z");  // malformed bytes copied
  EXPECT_EQ(LowerCaseUtf8(""), "");
}

TEST(SupportCompare, LogicalOrderComparesDigitRunsByValue) {
  ExpectOrder(StrCmpLogicalW_101,
              {
                  {"file2", "file10", -1},
                  {"File2", "file10", -1},
                  {"file10", "FILE10", 0},
                  {"a9c", "a10b", -1},
                  {"x19", "x100", -1},  // the runs differ in their second byte
                  {"1", "1a", -1},
                  {"a1", "ab", -1},         // a digit against a letter compares as characters
                  {"file1", "file01", -1},  // equal values: fewer leading zeros first
                  {"a01b2", "a1b02", 1},    // the first zero difference decides
                  {"a01b2", "a1b3", -1},    // a later value difference wins over it
                  {"0", "00", -1},
                  {"v99999999999999999999999", "v100000000000000000000000", -1},
                  {"v000000000000000000000012", "v11", 1},
                  {"\u00c4rger2", "\u00e4rger10", -1},
                  {"", "0", -1},
              });
  for (const std::string& a : Pool())
    for (const std::string& b : Pool())
      EXPECT_EQ(StrCmpLogicalW_101(a, b), -StrCmpLogicalW_101(b, a)) << a << " vs " << b;
}

TEST(SupportCompare, DirectoriesCompareComponentByComponent) {
  auto compare = [](std::string_view a, std::string_view b) {
    return CompareDirectories101_with_CompareText(a, b);
  };
  ExpectOrder(+compare, {
                            {"/Home/User", "/home/user", 0},
                            {"/a/c", "/a b/c", -1},  // whole texts would order "/" after " "
                            {"/a/b", "/a/b/c", -1},  // a folder before its contents
                            {"/a/b/c", "/a/ba", -1},
                            {"/a/b", "/a/b/", -1},
                            {"", "/", -1},
                            {"", "", 0},
                            {"/x/\u00c4", "/x/\u00e4/", -1},
                        });
  EXPECT_EQ(CompareDirectories101_with_CompareText("C:\\a\\c", "C:\\a b\\c", '\\'), -1);
  EXPECT_EQ(CompareDirectories101_with_CompareText("C:\\A\\B", "c:\\a\\b", '\\'), 0);
}

}  // namespace
}  // namespace tarnfox
