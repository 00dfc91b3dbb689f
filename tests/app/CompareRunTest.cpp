// tarnfox --compare-files and --compare-folders, run as a script would run them. The program is
// copied into the fixture so that its settings folder, and with it the comparison cache, is the
// fixture's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/Fixture.h"
#include "support/RunProgram.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;

using TRun = testing::TProgramRun;
using testing::ShellQuote;

// Each test gets its own copy of the program in dir/bin and runs it with dir as the working
// folder. Relative arguments therefore resolve against dir, and cache files appear under dir/bin.
struct TCompareRun : ::testing::Test {
  TTempDir dir;
  // dir is declared first, so it is already built when this initialiser asks it for the bin
  // folder.
  std::string program = dir.Dir("bin") + "/tarnfox";

  void SetUp() override {
    // copy_file fails if the target exists; each fixture has a fresh TTempDir, so the target never
    // exists yet.
    std::filesystem::copy_file(TARNFOX_EXECUTABLE, program);
    // owner_all sets read, write and execute for the owner, so the copy runs whatever bits it was
    // copied with.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }

  TRun Run(const std::vector<std::string>& arguments) {
    std::string quoted;
    // Each argument is shell-quoted and preceded by a space, so names holding tabs, newlines or
    // spaces reach the program as single arguments.
    for (const std::string& a : arguments) quoted += " " + ShellQuote(a);
    return testing::RunProgram(dir.Path(), program, quoted);
  }
};

// Folder results are compared after sorting, so the tests rely on no output order. A final newline
// adds no empty element, because getline stops at end of input.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Exit codes follow cmp. It is 0 for identical files and 1 for different content or size. It is 2
// for a missing name, for a folder ("bin" is reported as not found) and for two names that reach
// one file through the symlink.
TEST_F(TCompareRun, FilesExitAsCmpDoes) {
  dir.File("a", 5000000, 0, 'x');
  dir.File("copy", 5000000, 0, 'x');
  dir.File("other", 5000000, 0, 'y');
  dir.File("short", 10, 0, 'x');
  dir.Symlink("alias", dir / "a");
  struct Case {
    std::string file1, file2;
    int exitCode;
    std::string out, err;
  };
  const Case cases[] = {
      {"a", "copy", 0, "IDENTICAL\n", ""},
      {"a", "other", 1, "loose copy\n", ""},
      {"short", "a", 1, "size is different\n", ""},
      {"a", "missing", 2, "", "file: " + dir.Path() + "/missing not found\n"},
      {"a", "alias", 2, "", "File 1 and 2, both refer to the same file.\n"},
      {"a", "bin", 2, "", "file: " + dir.Path() + "/bin not found\n"},
  };
  for (const Case& c : cases) {
    const TRun run = Run({"--compare-files", c.file1, c.file2});
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.file1 << " " << c.file2 << ": " << run.Err;
    EXPECT_EQ(run.Out, c.out) << c.file2;
    EXPECT_EQ(run.Err, c.err) << c.file2;
  }
  // The two-file comparison keeps no cache.
  EXPECT_FALSE(std::filesystem::exists(dir / "bin/compare_T_identical.ini"));
}

// Lines come from the left folder only. "right only" gives no line, while the left-only name
// reports "right-file not found". Tab, newline and backslash in a name print as \t, \n and \\, so
// each result stays one tab-separated line. Any difference makes the exit code 1.
TEST_F(TCompareRun, FoldersPrintOneLinePerLeftFileAndRememberThePairs) {
  dir.File("L/same.txt", 100);
  dir.File("R/same.txt", 100);
  dir.File("L/sub/loose", 100, 0, 'a');
  dir.File("R/sub/loose", 100, 0, 'b');
  dir.File("L/longer", 1);
  dir.File("R/longer", 2);
  dir.File("L/tab\tnew\nline\\back", 1);
  dir.File("L/skip.tmp", 1);
  dir.File("R/right only", 1);

  TRun run = Run({"--compare-folders", "L", "R", "--exclude", "*.tmp"});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::vector<std::string> expected = {
      "IDENTICAL\tsame.txt",
      "loose copy\tsub/loose",
      "right-file not found\ttab\\tnew\\nline\\\\back",
      "size is different\tlonger",
  };
  EXPECT_EQ(SortedLines(run.Out), expected);
  const std::string identical = ReadFileBytes(dir / "bin/compare_T_identical.ini");
  // The cache records the absolute left path followed by "|", after a three-byte prefix the test
  // expects verbatim.
  EXPECT_TRUE(identical.starts_with("\xEF\xBB\xBF" + dir.Path() + "/L/same.txt|")) << identical;
  EXPECT_NE(ReadFileBytes(dir / "bin/compare_T_loose.ini").find("/R/sub/loose|"), std::string::npos);

  // A second run gives the same answers (from the cache), and the cache files stay as they were.
  run = Run({"--compare-folders", dir / "L", dir / "R/", "--exclude=*.tmp"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(SortedLines(run.Out), expected);
  // Byte-for-byte equality shows the second run rewrote nothing, even with an absolute left
  // folder, a trailing slash on the right and the "--exclude=" form.
  EXPECT_EQ(ReadFileBytes(dir / "bin/compare_T_identical.ini"), identical);

  // --include limits the comparison to matching names; only the identical pair is left, so the
  // exit code is 0.
  run = Run({"--compare-folders", "L", "R", "--include", "same*"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "IDENTICAL\tsame.txt\n");
}

// near differs from the big files in its last byte, so it has no group. noext and the escaped name
// share 3000 bytes of 'y'. skip.tmp is excluded by mask, and the 10-byte files fall below
// --min-size 100. Each group prints one path per line, then an empty line.
TEST_F(TCompareRun, FindDuplicatesPrintsEachGroupThenAnEmptyLine) {
  dir.File("D/near", 5000, 0, 'x');
  testing::OverwriteByte(dir / "D/near", 4999, 'y');
  dir.File("D/big/one", 5000, 0, 'x');
  dir.File("D/big/two", 5000, 0, 'x');
  dir.File("D/noext", 3000, 0, 'y');
  dir.File("D/sub/tab\tnew\nline\\back", 3000, 0, 'y');
  dir.File("D/skip.tmp", 3000, 0, 'y');
  dir.File("D/small1", 10, 0, 'z');
  dir.File("D/small2", 10, 0, 'z');
  dir.File("D/empty1");
  dir.File("D/empty2");
  // d is absolute and ends in "/", as every printed path begins with it.
  const std::string d = dir.Path() + "/D/";
  const std::string groups = d + "big/one\n" + d + "big/two\n\n" + d + "noext\n" + d +
                             "sub/tab\\tnew\\nline\\\\back\n\n";

  TRun run = Run({"--find-duplicates", "D", "--min-size", "100", "--exclude", "*.tmp"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, groups);
  const std::string identical = ReadFileBytes(dir / "bin/compare_T_identical.ini");
  EXPECT_NE(identical.find(d + "big/two|"), std::string::npos) << identical;

  // Again from the comparison cache, with the folder named twice.
  run = Run({"--find-duplicates", dir / "D", "D/sub", "--min-size=100", "--exclude=*.tmp"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, groups);
  EXPECT_EQ(ReadFileBytes(dir / "bin/compare_T_identical.ini"), identical);

  // Without --min-size the 10-byte files count, and --include small* narrows the search to them
  // alone.
  run = Run({"--find-duplicates", "D", "--include", "small*"});
  EXPECT_EQ(run.Out, d + "small1\n" + d + "small2\n\n");
}

// Every refusal exits 2 with one line on stderr and nothing on stdout. In the last case the
// message names --hardlinks, not the -r before it.
TEST_F(TCompareRun, FindDuplicatesRefusesWhatItCannotSearch) {
  dir.Dir("D");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--find-duplicates", "D", "missing"}, "Folder not found: " + dir.Path() + "/missing\n"},
      {{"--find-duplicates"}, "tarnfox: --find-duplicates takes one or more folders\n"},
      {{"--find-duplicates", "D", "--min-size", "1k"},
       "tarnfox: --min-size takes a number of bytes, not 1k\n"},
      {{"--find-duplicates", "D", "--min-size"}, "tarnfox: --min-size needs a number of bytes\n"},
      {{"--find-duplicates", "D", "-r", "--hardlinks"}, "tarnfox: unknown option --hardlinks\n"},
  };
  for (const Case& c : cases) {
    const TRun run = Run(c.arguments);
    EXPECT_EQ(run.ExitCode, 2) << c.err;
    EXPECT_EQ(run.Err, c.err);
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_NE(Run({"--help"}).Out.find("--find-duplicates FOLDER... [--min-size BYTES] "
                                     "[--include MASK] [--exclude MASK]"),
            std::string::npos);
}

TEST_F(TCompareRun, FoldersThatCannotBeCompared) {
  dir.Dir("L");
  // L2 is a symlink to L, so the pair resolves to one folder and is refused.
  dir.Symlink("L2", dir / "L");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--compare-folders", "missing", "L"}, "Left directory not found: " + dir.Path() + "/missing\n"},
      {{"--compare-folders", "L", "missing"}, "Right directory not found: " + dir.Path() + "/missing\n"},
      {{"--compare-folders", "L", "L2"}, "Directories point to the same location\n"},
      {{"--compare-folders", "L"}, "tarnfox: --compare-folders takes a left and a right folder\n"},
      {{"--compare-folders", "L", "L2", "--include"}, "tarnfox: --include needs a mask\n"},
      {{"--compare-folders", "L", "L2", "--fast"}, "tarnfox: unknown option --fast\n"},
      {{"--compare-files", "a"}, "tarnfox: --compare-files takes two files\n"},
  };
  for (const Case& c : cases) {
    const TRun run = Run(c.arguments);
    EXPECT_EQ(run.ExitCode, 2) << c.err;
    EXPECT_EQ(run.Err, c.err);
    EXPECT_EQ(run.Out, "");
  }
  const TRun help = Run({"--help"});
  EXPECT_NE(help.Out.find("--compare-files FILE1 FILE2"), std::string::npos);
  EXPECT_NE(help.Out.find("--compare-folders LEFT RIGHT [--include MASK] [--exclude MASK]"),
            std::string::npos);
}

// The two-folder window cannot open without a display; the headless comparison is named instead.
TEST_F(TCompareRun, TwoFoldersWithoutADisplayPointToTheHeadlessRun) {
  dir.Dir("L");
  dir.Dir("R");
  // The prefix runs the program through env with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
  // unset, so no display can be found. The exit code is 1, unlike the 2 of argument errors.
  const TRun run = testing::RunProgram(dir.Path(), program, " L R",
                                       "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "tarnfox: there is no display to open a window on. To compare the folders "
                     "without one:\n  tarnfox --compare-folders LEFT RIGHT\n");
}

}  // namespace
}  // namespace tarnfox
