#include "core/support/DateTime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace tarnfox {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void CivilFromUnixDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

int64_t UnixDaysFromCivil(int year, int month, int day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2);
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

char* Put2(char* at, int v) {
  at[0] = static_cast<char>('0' + v / 10 % 10);
  at[1] = static_cast<char>('0' + v % 10);
  return at + 2;
}

// Formats into a local buffer and appends once: a scan writes two dates per file, and
// character-wise appends were a noticeable share of its time.
void AppendParts(std::string& out, const TDateParts& p, bool withMilliseconds) {
  char text[32];
  char* at = text;
  int y = p.Year;
  if (y < 0) {
    *at++ = '-';
    y = -y;
  }
  *at++ = static_cast<char>('0' + y / 1000 % 10);
  *at++ = static_cast<char>('0' + y / 100 % 10);
  at = Put2(at, y % 100);
  *at++ = '-';
  at = Put2(at, p.Month);
  *at++ = '-';
  at = Put2(at, p.Day);
  *at++ = ' ';
  at = Put2(at, p.Hour);
  *at++ = ':';
  at = Put2(at, p.Minute);
  *at++ = ':';
  at = Put2(at, p.Second);
  if (withMilliseconds) {
    *at++ = '.';
    *at++ = static_cast<char>('0' + p.Millisecond / 100);
    at = Put2(at, p.Millisecond % 100);
  }
  out.append(text, static_cast<size_t>(at - text));
}

TDateParts PartsFromLocalSeconds(int64_t localSeconds, int millisecond) {
  TDateParts p;
  int64_t days = FloorDiv(localSeconds, 86400);
  int64_t secondOfDay = localSeconds - days * 86400;
  CivilFromUnixDays(days, &p.Year, &p.Month, &p.Day);
  p.Hour = static_cast<int>(secondOfDay / 3600);
  p.Minute = static_cast<int>(secondOfDay / 60 % 60);
  p.Second = static_cast<int>(secondOfDay % 60);
  p.Millisecond = millisecond;
  return p;
}

// Reads an unsigned decimal of 1 to maxDigits digits.
bool ReadNumber(std::string_view s, size_t* pos, int maxDigits, int* value) {
  size_t start = *pos;
  int v = 0;
  while (*pos < s.size() && *pos - start < static_cast<size_t>(maxDigits) && s[*pos] >= '0' &&
         s[*pos] <= '9') {
    v = v * 10 + (s[*pos] - '0');
    ++*pos;
  }
  if (*pos == start) return false;
  *value = v;
  return true;
}

}  // namespace

namespace {

// The span of dates the text form and the day count can hold: years 1 to 9999, as Unix seconds.
const int64_t kFirstSecond = UnixDaysFromCivil(1, 1, 1) * 86400;
const int64_t kLastSecond = UnixDaysFromCivil(10000, 1, 1) * 86400 - 1;

// Local wall-clock seconds and milliseconds of `time`, clamped to years 1 to 9999: a file dated
// outside them (tmpfs and XFS allow it) gets the nearest date every reader accepts.
std::pair<int64_t, int> ClampedLocalTime(TFileTime time) {
  // A day of margin on each side covers every zone's offset.
  const int64_t seconds = std::clamp(time.Seconds, kFirstSecond - 86400, kLastSecond + 86400);
  const int64_t local = seconds + LocalOffsetSeconds(seconds);
  const int ms = static_cast<int>(std::min<uint32_t>(time.Nanoseconds, 999999999) / 1000000);
  if (local < kFirstSecond) return {kFirstSecond, 0};
  if (local > kLastSecond) return {kLastSecond, 999};
  return {local, ms};
}

}  // namespace

namespace {

int64_t OffsetFromZone(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm local;
  return localtime_r(&t, &local) ? local.tm_gmtoff : 0;
}

// Offsets change at transitions, which fall on quarter hours in every zone in use.
int64_t OffsetOnTransitionDay(int64_t unixSeconds) {
  struct Slot {
    int64_t Quarter = INT64_MIN;
    int64_t Offset = 0;
  };
  thread_local std::array<Slot, 256> cache;
  const int64_t quarter = FloorDiv(unixSeconds, 900);
  Slot& slot = cache[static_cast<size_t>(quarter) & (cache.size() - 1)];
  if (slot.Quarter != quarter) {
    slot.Offset = OffsetFromZone(quarter * 900);
    slot.Quarter = quarter;
  }
  return slot.Offset;
}

}  // namespace

namespace {

// LocalOffsetSeconds's days: a slot holds the day (plus 2^31, so that the zero it starts as
// names no day) and its offset in one word, so that a reader never sees half a slot.
std::array<std::atomic<uint64_t>, 8192> gOffsetDays;

}  // namespace

void ForgetLocalOffsets() {
  for (std::atomic<uint64_t>& slot : gOffsetDays) slot.store(0, std::memory_order_relaxed);
}

