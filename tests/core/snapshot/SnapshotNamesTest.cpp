/*
 * Checks the escaping of names stored in snapshot bodies and the recognition of snapshot files by
 * name. For every case, escape, unescape and append must agree, and every name must round-trip.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/snapshot/SnapshotNames.h"

namespace tarnfox {
namespace {

// An escape is '?' plus the byte's value as two uppercase hex digits. It is used for the pipe, CR,
// LF, control bytes and DEL, '?' itself, leading and trailing spaces, and bytes that are not valid
// UTF-8 (overlong, surrogate, truncated, above U+10FFFF, stray continuation). Valid multi-byte
// UTF-8 and inner spaces stay as they are, so "   " becomes "?20 ?20".
TEST(SnapshotNames, EscapesWhatTheBodyCannotHoldAndRoundTrips) {
  struct Case {
    std::string Name;
    std::string Stored;
  };
  const Case cases[] = {
      {"", ""},
      {"report 2024.txt", "report 2024.txt"},
      {"Grüße 日本 🎉.txt", "Grüße 日本 🎉.txt"},
      {"/home/u/a b/", "/home/u/a b/"},
      {"a|b", "a?7Cb"},
      {"a\rb", "a?0Db"},
      {"a\nb", "a?0Ab"},
      {"a\r\nb", "a?0D?0Ab"},
      {"tab\there\x7F", "tab?09here?7F"},
      {"?41", "?3F41"},
      {"why?", "why?3F"},
      {" lead", "?20lead"},
      {"trail ", "trail?20"},
      {" ", "?20"},
      {"   ", "?20 ?20"},
      {"latin1 \xE9t\xE9", "latin1 ?E9t?E9"},
      {"\xC0\xAF overlong", "?C0?AF overlong"},
      {"\xED\xA0\x80 surrogate", "?ED?A0?80 surrogate"},
      {"cut \xE2\x82", "cut ?E2?82"},
      {"\xF4\x90\x80\x80 too high", "?F4?90?80?80 too high"},
      {"\x80 stray", "?80 stray"},
      {"/x/\xFF|\n/", "/x/?FF?7C?0A/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Name));
    EXPECT_EQ(EscapeSnapshotName(c.Name), c.Stored);
    EXPECT_EQ(UnescapeSnapshotName(c.Stored), c.Name);
    // The escaped text must be added after existing content, not replace it.
    std::string out = "x|";
    AppendEscapedSnapshotName(out, c.Name);
    EXPECT_EQ(out, "x|" + c.Stored);
  }
}

TEST(SnapshotNames, QuestionMarksWithoutTwoUpperCaseHexDigitsStay) {
  for (const char* stored : {"?", "a?", "?4", "?G1", "?4f", "??", "?-1"}) {
    EXPECT_EQ(UnescapeSnapshotName(stored), stored);
  }
  EXPECT_EQ(UnescapeSnapshotName("??3F"), "??");
}

// The extension is matched case-insensitively and only at the very end of the path, and a name
// that is nothing but the extension does not count. Only the last extension is stripped, so
// "x.temp_snapshot.snapshot" is a plain snapshot with stem "x.temp_snapshot".
TEST(SnapshotNames, SnapshotFilesAreKnownByTheEndOfTheirName) {
  struct Case {
    std::string Path;
    bool Snapshot, Temp;
    std::string Stem;  // WithoutSnapshotExtension
  };
  const Case cases[] = {
      {"/s/home.snapshot", true, false, "/s/home"},
      {"home.SnapShot", true, false, "home"},
      {"/s/_home_20240102.temp_snapshot", false, true, "/s/_home_20240102"},
      {"/s/X.TEMP_SNAPSHOT", false, true, "/s/X"},
      {"/s/x.snapshot.old", false, false, "/s/x.snapshot.old"},
      {"/s/x.temp_snapshot.bak", false, false, "/s/x.temp_snapshot.bak"},
      {"/s/a.temp_snapshot.d/x", false, false, "/s/a.temp_snapshot.d/x"},
      {"/s/a.snapshot/x", false, false, "/s/a.snapshot/x"},
      {"/s/a.snapshot/", false, false, "/s/a.snapshot/"},
      {"/mnt/nfs/.snapshot", false, false, "/mnt/nfs/.snapshot"},
      {".temp_snapshot", false, false, ".temp_snapshot"},
      {"x.snapshot.snapshot", true, false, "x.snapshot"},
      {"x.temp_snapshot.snapshot", true, false, "x.temp_snapshot"},
      {"xsnapshot", false, false, "xsnapshot"},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(IsSnapshotFileName(c.Path), c.Snapshot);
    EXPECT_EQ(IsTempSnapshotFileName(c.Path), c.Temp);
    EXPECT_EQ(WithoutSnapshotExtension(c.Path), c.Stem);
  }
}

}  // namespace
}  // namespace tarnfox
