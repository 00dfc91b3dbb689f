// Date-times as floating day counts in local time: day 0 is 1899-12-30 00:00, the fraction is
// the time of day. This is the form every stored file of Tarnfox uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/Platform.h"

namespace tarnfox {

using TDateTime = double;

inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as a day count

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Local time of a file-system moment, milliseconds kept (truncated). The time-zone rules are
// looked up once per day (per quarter hour on a day the offset changes), not once per call.
TDateTime FileTimeToDateTime(TFileTime time);
// Seconds east of UTC in force at that moment.
int64_t LocalOffsetSeconds(int64_t unixSeconds);
// Empties the offsets that LocalOffsetSeconds keeps for all threads: for a process whose zone
// changed (TZ set and tzset called) while it ran.
void ForgetLocalOffsets();
// The current local time.
TDateTime NowDateTime(TPlatform& platform = TPlatform::Default());

// Calendar arithmetic without time zones. EncodeDateTime returns false for an impossible date.
bool EncodeDateTime(const TDateParts& parts, TDateTime* result);
TDateParts DecodeDateTime(TDateTime value);  // rounded to the millisecond
int64_t DaysFromCivil(int year, int month, int day);  // day count of a date (1899-12-30 = 0)

// "yyyy-mm-dd hh:nn:ss.zzz"
std::string DateTimeToStrX(TDateTime value);
void AppendDateTimeToStrX(std::string& out, TDateTime value);
// The same text straight from a file-system moment (local time); equal to
// AppendDateTimeToStrX(out, FileTimeToDateTime(time)) but without floating point.
void AppendFileTimeToStrX(std::string& out, TFileTime time);
// "yyyy-mm-dd hh:nn:ss"
std::string DateTimeToStrX_noms(TDateTime value);
// Reads "yyyy-mm-dd hh:nn:ss[.zzz]" (a "T" may stand for the blank; the date alone is
// accepted) in year-month-day order. Milliseconds are not read. False for an unreadable text.
bool StrToDateTimeX(std::string_view text, TDateTime* result);
// "yyyymmdd_hhnnss_zzz", the stamp of time-stamped file names.
std::string DateTimeToFileStamp(TDateTime value);

float SecondDiff(TDateTime a, TDateTime b);     // (a - b) in seconds
float SecondDiffAbs(TDateTime a, TDateTime b);  // |b - a| in seconds

}  // namespace tarnfox
