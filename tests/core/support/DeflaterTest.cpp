/*
 * Checks that TDeflater turns text fed through Add and a closing Finish into one zlib stream
 * handed to a sink callback, and that an error from the sink ends the stream. Inflate decompresses
 * the sink's bytes with zlib so each case can compare them with the text fed in, and SampleText
 * builds input large enough to need more than one output buffer.
 */
#include "core/support/Deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace tarnfox {
namespace {

std::string Inflate(const std::string& compressed) {
  z_stream in{};
  EXPECT_EQ(inflateInit(&in), Z_OK);
  in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  in.avail_in = static_cast<uInt>(compressed.size());
  // Each inflate call writes at most this 64 KiB buffer, and only the part it filled (size minus
  // avail_out) is appended.
  std::string text, buffer(1 << 16, '\0');
  int rc;
  do {
    in.next_out = reinterpret_cast<Bytef*>(buffer.data());
    in.avail_out = static_cast<uInt>(buffer.size());
    // Z_OK means more output may follow; the loop ends on Z_STREAM_END or any error, and the next
    // check tells them apart.
    rc = inflate(&in, Z_NO_FLUSH);
    text.append(buffer.data(), buffer.size() - in.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(in.avail_in, 0u) << "bytes after the end of the stream";
  inflateEnd(&in);
  return text;
}

// Lines like a snapshot's, and noise that does not compress: more than one output buffer.
std::string SampleText(size_t lines) {
  // A fixed seed gives the same sample on every run.
  std::mt19937 random(7);
  std::string text;
  for (size_t i = 0; i < lines; ++i)
    text += "file " + std::to_string(random()) + ".txt|" + std::to_string(i) + "|45000|0\r\n";
  for (size_t i = 0; i < 600000; ++i) text += static_cast<char>(random());
  return text;
}

TEST(DeflaterTest, WritesALevelOneZlibStreamThatInflatesToTheText) {
  const std::string big = SampleText(40000);
  struct Case {
    const char* Name;
    std::vector<std::string_view> Parts;  // the last one goes to Finish
  };
  const Case cases[] = {
      {"empty", {""}},
      {"one part", {"a|1|2|3\r\n"}},
      {"many parts, empty last", {std::string_view(big).substr(0, 1000),
                                  std::string_view(big).substr(1000), ""}},
      {"one big part", {big}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string compressed, text;
    TDeflater deflater([&](const unsigned char* data, size_t size) {
      compressed.append(reinterpret_cast<const char*>(data), size);
      return TStatus::Ok();
    });
    // Every part but the last goes through Add, so the "empty" case only ever calls Finish with an
    // empty view.
    for (size_t i = 0; i + 1 < c.Parts.size(); ++i) {
      ASSERT_TRUE(deflater.Add(c.Parts[i]).ok());
      text.append(c.Parts[i]);
    }
    ASSERT_TRUE(deflater.Finish(c.Parts.back()).ok());
    text.append(c.Parts.back());
    // The size check comes first so that a stream shorter than its header fails here rather than
    // in the header comparison.
    ASSERT_GE(compressed.size(), 2u);
    EXPECT_EQ(compressed.substr(0, 2), "\x78\x01");  // zlib header of the fastest level
    EXPECT_EQ(Inflate(compressed), text);
  }
}

TEST(DeflaterTest, AFailingSinkStopsTheStream) {
  int calls = 0;
  TDeflater deflater([&](const unsigned char*, size_t) {
    ++calls;
    return TStatus::Error("disk full", 28);
  });
  const std::string big = SampleText(1000);
  EXPECT_FALSE(deflater.Add(big).ok());
  EXPECT_FALSE(deflater.Finish("more").ok());
  // One call in all: once the sink has failed, neither the rest of Add nor Finish may call it
  // again.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tarnfox
