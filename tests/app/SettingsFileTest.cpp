/*
 * Checks the text format and file handling behind the settings. This covers building and parsing
 * section text, escaping multi-line values, the number, date and geometry value forms, file names,
 * retries on busy files, keeping the previous file when a write fails, and merging the legacy
 * positions file. Two platform wrappers defined here simulate a file held by another process and a
 * file that loses its writes. A third, from the support code, runs out of space. Retries pause
 * through a sleep callback that the tests record instead of waiting on, so pause counts and
 * lengths can be checked.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/SettingsFile.h"
#include "support/Fixture.h"
#include "support/NoSpacePlatform.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TNoSpacePlatform;
using testing::TTempDir;
using testing::WriteFileBytes;

const std::string kBom = "\xEF\xBB\xBF";

// Fails the first `Failures` opens of every path (forever with -1), as when another copy of the
// program holds the file.
class TBusyFilePlatform : public TPlatformWrapper {
 public:
  explicit TBusyFilePlatform(int failures)
      : TPlatformWrapper(TPlatform::Default()), Failures(failures) {}

  // Fails the open before the real platform is reached while the path is busy, so nothing on disk
  // is touched.
  TStatus OpenForReplace(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    if (Busy(path)) return TStatus::Error("busy: " + path);
    return Target.OpenForReplace(path, file);
  }
  TStatus OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>* file) override {
    if (Busy(path)) return TStatus::Error("busy: " + path);
    return Target.OpenForRead(path, file);
  }

  // Open attempts per path, failed ones included. Tests read it to count tries.
  std::map<std::string, int> Opens;

 private:
  // Counts the attempt before deciding. With Failures 2 the first two opens fail and the third
  // succeeds, so Opens reads 3 after one save. A negative Failures fails every attempt.
  bool Busy(const std::string& path) {
    const int opened = Opens[path]++;
    return Failures < 0 || opened < Failures;
  }
  int Failures;
};

// Creates the file but loses every byte written to it.
class TLosingPlatform : public TPlatformWrapper {
 public:
  TLosingPlatform() : TPlatformWrapper(TPlatform::Default()) {}
  // Wraps the real file so that Close still closes it and the path exists. Every Write reports
  // success but stores nothing, leaving an empty file behind.
  TStatus OpenForReplace(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    struct TDiscard : TWritableFile {
      explicit TDiscard(std::unique_ptr<TWritableFile> real) : Real(std::move(real)) {}
      TStatus Write(const void*, size_t) override { return TStatus::Ok(); }
      TStatus Close() override { return Real->Close(); }
      std::unique_ptr<TWritableFile> Real;
    };
    std::unique_ptr<TWritableFile> real;
    // An error from the real open is passed on unchanged.
    if (TStatus s = Target.OpenForReplace(path, &real); !s.ok()) return s;
    *file = std::make_unique<TDiscard>(std::move(real));
    return TStatus::Ok();
  }
};

TEST(SettingsFileTest, WrittenBytesAndReadBack) {
  // The third field marks values written as escaped text with >-marked lines. The others are
  // written exactly as given.
  const std::vector<TSettingsItem> items = {
      {"edTreemapDirectory.Text", "  /home/ann/Photos \n", true},
      {"memo.Lines", "first\n[not a section]\n\n  indented\n", true},
      {"cbCloseOnSelect.Checked", "1", false},
      {"edDuplicatesMinSize.Value", FormatSettingsNumber(1234.5), false},
      {"lbHistory.Items", "", true},
      {"rgFolderColors.ItemIndex", "2", false},
  };
  const std::string text = BuildSettingsText(items);
  // Blanks around the whole text value and its final line break are trimmed, while blanks that
  // lead an inner line stay. An empty escaped value still leaves an empty line under its header.
  EXPECT_EQ(text, kBom +
                      "[edTreemapDirectory.Text]\r\n>/home/ann/Photos\r\n"
                      "[memo.Lines]\r\n>first\r\n>[not a section]\r\n>\r\n>  indented\r\n"
                      "[cbCloseOnSelect.Checked]\r\n1\r\n"
                      "[edDuplicatesMinSize.Value]\r\n1234.50000\r\n"
                      "[lbHistory.Items]\r\n\r\n"
                      "[rgFolderColors.ItemIndex]\r\n2\r\n");

  // Values come back with CRLF between lines. Unescaping strips one > from each line.
  const TSettingsSections sections(text);
  EXPECT_EQ(UnescapeSettingsText(sections.Value("edTreemapDirectory.Text")), "/home/ann/Photos");
  // The empty line is lost; the line that looks like a section line is not.
  EXPECT_EQ(UnescapeSettingsText(sections.Value("memo.Lines")),
            "first\r\n[not a section]\r\n  indented");
  EXPECT_EQ(sections.Value("cbCloseOnSelect.Checked"), "1");
  EXPECT_EQ(sections.Value("edDuplicatesMinSize.Value"), "1234.50000");
  EXPECT_EQ(sections.Value("lbHistory.Items"), "");
  EXPECT_TRUE(sections.Mentions("lbHistory.Items"));
  EXPECT_EQ(sections.Value("rgFolderColors.ItemIndex"), "2");
}

TEST(SettingsFileTest, EscapeAndUnescape) {
  const struct {
    std::string text, escaped, unescaped;
  } cases[] = {
      {"", "", ""},
      {"  a  ", ">a", "a"},
      {"a\r\nb\rc\nd", ">a\r\n>b\r\n>c\r\n>d", "a\r\nb\r\nc\r\nd"},
      {">quoted", ">>quoted", ">quoted"},  // only one mark is removed
      {"x  \n  ", ">x", "x"},              // trailing blanks of the last line go
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeSettingsText(c.text), c.escaped) << c.text;
    EXPECT_EQ(UnescapeSettingsText(c.escaped), c.unescaped) << c.text;
  }
}

TEST(SettingsFileTest, SectionsOfHandWrittenFiles) {
  // No byte order mark, LF line ends, blanks around values, an entry only named in a value.
  const TSettingsSections sections(
      "[a.Text]\n\n  >one  \n\n>two\n[b.Text]\n[c.Value]\n 7 \n[d.Text]\n>mentions e.Text\n");
  // Empty lines are dropped and each line loses its leading blanks. Trailing blanks survive except
  // at the very end of the value, as with 7.
  EXPECT_EQ(sections.Value("a.Text"), ">one  \r\n>two");
  EXPECT_EQ(sections.Value("b.Text"), "");
  EXPECT_EQ(sections.Value("c.Value"), "7");
  // e.Text counts as mentioned only because its name occurs in d.Text's value. Value still returns
  // empty for it.
  EXPECT_TRUE(sections.Mentions("e.Text"));
  EXPECT_EQ(sections.Value("e.Text"), "");
  EXPECT_FALSE(sections.Mentions("f.Text"));
}

TEST(SettingsFileTest, EntriesAndValueForms) {
  std::string control, property;
  EXPECT_TRUE(SplitSettingsEntry("edTreemapDirectory.Text", &control, &property));
  EXPECT_EQ(control, "edTreemapDirectory");
  EXPECT_EQ(property, "Text");
  // An entry must split into exactly two parts at one dot. Blank or dotless entries, and those
  // with two dots, are refused.
  for (const char* bad : {"", "   ", "nodot", "a.b.c"}) {
    EXPECT_FALSE(SplitSettingsEntry(bad, &control, &property)) << bad;
  }

  // Numbers are written with a dot and five decimals. A comma decimal or an empty string yields
  // the given fallback.
  EXPECT_EQ(FormatSettingsNumber(0.5), "0.50000");
  EXPECT_EQ(FormatSettingsNumber(-2), "-2.00000");
  EXPECT_DOUBLE_EQ(ParseSettingsNumber(" 12.5 ", 0), 12.5);
  EXPECT_DOUBLE_EQ(ParseSettingsNumber("1,5", -9), -9);
  EXPECT_DOUBLE_EQ(ParseSettingsNumber("", -9), -9);
  // A leading sign is accepted, but trailing characters are not. Anything unparsable returns the
  // fallback.
  EXPECT_EQ(ParseSettingsInteger("-1", 0), -1);
  EXPECT_EQ(ParseSettingsInteger("+4", 0), 4);
  EXPECT_EQ(ParseSettingsInteger("4x", -1), -1);
  EXPECT_EQ(ParseSettingsInteger("", -1), -1);

  TDateTime date;
  ASSERT_TRUE(StrToDateTimeX("2024-02-29 13:14:15", &date));
  // Dates gain milliseconds when formatted and parse back to the same TDateTime. Unreadable text
  // returns the fallback unchanged.
  EXPECT_EQ(FormatSettingsDate(date), "2024-02-29 13:14:15.000");
  EXPECT_DOUBLE_EQ(ParseSettingsDate(FormatSettingsDate(date), 0), date);
  EXPECT_DOUBLE_EQ(ParseSettingsDate("yesterday", 45000), 45000);
}

TEST(SettingsFileTest, GeometryValue) {
  const struct {
    std::string value;
    TScreenRect bounds;
    bool maximized;
  } readable[] = {
      {"10,20,300,400,Normal", {10, 20, 300, 400}, false},
      {" 10 , 20 , 300 , 400 , Normal ", {10, 20, 300, 400}, false},
      {"-100,-100,300,400,Normal", {-100, -100, 300, 400}, false},
      {"10,20", {10, 20, 0, 0}, false},  // missing fields are empty
      {"10,20,wide,400,Normal", {10, 20, 0, 400}, false},
      {"10,20,300,400,Max", {10, 20, 300, 400}, true},
  };
  for (const auto& c : readable) {
    const TFormGeometry g = ParseFormGeometry(c.value);
    EXPECT_EQ(g.Maximized, c.maximized) << c.value;
    EXPECT_EQ(g.Bounds.Left, c.bounds.Left) << c.value;
    EXPECT_EQ(g.Bounds.Top, c.bounds.Top) << c.value;
    EXPECT_EQ(g.Bounds.Width, c.bounds.Width) << c.value;
    EXPECT_EQ(g.Bounds.Height, c.bounds.Height) << c.value;
  }
  // A left of -101 is off screen while -100 is still accepted. A top such as -32000, an unreadable
  // first field or an empty value are all read as maximised.
  for (const char* offScreen :
       {"-101,20,300,400,Normal", "10,-32000,300,400,Normal", "left,20,300,400,Normal", ""}) {
    EXPECT_TRUE(ParseFormGeometry(offScreen).Maximized) << offScreen;
  }

  const TScreenRect area{50, 30, 1000, 700};
  EXPECT_EQ(FormatFormGeometry({{10, 20, 300, 400}, false}, area), "10,20,300,400,Normal");
  // Inset by 1000/16 = 62 left and right, 700/8 = 87 top and bottom.
  EXPECT_EQ(FormatFormGeometry({{-32000, -32000, 1, 1}, true}, area), "112,117,876,526,Max");
  // A normal window more than 100 off screen on either axis is not stored, and the text is empty.
  EXPECT_EQ(FormatFormGeometry({{-101, 0, 300, 400}, false}, area), "");
  EXPECT_EQ(FormatFormGeometry({{0, -101, 300, 400}, false}, area), "");
}

// The settings and session names keep the given case, while the legacy name is lower-cased. A
// trailing slash on the folder is not doubled.
TEST(SettingsFileTest, FileNames) {
  EXPECT_EQ(SettingsFileName("/cfg/", "tarnfox"), "/cfg/tarnfox.ini");
  EXPECT_EQ(GeometryFileName("/cfg", "TarnFox"), "/cfg/TarnFox.Session.ini");
  EXPECT_EQ(LegacyPositionsFileName("/cfg", "TarnFox"), "/cfg/tarnfox.positions.ini");
}

TEST(SettingsFileTest, BusyFileIsRetried) {
  TTempDir dir;
  const std::string path = dir / "tarnfox.ini";
  std::vector<int> pauses;
  const TRetrySleep sleep = [&](int ms) { pauses.push_back(ms); };

  TBusyFilePlatform twiceBusy(2);
  TRecordingUserInterface ui;
  EXPECT_TRUE(SaveSettingsFile(twiceBusy, ui, path, kBom + "[a.Text]\r\n>x\r\n", sleep));
  EXPECT_EQ(ReadFileBytes(path), kBom + "[a.Text]\r\n>x\r\n");
  EXPECT_EQ(twiceBusy.Opens[path], 3);
  // Each failed open is followed by one 200 ms pause before the next attempt.
  EXPECT_EQ(pauses, (std::vector<int>{200, 200}));
  EXPECT_TRUE(ui.TakeMessages().empty());

  pauses.clear();
  std::string text;
  TBusyFilePlatform twiceBusyReading(2);
  EXPECT_TRUE(ReadSettingsFile(twiceBusyReading, path, &text, sleep).ok());
  EXPECT_EQ(text, kBom + "[a.Text]\r\n>x\r\n");
  EXPECT_EQ(pauses.size(), 2u);

  pauses.clear();
  TBusyFilePlatform alwaysBusy(-1);
  EXPECT_FALSE(ReadSettingsFile(alwaysBusy, path, &text, sleep).ok());
  EXPECT_EQ(text, "");
  // Reading gives up after 11 opens, the first attempt plus 10 retries, and leaves the text empty.
  EXPECT_EQ(alwaysBusy.Opens[path], 11);
  EXPECT_EQ(pauses.size(), 10u);

  // The previous file is still there, but the new settings are not in it.
  EXPECT_FALSE(SaveSettingsFile(alwaysBusy, ui, path, kBom + "[a.Text]\r\n>y\r\n", sleep));
  // The failure message joins the path and the platform's error text, and the call returns false.
  EXPECT_EQ(ui.TakeMessages(),
            std::vector<std::string>{"Saving to " + path + " FAILED: busy: " + path});
  EXPECT_EQ(ReadFileBytes(path), kBom + "[a.Text]\r\n>x\r\n");

  // A missing file is no settings at all, not a failure worth waiting for.
  pauses.clear();
  EXPECT_TRUE(ReadSettingsFile(alwaysBusy, dir / "missing.ini", &text, sleep).ok());
  EXPECT_EQ(text, "");
  EXPECT_TRUE(pauses.empty());
}

TEST(SettingsFileTest, EmptyFileAfterSavingIsReported) {
  TTempDir dir;
  const std::string path = dir / "tarnfox.ini";
  TLosingPlatform losing;
  TRecordingUserInterface ui;
  // The check after writing finds the file empty and reports a failure with no platform error text
  // appended.
  EXPECT_FALSE(SaveSettingsFile(losing, ui, path, kBom + "[a.Text]\r\n>x\r\n", [](int) {}));
  EXPECT_EQ(ui.TakeMessages(), std::vector<std::string>{"Saving to " + path + " FAILED"});
  EXPECT_EQ(ReadFileBytes(path), "");
}

TEST(SettingsFileTest, ADiskFullHalfWayKeepsThePreviousFile) {
  TTempDir dir;
  const std::string path = dir / "tarnfox.Session.ini";
  const std::string previous = BuildGeometryFileText("10,20,300,400,Normal");
  WriteFileBytes(path, previous);
  TNoSpacePlatform full("Session.ini", previous.size() / 2);
  TRecordingUserInterface ui;

  EXPECT_FALSE(SaveSettingsFile(full, ui, path, BuildGeometryFileText("1,2,3,4,Max"), [](int) {}));
  EXPECT_EQ(ui.TakeMessages(), std::vector<std::string>{"Saving to " + path + " FAILED: write " +
                                                        path + ": No space left on device"});
  // The previous bytes are intact and no partly written file is left beside them in the folder.
  EXPECT_EQ(ReadFileBytes(path), previous);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"tarnfox.Session.ini"});

  // With an unlimited budget the same save succeeds, again leaving just the one file.
  full.ByteBudget = SIZE_MAX;
  EXPECT_TRUE(SaveSettingsFile(full, ui, path, BuildGeometryFileText("1,2,3,4,Max"), [](int) {}));
  EXPECT_EQ(ReadFileBytes(path), BuildGeometryFileText("1,2,3,4,Max"));
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"tarnfox.Session.ini"});
}

TEST(SettingsFileTest, LegacyPositionsMerge) {
  TTempDir dir;
  const std::string legacy = LegacyPositionsFileName(dir.Path(), "Tarnfox");
  const std::string geometry = GeometryFileName(dir.Path(), "Tarnfox");
  TPlatform& platform = TPlatform::Default();

  // Nothing to merge: the geometry file stays as it is (here: absent).
  EXPECT_TRUE(MergeLegacyPositionsFile(platform, legacy, geometry).ok());
  EXPECT_FALSE(platform.FileExists(geometry));

  WriteFileBytes(legacy, kBom + "10,20,300,400,Normal\r\n");
  WriteFileBytes(geometry, kBom + "[Other]\r\nkept\r\n");

  // While the geometry file cannot be written the old file must survive.
  TBusyFilePlatform alwaysBusy(-1);
  EXPECT_FALSE(MergeLegacyPositionsFile(alwaysBusy, legacy, geometry, [](int) {}).ok());
  EXPECT_TRUE(platform.FileExists(legacy));

  // Merging inserts the legacy line as the geometry section ahead of the existing sections, keeps
  // those sections, and deletes the legacy file.
  EXPECT_TRUE(MergeLegacyPositionsFile(platform, legacy, geometry).ok());
  EXPECT_FALSE(platform.FileExists(legacy));
  const std::string merged = ReadFileBytes(geometry);
  EXPECT_EQ(merged,
            kBom + "[Form Position and Size]\r\n10,20,300,400,Normal\r\n[Other]\r\nkept\r\n");
  EXPECT_EQ(TSettingsSections(merged).Value(kGeometrySection), "10,20,300,400,Normal");
}

TEST(SettingsFileTest, StoredWindowRectanglesAreFittedIntoTheWorkArea) {
  const TScreenRect area{0, 30, 1920, 1050};
  const struct {
    TScreenRect Stored, Fitted;
  } cases[] = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}},           // inside: unchanged
      {{0, 0, 1000000, 1000000}, {0, 30, 1920, 1050}},        // far too large: the work area
      {{5000, -4000, 800, 600}, {1120, 30, 800, 600}},        // off the screen: moved back on
      {{1500, 900, 800, 600}, {1120, 480, 800, 600}},         // hanging over the edge
      {{-2147483647, 10, 300, 200}, {0, 30, 300, 200}},       // an extreme left
  };
  // A rectangle larger than the area is cut to it, and one past an edge is moved back by the
  // overhang. For example, 1500+800 against a right edge of 1920 gives a left of 1120, and 900+600
  // against a bottom of 30+1050 gives a top of 480.
  for (const auto& c : cases) {
    const TScreenRect r = FitIntoArea(c.Stored, area);
    EXPECT_EQ(std::vector<int>({r.Left, r.Top, r.Width, r.Height}),
              std::vector<int>({c.Fitted.Left, c.Fitted.Top, c.Fitted.Width, c.Fitted.Height}));
  }
  const TScreenRect unknown{7, 8, 9, 10};
  EXPECT_EQ(FitIntoArea(unknown, {}).Width, 9);  // no work area known: left as it is
}

}  // namespace
}  // namespace tarnfox
