#include "core/snapshot/TextSources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <random>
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

std::string ZlibLevelOne(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), 1),
            Z_OK);
  out.resize(size);
  return out;
}

// Snapshots written by zlib (every older one) inflate whole however the compressed bytes are
// cut into pieces, bytes after the stream are ignored, and damage ends the text with a reason.
TEST(TextSources, InflatingReadsZlibStreamsInPiecesOfAnySizeAndReportsDamage) {
  std::mt19937 random(5);
  std::string text;
  while (text.size() < 300000) text += "name " + std::to_string(random() % 5000) + "|12|0\r\n";
  const std::string stream = ZlibLevelOne(text);
  for (size_t pieceSize : {size_t{1}, size_t{7}, size_t{4096}, stream.size() + 10}) {
    SCOPED_TRACE(pieceSize);
    auto source = InflatingTextSource(
        std::make_unique<TPiecesSource>(stream + "trailing bytes", pieceSize), "s.snapshot");
    EXPECT_EQ(ReadAll(*source), text);
    EXPECT_TRUE(source->Status().ok()) << source->Status().Message();
  }
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  };
  std::string badCheck = stream;
  badCheck.back() ^= 0x01;  // the Adler-32 sum at the end
  const Case cases[] = {
      {"cut short", stream.substr(0, stream.size() / 2), "ends early"},
      {"wrong checksum", badCheck, "incorrect data check"},
      {"not a zlib stream", "\x79\x9c garbage", "corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto source = InflatingTextSource(std::make_unique<TPiecesSource>(c.Bytes, 4096), "s.snapshot");
    const std::string got = ReadAll(*source);
    EXPECT_TRUE(text.starts_with(got));
    EXPECT_FALSE(source->Status().ok());
    EXPECT_NE(source->Status().Message().find("s.snapshot"), std::string::npos);
    EXPECT_NE(source->Status().Message().find(c.Reason), std::string::npos)
        << source->Status().Message();
  }
}

}  // namespace
}  // namespace tarnfox
