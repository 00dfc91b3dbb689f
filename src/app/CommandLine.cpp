/*
 * Reads the program's arguments and turns them into the work of one run. TCommandLine answers
 * positional, bare-switch and name=value questions over one argument list. ParseDateString and
 * ParseDateStringCommandLine fill date placeholders in a save target, starting from now or from
 * the day the date switch names, moved by dateoffset. DecideRunMode combines these with existence
 * checks through TPlatform to pick the mode and paths. Apart from those checks it only fills a
 * TCommandLineDecision, which the window acts on later.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cstdio>

#include "core/support/Replace.h"

namespace tarnfox {

namespace {

// Puts a "/" in front unless one is already there, so "debug" and "/debug" compare equal; an empty
// string becomes "/".
std::string WithSlash(const std::string& s) { return !s.empty() && s[0] == '/' ? s : "/" + s; }

std::string TwoDigits(int value) {
  char buffer[16];
  // The precision .2 pads with zeros to at least two digits: 7 gives "07" and 12 stays "12"; a
  // value of three or more digits is kept whole.
  std::snprintf(buffer, sizeof buffer, "%.2d", value);
  return buffer;
}


// The switches of the program, which are never taken as paths or save targets.
constexpr const char* kSwitches[] = {"treemap", "comparetrees", "saveas",  "date",
                                     "dateoffset", "noinstall", "duplicates", "fn",
                                     "keepdesigntab", "debug", "debug_treemap",
                                     "shell_register", "shell_unregister"};

}  // namespace

std::string TCommandLine::ParamStr(int i) const {
  // Out of range, including 0 and negative numbers, gives an empty string, which DecideRunMode
  // treats as no argument.
  return i >= 1 && i <= ParamCount() ? Args[static_cast<size_t>(i - 1)] : std::string();
}

int TCommandLine::ParamIdx(const std::string& name) const {
  // First pass: an exact match wins, so an argument written exactly as asked is found before any
  // variant that differs only by the slash.
  for (int i = 1; i <= ParamCount(); ++i)
    if (ParamStr(i) == name) return i;
  const std::string slashed = WithSlash(name);
  // Second pass compares both sides with a leading slash added, so "/treemap" matches "treemap"
  // and the other way round; letter case still counts.
  for (int i = 1; i <= ParamCount(); ++i)
    if (WithSlash(ParamStr(i)) == slashed) return i;
  return -1;
}

std::string TCommandLine::GetParam(const std::string& name) const {
  // The name may be asked for with or without its slash; each argument is stripped of its own
  // slash in the same way.
  const std::string bare = !name.empty() && name[0] == '/' ? name.substr(1) : name;
  for (const std::string& argument : Args) {
    std::string_view a = argument;
    if (!a.empty() && a[0] == '/') a.remove_prefix(1);
    const size_t equals = a.find('=');
    const size_t colon = a.find(':');
    // Whichever of ':' and '=' comes first splits name from value: "fn:a=b" gives name "fn" and
    // value "a=b", and "saveas=x:y" gives "saveas" and "x:y".
    const size_t separator = colon != std::string_view::npos && colon < equals ? colon : equals;
    // A bare switch has no value and is skipped here.
    if (separator == std::string_view::npos) continue;
    // Only the first argument with this name counts, and an empty value such as "date=" reads the
    // same as a missing one.
    if (a.substr(0, separator) == bare) return std::string(a.substr(separator + 1));
  }
  return {};
}

bool TCommandLine::IsSwitch(const std::string& argument) {
  std::string_view a = argument;
  if (!a.empty() && a[0] == '/') a.remove_prefix(1);
  // Only the part before any '=' or ':' is looked up, so "date=..." counts as the date switch;
  // with neither character, substr keeps the whole argument.
  const size_t separator = a.find_first_of("=:");
  const std::string_view name = a.substr(0, separator);
  for (const char* s : kSwitches)
    if (name == s) return true;
  return false;
}

std::string ParseDateString(const std::string& text, TDateTime date) {
  const TDateParts p = DecodeDateTime(date);
  std::string s = text;
  // No token contains another, and the digits put in contain no brackets, so the order of these
  // replacements does not change the result.
  s = ReplaceAll(s, "[d]", std::to_string(p.Day));
  s = ReplaceAll(s, "[dd]", TwoDigits(p.Day));
  s = ReplaceAll(s, "[m]", std::to_string(p.Month));
  s = ReplaceAll(s, "[mm]", TwoDigits(p.Month));
  // [yy] is the year minus 2000, two digits for the years 2000 to 2099.
  s = ReplaceAll(s, "[yy]", TwoDigits(p.Year - 2000));
  s = ReplaceAll(s, "[yyyy]", std::to_string(p.Year));
  s = ReplaceAll(s, "[hh]", TwoDigits(p.Hour));
  s = ReplaceAll(s, "[ii]", TwoDigits(p.Minute));
  s = ReplaceAll(s, "[ss]", TwoDigits(p.Second));
  return s;
}

bool ParseDateStringCommandLine(const TCommandLine& commandLine, const std::string& text,
                                TDateTime now, std::string* result, std::string* error) {
  // The base is now unless the date switch names another day; the offset then moves whichever base
  // was chosen.
  TDateTime base = now;
  const std::string dateValue = commandLine.GetParam("date");
  if (!dateValue.empty()) {
    // Slashes become dashes, and an eight-character value gets a dash after its fourth and sixth
    // characters. All three accepted forms therefore reach StrToDateTimeX as yyyy-mm-dd, and any
    // other length fails the size check.
    std::string value = ReplaceAll(dateValue, "/", "-");
    if (value.size() == 8) value = value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6);
    if (value.size() != 10 || !StrToDateTimeX(value, &base)) {
      *error = "invalid date " + value + ". Date format= yyyymmdd / yyyy-mm-dd / yyyy/mm/dd";
      return false;
    }
  }
  const std::string offsetValue = commandLine.GetParam("dateoffset");
  if (!offsetValue.empty()) {
    int days = 0;
    const char* end = offsetValue.data() + offsetValue.size();
    // from_chars accepts a leading '-' but not '+', so a '+' is stepped over by hand: "+5" and "5"
    // both give 5, and "-2" gives -2.
    const char* start = offsetValue.data() + (offsetValue[0] == '+' ? 1 : 0);
    // Trailing text fails the ptr check, as in "5d". A lone "+" leaves start equal to end and is
    // refused by the second test.
    if (std::from_chars(start, end, days).ptr != end || start == end) {
      *error = "'" + offsetValue + "' is not a valid integer value";
      return false;
    }
    // TDateTime counts in days, so adding the integer moves the base by whole days.
    base += days;
  }
  *result = ParseDateString(text, base);
  return true;
}

TCommandLineDecision DecideRunMode(const TCommandLine& commandLine, TPlatform& platform,
                                   TDateTime now) {
  TCommandLineDecision d;
  // A path counts when it is either a folder or a file.
  auto exists = [&](const std::string& p) {
    return platform.DirectoryExists(p) || platform.FileExists(p);
  };
  const std::string arg1 = commandLine.ParamStr(1);
  const std::string arg2 = commandLine.ParamStr(2);
  // Two existing leading arguments become A and B; otherwise only the first, if it exists. With no
  // existing first argument the decision stays None, with empty paths.
  if (commandLine.ParamCount() >= 2 && exists(arg1) && exists(arg2)) {
    d.A = arg1;
    d.B = arg2;
  } else if (exists(arg1)) {
    d.A = arg1;
  } else {
    return d;
  }

  // Switches outrank the kind of path: treemap first, then comparetrees, then two files, then two
  // folders, then a single folder.
  const int compareAt = commandLine.ParamIdx("comparetrees");
  if (commandLine.IsParam("treemap")) {
    d.A = arg1;
    d.Mode = TRunMode::Tree;
    d.TreemapSwitch = true;
  } else if (compareAt != -1) {
    // comparetrees takes the two arguments after it, whatever they are; past the end ParamStr
    // gives empty strings.
    d.A = commandLine.ParamStr(compareAt + 1);
    d.B = commandLine.ParamStr(compareAt + 2);
    d.Mode = TRunMode::Folders;
  } else if (!d.B.empty() && platform.FileExists(d.A) && platform.FileExists(d.B)) {
    d.Mode = TRunMode::Files;
  } else if (!d.B.empty() && platform.DirectoryExists(d.A) && platform.DirectoryExists(d.B)) {
    d.Mode = TRunMode::Folders;
  } else if (!platform.DirectoryExists(d.A)) {
    // A first argument that is not a folder, and did not pair with a second file, gets no mode:
    // Mode stays None and autoCompareMode false, although A and B may already be filled.
    return d;
  } else {
    std::string target = commandLine.GetParam("saveas");
    // Another switch in second place ("debug", "date=...") is no file name to save to.
    if (target.empty() && !arg2.empty() && !TCommandLine::IsSwitch(arg2)) target = arg2;
    // A malformed date or offset returns with Error filled and Mode still None, so nothing runs.
    if (!target.empty() &&
        !ParseDateStringCommandLine(commandLine, target, now, &d.UnattendedSaveTarget, &d.Error))
      return d;
    d.Mode = TRunMode::Tree;
  }
  // Reached only when a mode was chosen.
  d.autoCompareMode = true;
  return d;
}

}  // namespace tarnfox