int64_t LocalOffsetSeconds(int64_t unixSeconds) {
  // A zone changes its offset a few times a year at most, never twice in one day: a day that
  // starts and ends with the same offset has it throughout. Files' dates spread over years, so
  // the cache is by day (8,192 days, 22 years), and only transition days ask per quarter hour.
  // One cache for all threads: a listing or comparing worker would otherwise ask the zone again
  // for every day its files carry.
  static constexpr int32_t kChanging = INT32_MIN;
  auto& days = gOffsetDays;
  // Far outside the dates files carry, no zone rule applies: the offset of the limit stands in,
  // and the day number fits 32 bits.
  unixSeconds = std::clamp(unixSeconds, kFirstSecond - 86400, kLastSecond + 86400);
  const int64_t day = FloorDiv(unixSeconds, 86400);
  const uint64_t dayField = static_cast<uint32_t>(static_cast<int32_t>(day)) ^ 0x80000000u;
  std::atomic<uint64_t>& slot = days[static_cast<size_t>(day) & (days.size() - 1)];
  uint64_t held = slot.load(std::memory_order_relaxed);
  if (held >> 32 != dayField) {
    const int64_t first = OffsetFromZone(day * 86400);
    const int64_t last = OffsetFromZone(day * 86400 + 86399);
    const int32_t offset = first == last ? static_cast<int32_t>(first) : kChanging;
    held = dayField << 32 | static_cast<uint32_t>(offset);
    slot.store(held, std::memory_order_relaxed);
  }
  const auto offset = static_cast<int32_t>(static_cast<uint32_t>(held));
  return offset != kChanging ? offset : OffsetOnTransitionDay(unixSeconds);
}

TDateTime FileTimeToDateTime(TFileTime time) {
  const auto [local, ms] = ClampedLocalTime(time);
  const int64_t days = FloorDiv(local, 86400);
  const int64_t secondOfDay = local - days * 86400;
  return static_cast<double>(days + kUnixEpochDay) +
         (static_cast<double>(secondOfDay) * 1000.0 + ms) / (kSecondsPerDay * 1000.0);
}

TDateTime NowDateTime(TPlatform& platform) { return FileTimeToDateTime(platform.Now()); }

int64_t DaysFromCivil(int year, int month, int day) {
  return UnixDaysFromCivil(year, month, day) + kUnixEpochDay;
}

bool EncodeDateTime(const TDateParts& p, TDateTime* result) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
      p.Day > DaysInMonth(p.Year, p.Month) || p.Hour < 0 || p.Hour > 23 || p.Minute < 0 ||
      p.Minute > 59 || p.Second < 0 || p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999)
    return false;
  const double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day));
  const double fraction =
      ((p.Hour * 3600.0 + p.Minute * 60.0 + p.Second) * 1000.0 + p.Millisecond) /
      (kSecondsPerDay * 1000.0);
  *result = days + fraction;
  return true;
}

TDateParts DecodeDateTime(TDateTime value) {
  if (!std::isfinite(value)) value = 0;
  // Whole milliseconds since day 0, rounded as the day count's own conversions do.
  const int64_t ms = static_cast<int64_t>(std::llround(value * kSecondsPerDay * 1000.0));
  const int64_t seconds = FloorDiv(ms, 1000);
  const int millisecond = static_cast<int>(ms - seconds * 1000);
  return PartsFromLocalSeconds(seconds - kUnixEpochDay * 86400, millisecond);
}

void AppendDateTimeToStrX(std::string& out, TDateTime value) {
  AppendParts(out, DecodeDateTime(value), true);
}

std::string DateTimeToStrX(TDateTime value) {
  std::string out;
  out.reserve(23);
  AppendDateTimeToStrX(out, value);
  return out;
}

void AppendFileTimeToStrX(std::string& out, TFileTime time) {
  const auto [local, ms] = ClampedLocalTime(time);
  AppendParts(out, PartsFromLocalSeconds(local, ms), true);
}

std::string DateTimeToStrX_noms(TDateTime value) {
  std::string out;
  AppendParts(out, DecodeDateTime(value), false);
  return out;
}

std::string DateTimeToFileStamp(TDateTime value) {
  const TDateParts p = DecodeDateTime(value);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d_%02d%02d%02d_%03d", p.Year, p.Month, p.Day,
                p.Hour, p.Minute, p.Second, p.Millisecond);
  return buffer;
}

bool StrToDateTimeX(std::string_view text, TDateTime* result) {
  // Blanks and control characters around the text are not part of it.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  TDateParts p;
  size_t pos = 0;
  auto expect = [&](char c) {
    if (pos < text.size() && (text[pos] == c || (c == ' ' && text[pos] == 'T'))) {
      ++pos;
      return true;
    }
    return false;
  };
  if (!ReadNumber(text, &pos, 4, &p.Year) || !expect('-') || !ReadNumber(text, &pos, 2, &p.Month) ||
      !expect('-') || !ReadNumber(text, &pos, 2, &p.Day))
    return false;
  if (pos < text.size()) {
    if (!expect(' ')) return false;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (!ReadNumber(text, &pos, 2, &p.Hour) || !expect(':') ||
        !ReadNumber(text, &pos, 2, &p.Minute))
      return false;
    if (expect(':') && !ReadNumber(text, &pos, 2, &p.Second)) return false;
    if (pos < text.size()) {
      // Only a fraction of a second may follow, and it is not read.
      if (text[pos] != '.') return false;
      for (++pos; pos < text.size(); ++pos)
        if (text[pos] < '0' || text[pos] > '9') return false;
    }
  }
  return EncodeDateTime(p, result);
}

float SecondDiff(TDateTime a, TDateTime b) { return static_cast<float>((a - b) * kSecondsPerDay); }

float SecondDiffAbs(TDateTime a, TDateTime b) {
  return static_cast<float>(std::fabs((b - a) * kSecondsPerDay));
}

}  // namespace tarnfox
