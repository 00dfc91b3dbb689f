/*
 * Checks three pieces of command-line handling. TCommandLine finds switches and named values.
 * ParseDateStringCommandLine fills date placeholders from a fixed now or from date and dateoffset
 * arguments. DecideRunMode turns arguments and real paths into a run mode, a save target and a
 * compared pair. Each table case builds a fresh TCommandLine, so no state carries from one case to
 * the next.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

TEST(CommandLineTest, SwitchesAndValues) {
  // Arguments count from 1: "/home/x" is 1, "/treemap" is 2 and "debug", the sixth, is 6. A
  // leading "/" is ignored both in the argument and in the name asked for.
  const TCommandLine cl({"/home/x", "/treemap", "saveas:/snaps/x.snapshot", "/date=2014/01/02",
                         "fn=a=b", "debug"});
  EXPECT_EQ(cl.ParamIdx("treemap"), 2);
  EXPECT_EQ(cl.ParamIdx("/treemap"), 2);
  EXPECT_EQ(cl.ParamIdx("debug"), 6);
  EXPECT_EQ(cl.ParamIdx("Debug"), -1);  // names are case-sensitive
  EXPECT_FALSE(cl.IsParam("keepdesigntab"));
  EXPECT_EQ(cl.GetParam("saveas"), "/snaps/x.snapshot");  // ":" before any "=" separates
  EXPECT_EQ(cl.GetParam("date"), "2014/01/02");
  // Only the first "=" separates, so "fn=a=b" keeps its second "=" in the value "a=b".
  EXPECT_EQ(cl.GetParam("fn"), "a=b");
  EXPECT_EQ(cl.GetParam("sav"), "");  // the name must end at the separator
  // An index past the last argument (9 of 6) yields an empty string rather than failing.
  EXPECT_EQ(cl.ParamStr(9), "");
}

TEST(CommandLineTest, DatePlaceholders) {
  // A fixed now keeps placeholder results independent of the clock.
  TDateTime now;
  ASSERT_TRUE(StrToDateTimeX("2026-03-04 05:06:07", &now));
  struct Case {
    std::vector<std::string> args;
    std::string text, expected, error;
  };
  // An empty error means the call must succeed. Traces: [d] gives 4 and [dd] gives 04. "20140102"
  // with dateoffset -1 gives 2014-01-01. An explicit date has hour 00, not now's 05. "2014/12/31"
  // plus 1 crosses the year to 20150101, and ":" works as "=" does.
  const Case cases[] = {
      {{}, "[d].[dd].[m].[mm].[yy].[yyyy] [hh]:[ii]:[ss]", "4.04.3.03.26.2026 05:06:07", ""},
      {{"date=20140102", "dateoffset=-1"}, "out_[yyyy]-[mm]-[dd]", "out_2014-01-01", ""},
      {{"date=2014-01-02"}, "[dd]/[mm] [hh]", "02/01 00", ""},
      {{"date:2014/12/31", "dateoffset=1"}, "[yyyy][mm][dd]", "20150101", ""},
      {{"date=2014-1-2"}, "x", "", "invalid date 2014--1--2. Date format= yyyymmdd / yyyy-mm-dd / yyyy/mm/dd"},
      {{"date=20141302"}, "x", "", "invalid date 2014-13-02. Date format= yyyymmdd / yyyy-mm-dd / yyyy/mm/dd"},
      {{"dateoffset=2x"}, "x", "", "'2x' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    std::string result, error;
    // Both outputs are checked on every case: a failure must leave result empty, and a success
    // must leave error empty.
    const bool ok = ParseDateStringCommandLine(TCommandLine(c.args), c.text, now, &result, &error);
    EXPECT_EQ(ok, c.error.empty()) << c.text;
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(error, c.error);
  }
}

TEST(CommandLineTest, RunModes) {
  // Real files and folders are made because DecideRunMode looks at what each path is on disk; a
  // missing first path gives None.
  TTempDir dir;
  const std::string photos = dir.Dir("Photos");
  const std::string other = dir.Dir("Other");
  const std::string a = dir.File("a.txt", 1);
  const std::string b = dir.File("b.txt", 1);
  const std::string snap = dir.File("x.snapshot", 1);
  TDateTime now;
  ASSERT_TRUE(StrToDateTimeX("2026-03-04 05:06:07", &now));
  struct Case {
    std::vector<std::string> args;
    TRunMode mode;
    std::string target;
  };
  // A second argument with placeholders becomes the save target after expansion with now. A switch
  // such as "noinstall" or "debug" is never taken as a target. A "/saveas:" value wins over a
  // later bare name.
  const Case cases[] = {
      {{photos, "out_[yyyy]-[mm]-[dd].snapshot"}, TRunMode::Tree, "out_2026-03-04.snapshot"},
      {{photos, "noinstall"}, TRunMode::Tree, ""},
      {{photos, "debug"}, TRunMode::Tree, ""},  // a switch is no file name
      {{photos}, TRunMode::Tree, ""},
      {{photos, "/saveas:/snaps/x.snapshot", "ignored.snapshot"}, TRunMode::Tree, "/snaps/x.snapshot"},
      {{a, b}, TRunMode::Files, ""},
      {{photos, other}, TRunMode::Folders, ""},
      {{photos, "comparetrees", photos, other}, TRunMode::Folders, ""},
      {{snap, "treemap"}, TRunMode::Tree, ""},
      {{a}, TRunMode::None, ""},  // a single file that is no snapshot asks for nothing
      {{snap}, TRunMode::None, ""},  // loaded by the window's first tick, not here
      {{dir / "missing", photos}, TRunMode::None, ""},
      {{}, TRunMode::None, ""},
  };
  for (const Case& c : cases) {
    const TCommandLineDecision d = DecideRunMode(TCommandLine(c.args), TPlatform::Default(), now);
    EXPECT_EQ(d.Mode, c.mode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(d.UnattendedSaveTarget, c.target) << ::testing::PrintToString(c.args);
    // autoCompareMode is set exactly when some mode other than None was chosen.
    EXPECT_EQ(d.autoCompareMode, c.mode != TRunMode::None);
  }
  // After "comparetrees", A and B are the two folders named after it, in that order, not the
  // folder given first.
  const TCommandLineDecision folders =
      DecideRunMode(TCommandLine({photos, "comparetrees", other, photos}), TPlatform::Default(), now);
  EXPECT_EQ(folders.A, other);
  EXPECT_EQ(folders.B, photos);
  // The target holds a placeholder, so the bad date argument is parsed and its message comes back
  // in Error.
  const TCommandLineDecision bad = DecideRunMode(
      TCommandLine({photos, "x_[dd].snapshot", "date=2014"}), TPlatform::Default(), now);
  EXPECT_EQ(bad.Error, "invalid date 2014. Date format= yyyymmdd / yyyy-mm-dd / yyyy/mm/dd");
}

}  // namespace
}  // namespace tarnfox
