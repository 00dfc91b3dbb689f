#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/support/DateTime.h"

namespace tarnfox {
namespace {

TEST(DateTimeText, WritesAndReadsBackWholeSeconds) {
  const std::vector<TDateParts> moments = {
      {2014, 2, 7, 23, 17, 16, 123}, {1899, 12, 30, 0, 0, 0, 0},    {2000, 2, 29, 12, 0, 59, 999},
      {1970, 1, 1, 0, 0, 0, 1},      {9999, 12, 31, 23, 59, 59, 0}, {1601, 1, 1, 0, 0, 0, 0},
  };
  for (const TDateParts& p : moments) {
    TDateTime value;
    ASSERT_TRUE(EncodeDateTime(p, &value));
    const std::string text = DateTimeToStrX(value);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month,
                  p.Day, p.Hour, p.Minute, p.Second, p.Millisecond);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(DateTimeToStrX_noms(value), text.substr(0, 19));

    // The milliseconds are not read back.
    TDateTime read = -1, whole;
    TDateParts noMs = p;
    noMs.Millisecond = 0;
    ASSERT_TRUE(EncodeDateTime(noMs, &whole));
    ASSERT_TRUE(StrToDateTimeX(text, &read)) << text;
    EXPECT_EQ(DateTimeToStrX(read), DateTimeToStrX(whole));
    std::string withT = text;
    withT[10] = 'T';
    ASSERT_TRUE(StrToDateTimeX(withT, &read)) << withT;
    EXPECT_EQ(DateTimeToStrX(read), DateTimeToStrX(whole));
  }
}

TEST(DateTimeText, RoundsToTheNearestMillisecond) {
  TDateTime midnight;
  ASSERT_TRUE(EncodeDateTime({2021, 12, 31, 0, 0, 0, 0}, &midnight));
  const double ms = 1.0 / 86400000;
  EXPECT_EQ(DateTimeToStrX(midnight + 86399999.6 * ms), "2022-01-01 00:00:00.000");
  EXPECT_EQ(DateTimeToStrX(midnight + 86399999.4 * ms), "2021-12-31 23:59:59.999");
  EXPECT_EQ(DateTimeToStrX(midnight + 0.4 * ms), "2021-12-31 00:00:00.000");
  EXPECT_EQ(DateTimeToFileStamp(midnight + 86399999.6 * ms), "20220101_000000_000");
}

TEST(DateTimeText, ReadsShortFormsAndRejectsBadTexts) {
  struct Case {
    const char* Text;
    const char* Read;  // nullptr: rejected
  };
  const std::vector<Case> cases = {
      {"2014-02-07", "2014-02-07 00:00:00.000"},
      {" 2014-2-7 5:3 ", "2014-02-07 05:03:00.000"},
      {"2014-02-07 23:17:16.5", "2014-02-07 23:17:16.000"},
      {"2014-02-30 00:00:00", nullptr},
      {"2014-13-01", nullptr},
      {"2014-02-07 24:00:00", nullptr},
      {"2014-02-07 23:60", nullptr},
      {"2014/02/07", nullptr},
      {"07-02-2014", nullptr},
      {"2014-02-07 23:17:16.12x", nullptr},
      {"2014-02-07 23", nullptr},
      {"2014-02-07 23:17:16 PM", nullptr},
      {"", nullptr},
      {"0000-01-01", nullptr},
  };
  for (const Case& c : cases) {
    TDateTime value = 0;
    const bool ok = StrToDateTimeX(c.Text, &value);
    EXPECT_EQ(ok, c.Read != nullptr) << '"' << c.Text << '"';
    if (ok && c.Read) {
      EXPECT_EQ(DateTimeToStrX(value), c.Read);
    }
  }
}

TEST(DateTimeFileTime, DayCountAgreesWithTheDirectText) {
  // Both paths apply the same local offset; through the day count the milliseconds must
  // survive the floating point exactly, including just before a second's end.
  std::mt19937_64 random(42);
  std::vector<TFileTime> times = {{0, 0},
                                  {-1, 999999999},
                                  {1391815036, 123999999},
                                  {4102444799, 999000000},
                                  {-2208988800, 500000000}};
  for (int i = 0; i < 2000; ++i)
    times.push_back({static_cast<int64_t>(random() % 8000000000) - 2500000000,
                     static_cast<uint32_t>(random() % 1000000000)});
  for (const TFileTime& t : times) {
    std::string direct;
    AppendFileTimeToStrX(direct, t);
    EXPECT_EQ(DateTimeToStrX(FileTimeToDateTime(t)), direct) << t.Seconds << "." << t.Nanoseconds;
  }
}

// A file dated outside years 1 to 9999 must still give a text every reader accepts, or one such
// file would make its whole snapshot unloadable.
TEST(DateTimeFileTime, DatesOutsideYearsOneToNineThousandAreClamped) {
  const struct {
    TFileTime Time;
    const char* Text;
  } cases[] = {
      {{INT64_MAX, 999999999}, "9999-12-31 23:59:59.999"},
      {{253402300800 + 86400 * 400, 0}, "9999-12-31 23:59:59.999"},  // in year 10001
      {{INT64_MIN, 0}, "0001-01-01 00:00:00.000"},
      {{-62135596800 - 86400 * 400, 0}, "0001-01-01 00:00:00.000"},  // in year 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string text;
    AppendFileTimeToStrX(text, c.Time);
    EXPECT_EQ(text, c.Text);
    TDateTime read;
    ASSERT_TRUE(StrToDateTimeX(text, &read));
    EXPECT_EQ(DateTimeToStrX(FileTimeToDateTime(c.Time)), c.Text);
  }
  // The offset routine takes every time_t (under UBSan an overflow would stop the test).
  for (int64_t t : {INT64_MIN, INT64_MIN + 1, INT64_MAX - 1, INT64_MAX})
    EXPECT_LE(std::llabs(LocalOffsetSeconds(t)), 86400);
}

// The offsets are cached by day: days with a transition must still give each hour its own.
TEST(DateTimeFileTime, LocalOffsetsFollowTheZoneAcrossTransitions) {
  const char* saved = getenv("TZ");
  const std::string restore = saved ? saved : "";
  // A rule string needs no zone files: Central European time with summer time.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  ForgetLocalOffsets();
  std::vector<int64_t> times;
  for (int64_t day : {1616889600, 1635638400})  // 2021-03-28 and 2021-10-31, UTC midnight
    for (int64_t t = day - 86400; t < day + 2 * 86400; t += 7 * 60) times.push_back(t);
  std::mt19937_64 random(3);
  for (int i = 0; i < 3000; ++i)
    times.push_back(631152000 + static_cast<int64_t>(random() % 1577836800));  // 1990-2040
  std::vector<int64_t> cached;
  // A thread of its own, so that its caches start empty under this zone.
  std::thread([&] {
    for (int64_t t : times) cached.push_back(LocalOffsetSeconds(t));
  }).join();
  for (size_t i = 0; i < times.size(); ++i) {
    time_t t = static_cast<time_t>(times[i]);
    struct tm local;
    ASSERT_TRUE(localtime_r(&t, &local));
    ASSERT_EQ(cached[i], local.tm_gmtoff) << "at " << times[i];
  }
  if (saved)
    setenv("TZ", restore.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  ForgetLocalOffsets();
}

TEST(DateTimeFileTime, SecondDifferences) {
  TDateTime a, b;
  ASSERT_TRUE(EncodeDateTime({2020, 3, 1, 0, 0, 0, 0}, &a));
  ASSERT_TRUE(EncodeDateTime({2020, 2, 28, 23, 59, 30, 0}, &b));
  EXPECT_FLOAT_EQ(SecondDiff(a, b), 86430.0f);
  EXPECT_FLOAT_EQ(SecondDiff(b, a), -86430.0f);
  EXPECT_FLOAT_EQ(SecondDiffAbs(b, a), 86430.0f);
}

}  // namespace
}  // namespace tarnfox
