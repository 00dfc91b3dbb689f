#include "core/snapshot/TextSources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/PiecesSource.h"

namespace tarnfox {
namespace {

using testing::TPiecesSource;

std::string ReadAll(TTextSource& source) {
  std::string text;
  while (source.ReadPiece(&text)) {
  }
  return text;
}

// A unit, a surrogate pair or the byte order mark split between two pieces decodes as if it
// came whole.
TEST(TextSources, Utf16LeDecodesTheSameInPiecesOfEverySize) {
  // BOM, "a", "ä", U+1F600 as a pair, a lone high surrogate before "b", "€", an odd last byte.
  const std::string bytes("\xFF\xFE" "a\0" "\xE4\0" "\x3D\xD8\x00\xDE" "\x3D\xD8" "b\0"
                          "\xAC\x20" "x", 17);
  const std::string expected = "a\xC3\xA4\xF0\x9F\x98\x80\xEF\xBF\xBD" "b\xE2\x82\xAC";
  for (size_t pieceSize = 1; pieceSize <= bytes.size(); ++pieceSize) {
    SCOPED_TRACE(pieceSize);
    auto source = Utf16LeTextSource(std::make_unique<TPiecesSource>(bytes, pieceSize));
    EXPECT_EQ(ReadAll(*source), expected);
  }
  std::string whole;
  TUtf16LeDecoder().Decode(bytes.substr(0, 16) + std::string("\x3D\xD8", 2),
                           true, &whole);
  EXPECT_TRUE(whole.ends_with("\xE2\x82\xAC\xEF\xBF\xBD")) << "a final high surrogate";
}

TEST(TextSources, ReadAheadHandsOverEveryPieceAndThenTheEnding) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + "\n";
  auto source = ReadAheadTextSource(
      std::make_unique<TPiecesSource>(text, 100, TStatus::Error("disk gone")));
  EXPECT_TRUE(source->Status().ok());
  EXPECT_EQ(ReadAll(*source), text);
  EXPECT_EQ(source->Status().Message(), "disk gone");
}

TEST(TextSources, ReadAheadStopsWhenItsReaderLeavesEarly) {
  auto source = ReadAheadTextSource(
      std::make_unique<TPiecesSource>(std::string(1 << 24, 'x'), 1024));
  std::string piece;
  ASSERT_TRUE(source->ReadPiece(&piece));
  source.reset();  // must not wait for the remaining 16 MiB to be read
}

}  // namespace
}  // namespace tarnfox
