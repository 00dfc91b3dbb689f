/*
 * Tests TSnapshotText, a line reader that splits text at CR, LF or CR LF, whether the text is
 * given whole through Assign or pulled piece by piece from a TTextSource handed to AssignSource.
 * The case table kSplitCases drives both paths, so text split in memory and text arriving in
 * pieces of every size must give the same lines and the same LineNumber. Other tests check several
 * things: a failing source keeps only its complete lines and reports its status; an overlong
 * streamed line is cut; memory stays bounded while streaming; and UnreadLine, Seek, Rewind,
 * AddLine and Clear keep the cursor and LineNumber in step.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "core/snapshot/SnapshotText.h"
#include "support/PiecesSource.h"

namespace tarnfox {
namespace {

// Collects lines from wherever the cursor stands, not from the start, which is why the Seek test
// gets only "three" and "four" back after reading two lines.
std::vector<std::string> ReadAll(TSnapshotText& text) {
  std::vector<std::string> lines;
  std::string_view line;
  while (text.ReadLine(&line)) lines.emplace_back(line);
  return lines;
}

// Pairs raw text with the lines it must split into; an empty Lines means the text holds no line at
// all, not one empty line.
struct TSplitCase {
  std::string Text;
  std::vector<std::string> Lines;
};

// A terminator ends a line rather than separating two, so a trailing one adds nothing
// ("a\r\nb\r\n" gives two lines) while "\n" alone gives one empty line. CR then LF is one
// terminator, but LF then CR is two, so "a\n\rb" has an empty middle line; the byte order mark
// yields no line and does not join the first line.
const TSplitCase kSplitCases[] = {
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\xEF\xBB\xBF|files.v2|\r\n|/x/\r\n", {"|files.v2|", "|/x/"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
};

TEST(SnapshotText, SplitsAtEveryTerminatorKind) {
  for (const TSplitCase& c : kSplitCases) {
    SCOPED_TRACE(::testing::PrintToString(c.Text));
    TSnapshotText text;
    text.Assign(c.Text);
    EXPECT_EQ(ReadAll(text), c.Lines);
    // After reading everything, LineNumber equals the count of lines returned, e.g. 3 for
    // "a\r\r\nb".
    EXPECT_EQ(text.LineNumber(), c.Lines.size());
    // Lines and LineCount still report the whole text although the cursor already stands at the
    // end.
    EXPECT_EQ(text.Lines(), c.Lines);
    EXPECT_EQ(text.LineCount(), c.Lines.size());
    EXPECT_EQ(text.Empty(), c.Lines.empty());
  }
}

// A piece may end anywhere: inside the byte order mark, between the CR and the LF of one
// terminator, or inside a line.
TEST(SnapshotText, ReadFromASourceInPiecesOfEverySize) {
  for (const TSplitCase& c : kSplitCases) {
    // Sizes run from 1 up to the whole text, so the last size delivers it in one piece and the
    // empty case is never streamed.
    for (size_t pieceSize = 1; pieceSize <= c.Text.size(); ++pieceSize) {
      SCOPED_TRACE(::testing::PrintToString(c.Text) + " in pieces of " +
                   std::to_string(pieceSize));
      TSnapshotText text;
      text.AssignSource(std::make_unique<testing::TPiecesSource>(c.Text, pieceSize));
      EXPECT_EQ(ReadAll(text), c.Lines);
      EXPECT_EQ(text.LineNumber(), c.Lines.size());
      EXPECT_TRUE(text.SourceStatus().ok());
    }
  }
}

TEST(SnapshotText, ASourceThatFailsDropsTheLineItCutOff) {
  TSnapshotText text;
  // Four-byte pieces are "a|1\r", "\nb|1" and "2", then the source fails with "cut": "a|1" has its
  // terminator and survives, while "b|12" has none and is dropped, unlike Assign, where an
  // unterminated last line such as "a" still counts.
  text.AssignSource(std::make_unique<testing::TPiecesSource>("a|1\r\nb|12", 4, TStatus::Error("cut")));
  EXPECT_EQ(ReadAll(text), std::vector<std::string>{"a|1"});
  EXPECT_EQ(text.SourceStatus().Message(), "cut");
}

TEST(SnapshotText, AnOverlongLineFromASourceIsCutNotHeldWhole) {
  const size_t longest = TSnapshotText::kLongestStreamedLine;
  TSnapshotText text;
  text.AssignSource(
      std::make_unique<testing::TPiecesSource>("a\n" + std::string(3 * longest, 'x') + "\nb", 4096));
  std::string_view line;
  ASSERT_TRUE(text.ReadLine(&line));
  ASSERT_TRUE(text.ReadLine(&line));
  // The second line, 3 * longest bytes of 'x', comes back holding longest + 1 bytes, all of them
  // 'x'.
  EXPECT_EQ(line.size(), longest + 1);
  EXPECT_EQ(line.find_first_not_of('x'), std::string_view::npos);
}

// Reading lets go of the lines read: a gigabyte passes through in a few megabytes.
TEST(SnapshotText, ReadsAGigabyteFromASourceInLittleMemory) {
  // Hands out the same piece until roughly one gigabyte has gone out; Left counts the pieces still
  // to come.
  class TEndlessLines final : public TTextSource {
   public:
    bool ReadPiece(std::string* text) override {
      if (Left == 0) return false;
      text->append(Piece);
      --Left;
      return true;
    }
    TStatus Status() const override { return TStatus::Ok(); }

   private:
    // Whole 1000-byte lines are appended until the piece reaches kTextPiece, so no line straddles
    // two pieces.
    std::string Piece = [] {
      std::string piece;
      while (piece.size() < kTextPiece) piece += std::string(999, 'a') + "\n";
      return piece;
    }();
    // Reads Piece, which is initialized first because it is declared first; the division rounds
    // down, so a little under 2^30 bytes is sent.
    size_t Left = (size_t{1} << 30) / Piece.size();
  };
  const auto peakKiB = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  const long before = peakKiB();
  TSnapshotText text;
  text.AssignSource(std::make_unique<TEndlessLines>());
  size_t lines = 0;
  std::string_view line;
  while (text.ReadLine(&line)) ++lines;
  // At 1000 bytes per line, 2^30 bytes give about 1,073,741 lines, so more than a million lines
  // means nearly all the pieces were read.
  EXPECT_GT(lines, size_t{1000000});
  // ru_maxrss is the peak resident size, in kilobytes on Linux, so the peak may grow by less than
  // 64 MiB while the gigabyte streams through.
  EXPECT_LT(peakKiB() - before, 64 * 1024);
}

TEST(SnapshotText, UnreadStepsBackOneLineWhateverTheTerminator) {
  TSnapshotText text;
  // Five lines: "a" ends at a CR, "b" at an LF, "c" at a CR LF, an empty line at the lone CR that
  // follows, then "d".
  text.Assign("a\rb\nc\r\n\rd");
  std::string_view line;
  std::vector<std::string> seen;
  // Every line read twice: the cursor must come back to the right place after a CR, an LF,
  // a CR LF and an empty line.
  while (text.ReadLine(&line)) {
    const size_t number = text.LineNumber();
    text.UnreadLine();
    text.UnreadLine();  // only one step is remembered
    // The second UnreadLine changes nothing, so LineNumber drops by exactly one.
    EXPECT_EQ(text.LineNumber(), number - 1);
    std::string_view again;
    ASSERT_TRUE(text.ReadLine(&again));
    EXPECT_EQ(again, line);
    EXPECT_EQ(text.LineNumber(), number);
    seen.emplace_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "", "d"}));
}

TEST(SnapshotText, SeekReturnsToAPositionWithItsLineNumber) {
  TSnapshotText text;
  text.Assign("one\r\ntwo\rthree\nfour");
  std::string_view line;
  ASSERT_TRUE(text.ReadLine(&line));
  ASSERT_TRUE(text.ReadLine(&line));
  // The offset just past the terminator of "two"; Seek must restore line number 2 with it.
  const size_t afterTwo = text.Position();
  EXPECT_EQ(ReadAll(text), (std::vector<std::string>{"three", "four"}));
  EXPECT_EQ(text.LineNumber(), 4u);

  text.Seek(afterTwo);
  EXPECT_EQ(text.LineNumber(), 2u);
  ASSERT_TRUE(text.ReadLine(&line));
  EXPECT_EQ(line, "three");
  EXPECT_EQ(text.LineNumber(), 3u);

  text.Rewind();
  text.Seek(afterTwo);
  EXPECT_EQ(text.LineNumber(), 2u);
  EXPECT_EQ(ReadAll(text), (std::vector<std::string>{"three", "four"}));
}

TEST(SnapshotText, AddLineAfterAnUnterminatedLastLine) {
  TSnapshotText text;
  text.Assign("a");
  std::string_view line;
  ASSERT_TRUE(text.ReadLine(&line));
  text.AddLine("b");
  text.AddLine("");
  // The reader that took "a" goes on with "b", not with an empty line.
  EXPECT_EQ(ReadAll(text), (std::vector<std::string>{"b", ""}));
  // Lines ignores the cursor and includes "a", read before the two additions.
  EXPECT_EQ(text.Lines(), (std::vector<std::string>{"a", "b", ""}));

  text.Clear();
  EXPECT_TRUE(text.Empty());
  EXPECT_FALSE(text.ReadLine(&line));
}

}  // namespace
}  // namespace tarnfox
