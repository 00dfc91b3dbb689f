/*
 * Checks the extended volume snapshot format: a byte order mark, a "[extended volume]" title and
 * |key| header sections in CRLF lines, a blank line, then two zero bytes and a 01 byte, followed
 * by a zlib stream of the body lines. Tests write files through SaveExtendedVolume, check the
 * bytes with the test's own zlib calls, read headers and bodies back, and rewrite a header in
 * front of a copied body. They also cover UTF-16 containers, files without a container, damaged
 * streams and failing writes. The fixture shares one temporary folder, the default platform and a
 * recording user interface, whose messages several tests require to be empty.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotNames.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using namespace std::string_literals;
using tarnfox::testing::ReadFileBytes;
using tarnfox::testing::TTempDir;
using tarnfox::testing::WriteFileBytes;

const std::string kBom = "\xEF\xBB\xBF";
// The s suffix keeps the embedded zero bytes; a plain literal would stop at the first zero and
// give an empty string.
const std::string kSeparator = "\0\0\x01"s;

// The test's own zlib calls, so that the format is checked against zlib and not against the
// code under test.
std::string Inflate(std::string_view data) {
  // Feeds the whole input at once and drains the output 64 KiB at a time while inflate returns
  // Z_OK. Z_STREAM_END means the stream ended with a valid checksum. Any other return code, such
  // as Z_BUF_ERROR for cut input, fails the expectation, but the text decoded so far is still
  // returned.
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

std::string Deflate(std::string_view text) {
  // compressBound gives the worst-case output size; compress2 lowers size to the real length,
  // which resize then applies.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  EXPECT_EQ(
      compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 6),
      Z_OK);
  out.resize(size);
  return out;
}

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    // Low byte first, then high byte; no byte order mark is added, so callers prepend FF FE
    // themselves. A character outside the 16-bit range is already two units, so it becomes four
    // bytes.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, including the last, gets CRLF, which is what the writer produces.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A files.v2 marker, the root folder line and n file lines with sizes 1000 + 7i. One subfolder
// line is inserted before file n/2; for example, SampleBody(10) has 13 lines, with the subfolder
// before file5.txt. With n = 0 the loop never runs, so no subfolder line is added.
std::vector<std::string> SampleBody(int files) {
  std::vector<std::string> lines = {"|files.v2|", "|/home/u/"};
  for (int i = 0; i < files; ++i) {
    if (i == files / 2)
      lines.push_back("|/home/u/sub/|2024-01-02 03:04:05.006|2024-01-02 03:04:05.006|16");
    lines.push_back("file" + std::to_string(i) + ".txt|" + std::to_string(1000 + 7 * i) +
                    "|2024-01-02 03:04:05.006|2024-01-02 03:04:05.006|32");
  }
  return lines;
}

// Counts the writes and fails the chosen one, or the close.
class TFailingFile : public TWritableFile {
 public:
  // Writes are counted from 1, and the counter is incremented before the comparison, so
  // FailingWrite 0 never matches and no write fails.
  TFailingFile(std::unique_ptr<TWritableFile> target, int failingWrite, bool failClose)
      : Target(std::move(target)), FailingWrite(failingWrite), FailClose(failClose) {}
  TStatus Write(const void* data, size_t size) override {
    // The failing call is not passed on, so the real file never receives those bytes; 28 is the
    // error number returned.
    if (++Writes == FailingWrite) return TStatus::Error("write: no space left on device", 28);
    return Target->Write(data, size);
  }
  // A failed close commits nothing: the real writer is dropped unclosed.
  TStatus Close() override {
    if (FailClose) return TStatus::Error("close: no space left on device", 28);
    return Target->Close();
  }

 private:
  std::unique_ptr<TWritableFile> Target;
  int Writes = 0;
  const int FailingWrite;
  const bool FailClose;
};

class TFullDiskPlatform : public TPlatformWrapper {
 public:
  TFullDiskPlatform(int failingWrite, bool failClose)
      : TPlatformWrapper(TPlatform::Default()), FailingWrite(failingWrite), FailClose(failClose) {}
  // A real open error is returned unchanged; only a successfully opened writer is wrapped.
  TStatus OpenForReplace(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    std::unique_ptr<TWritableFile> real;
    if (TStatus s = Target.OpenForReplace(path, &real); !s.ok()) return s;
    *file = std::make_unique<TFailingFile>(std::move(real), FailingWrite, FailClose);
    return TStatus::Ok();
  }

 private:
  const int FailingWrite;
  const bool FailClose;
};

class TMemoryFile : public TWritableFile {
 public:
  // Collects everything in memory; neither Write nor Close ever fails.
  TStatus Write(const void* data, size_t size) override {
    Bytes.append(static_cast<const char*>(data), size);
    return TStatus::Ok();
  }
  TStatus Close() override { return TStatus::Ok(); }
  std::string Bytes;
};

class ExtendedVolumeTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& headerText,
                    const std::vector<std::string>& body) {
    const std::string path = Dir / name;
    // The body is compressed by CompressBodyLines inside the callback. The save result is only
    // expected to succeed, so the path is returned even when it does not.
    const TStatus status = SaveExtendedVolume(Platform, path, headerText, [&](TWritableFile& out) {
      return CompressBodyLines(body, out);
    });
    EXPECT_TRUE(status.ok()) << status.Message();
    return path;
  }
  size_t HeaderSize(const std::string& path) {
    // The recording interface collects any messages the reader reports about this file.
    return ExtendedVolume_HeaderSize(Platform, Ui, path);
  }
  std::string ReadHeader(const std::string& path) {
    return ExtendedVolume_ReadHeader(Platform, Ui, path);
  }
  TStatus Load(const std::string& path, TSnapshotText* lines) {
    return LoadExtendedVolume(Platform, Ui, lines, path);
  }

  TTempDir Dir;
  TPlatform& Platform = TPlatform::Default();
  TRecordingUserInterface Ui;
  // 2 folders, 3 files and a size of 5000000000 bytes; the format test below shows the order in
  // which these values land in the header.
  const std::vector<std::string> Header =
      GenerateHeader("/home/u", "2024-01-02 03:04:05.006", "temp snapshot", 2, 3, 5000000000,
                     "1.2.3 build:4", "2024-01-02 03:04:06.000");
};

TEST_F(ExtendedVolumeTest, WrittenBytesFollowTheFormat) {
  const std::vector<std::string> body = {
      "|files.v2|", "|/home/u/", "a.txt|5|2024-01-02 03:04:05.006|2024-01-02 03:04:05.006|32"};
  const std::string bytes =
      ReadFileBytes(Write("a.temp_snapshot", HeaderLinesToText(Header), body));

  // Sections appear in this fixed order, each key and value on its own CRLF line. The description
  // value carries a leading '>', and one blank line precedes the separator.
  const std::string head = kBom +
                           "[extended volume]\r\n"
                           "|version|\r\n3\r\n"
                           "|tarnfox version|\r\n1.2.3 build:4\r\n"
                           "|saved on|\r\n2024-01-02 03:04:06.000\r\n"
                           "|created|\r\n2024-01-02 03:04:05.006\r\n"
                           "|description|\r\n>temp snapshot\r\n"
                           "|root_path|\r\n/home/u\r\n"
                           "|folders_count|\r\n2\r\n"
                           "|files_count|\r\n3\r\n"
                           "|size|\r\n5000000000\r\n"
                           "|text_encoding|\r\ntext_is_UTF8\r\n"
                           "\r\n" +
                           kSeparator;
  ASSERT_GT(bytes.size(), head.size() + 2);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(head.size(), 2), "\x78\x01");  // zlib, 32 KiB window, fastest level
  // The decompressed body starts with its own byte order mark.
  EXPECT_EQ(Inflate(std::string_view(bytes).substr(head.size())), kBom + JoinCrLf(body));
}

TEST_F(ExtendedVolumeTest, RootPathWithLineBreakStaysOneHeaderLine) {
  // The root contains a line break and a bar, both of which could split or confuse a header line.
  const std::string root = "/data/odd\nname|x";
  const std::vector<std::string> header = GenerateHeader(root, "c", "d", 0, 0, 0, "v", "s");
  // 10 sections of key and value make 20 lines. Escaping keeps the line break inside the single
  // root_path value, and unescaping recovers the original root.
  ASSERT_EQ(header.size(), 20u);
  EXPECT_EQ(UnescapeSnapshotName(HeaderValue(HeaderLinesToText(header), "root_path")), root);
}

TEST_F(ExtendedVolumeTest, RoundTripAndHeaderRewrite) {
  // Large enough to pass through the writer's and the reader's buffers many times.
  const std::vector<std::string> body = SampleBody(100000);
  const std::string headerText = HeaderLinesToText(Header);
  const std::string path = Write("a.temp_snapshot", headerText, body);

  // HeaderSize is the offset of the 01 byte: 3 for the byte order mark, 19 for "[extended
  // volume]\r\n", the header text, 2 for the blank line's CRLF, and 2 zero bytes.
  EXPECT_EQ(HeaderSize(path), kBom.size() + 19 + headerText.size() + 2 + 2);
  const std::string header = ReadHeader(path);
  // ReadHeader returns the text after the title and up to the separator: the header text plus the
  // blank line's CRLF.
  EXPECT_EQ(header, headerText + "\r\n");
  EXPECT_EQ(HeaderValue(header, "root_path"), "/home/u");
  // The key may be given with or without its bars.
  EXPECT_EQ(HeaderValue(header, "|size|"), "5000000000");
  TSnapshotText lines;
  const TStatus loaded = Load(path, &lines);
  ASSERT_TRUE(loaded.ok()) << loaded.Message();
  EXPECT_EQ(lines.Lines(), body);

  // A new header in front of the unchanged compressed body.
  std::vector<std::string> headerLines = HeaderTextToLines(header);
  // The description's value becomes a single empty line.
  ReplaceSubIniSection("|description|", headerLines, {""});
  const std::string copy = Dir / "a.snapshot";
  const TStatus saved = SaveExtendedVolume(
      Platform, copy, HeaderLinesToText(headerLines),
      [&](TWritableFile& out) { return CopyCompressedBody(Platform, path, out); });
  ASSERT_TRUE(saved.ok()) << saved.Message();
  const std::string rewritten = ReadHeader(copy);
  EXPECT_EQ(HeaderValue(rewritten, "description"), "");
  EXPECT_EQ(HeaderValue(rewritten, "created"), "2024-01-02 03:04:05.006");
  // The original read back with two CRLFs after the last value; the copy has three, because the
  // lines that were saved already carried the blank line ReadHeader returned.
  EXPECT_TRUE(rewritten.ends_with("text_is_UTF8\r\n\r\n\r\n")) << rewritten;
  // The bytes after each 01 byte are equal, so CopyCompressedBody moved the stream unchanged.
  EXPECT_EQ(ReadFileBytes(copy).substr(HeaderSize(copy) + 1),
            ReadFileBytes(path).substr(HeaderSize(path) + 1));
  ASSERT_TRUE(Load(copy, &lines).ok());
  EXPECT_EQ(lines.Lines(), body);
  EXPECT_TRUE(Ui.TakeMessages().empty());
}

TEST_F(ExtendedVolumeTest, SeparatorFoundAtAndAcrossBlockEdges) {
  // The 01 byte lands at 33 + n for a header text of "|d|" and n letters.
  for (size_t offset :
       {40u, 9997u, 9998u, 9999u, 10000u, 10001u, 10002u, 19989u, 19990u, 19991u, 19992u, 30000u}) {
    SCOPED_TRACE(offset);
    // For offset 40 there are 7 x letters, putting the 01 byte at 33 + 7 = 40.
    const std::string headerText = "|d|\r\n" + std::string(offset - 33, 'x') + "\r\n";
    const std::string path = Write("edge.snapshot", headerText, {"|files.v2|"});
    EXPECT_EQ(HeaderSize(path), offset);
    EXPECT_EQ(ReadHeader(path), headerText + "\r\n");
    TSnapshotText lines;
    EXPECT_TRUE(Load(path, &lines).ok());
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{"|files.v2|"});
  }
  EXPECT_TRUE(Ui.TakeMessages().empty());
}

TEST_F(ExtendedVolumeTest, Utf16Container) {
  const std::u16string header =
      u"[extended volume]\r\n|root_path|\r\nC:\\Daten\r\n"
      u"|description|\r\n>Grüße\r\n\r\n";
  // The body has its own FF FE mark and UTF-16LE text, compressed with zlib after the same
  // three-byte separator.
  const std::string body = "\xFF\xFE" + Utf16Le(
                                            u"|files.v2|\r\n|C:\\Daten\\\r\n"
                                            u"ä😀.txt|5|2014-12-05 15:30:12.123|"
                                            u"2014-12-05 15:30:12.123|32\r\n");
  const std::string path = Dir / "old.snapshot";
  WriteFileBytes(path, "\xFF\xFE" + Utf16Le(header) + kSeparator + Deflate(body));

  // Here the title is part of the UTF-16 units: 2 bytes of mark, 2 bytes per unit, and 2 zero
  // bytes end at the 01 byte.
  EXPECT_EQ(HeaderSize(path), 2 + 2 * header.size() + 2);
  // The header comes back as UTF-8 without the title line.
  EXPECT_EQ(ReadHeader(path), "|root_path|\r\nC:\\Daten\r\n|description|\r\n>Grüße\r\n\r\n");
  TSnapshotText lines;
  ASSERT_TRUE(Load(path, &lines).ok());
  // The surrogate pair becomes one four-byte UTF-8 character, and the CRLF line ends are removed.
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{
                               "|files.v2|", "|C:\\Daten\\",
                               "ä😀.txt|5|2014-12-05 15:30:12.123|2014-12-05 15:30:12.123|32"}));
}

// Without a container, HeaderSize is 0 and ReadHeader is empty, yet Load still reads plain UTF-8
// with or without a mark and with LF or CRLF ends. It also reads UTF-16LE, raw zlib streams and an
// empty file, which gives no lines at all.
TEST_F(ExtendedVolumeTest, FilesWithoutContainerAreReadAsTextOrZlib) {
  const std::vector<std::string> small = {"|files.v2|", "|/srv/", "ä.txt|5|2024-01-02 03:04:05|32"};
  const std::vector<std::string> big = SampleBody(300);
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"UTF-8 without BOM", JoinCrLf(small), small},
      {"UTF-8 with BOM, LF only", kBom + "|files.v2|\n|/srv/\nä.txt|5|2024-01-02 03:04:05|32",
       small},
      {"UTF-16LE",
       "\xFF\xFE" + Utf16Le(u"|files.v2|\r\n|/srv/\r\nä.txt|5|2024-01-02 03:04:05|32\r\n"), small},
      {"zlib stream", Deflate(kBom + JoinCrLf(big)), big},
      {"zlib stream without BOM", Deflate(JoinCrLf(big)), big},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Dir / "list.txt";
    WriteFileBytes(path, c.Bytes);
    EXPECT_EQ(HeaderSize(path), 0u);
    EXPECT_EQ(ReadHeader(path), "");
    TSnapshotText lines;
    const TStatus status = Load(path, &lines);
    EXPECT_TRUE(status.ok()) << status.Message();
    EXPECT_EQ(lines.Lines(), c.Lines);
  }
  EXPECT_TRUE(Ui.TakeMessages().empty());
}

TEST_F(ExtendedVolumeTest, NearMissesAreNoContainer) {
  const std::string cases[] = {
      "\xEF\xBB\xBF[extend"s,                                              // 10 bytes: too short
      "[extended volume]\r\n|a|\r\n" + kSeparator + "x",                   // no byte order mark
      "\xFE\xFF" + std::string("\0[\0e\0x\0t\0e\0n\0d", 14) + kSeparator,  // UTF-16BE
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const std::string path = Dir / "near.snapshot";
    WriteFileBytes(path, bytes);
    EXPECT_EQ(HeaderSize(path), 0u);
    EXPECT_EQ(ReadHeader(path), "");
  }
  // A missing file also gives 0, and no message is reported.
  EXPECT_EQ(HeaderSize(Dir / "missing.snapshot"), 0u);
  EXPECT_EQ(Ui.TakeMessages(), std::vector<std::string>{});
}

TEST_F(ExtendedVolumeTest, MissingSeparatorIsReportedAndFileReadAsText) {
  const std::string path = Dir / "cut.snapshot";
  // This file has the byte order mark and the title but no separator.
  WriteFileBytes(path, kBom + "[extended volume]\r\n|a|\r\nb\r\n");
  const std::vector<std::string> message = {
      "uncompressed-compressed volume separator not found in " + path};

  EXPECT_EQ(HeaderSize(path), 0u);
  // Each of the three reads reports the missing separator once, naming the file.
  EXPECT_EQ(Ui.TakeMessages(), message);
  EXPECT_EQ(ReadHeader(path), "");
  EXPECT_EQ(Ui.TakeMessages(), message);
  TSnapshotText lines;
  EXPECT_TRUE(Load(path, &lines).ok());
  EXPECT_EQ(Ui.TakeMessages(), message);
  // The whole file is loaded as text; the byte order mark is dropped and the line ends are split
  // off.
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"[extended volume]", "|a|", "b"}));

  TMemoryFile out;
  const TStatus copied = CopyCompressedBody(Platform, path, out);
  EXPECT_FALSE(copied.ok());
  EXPECT_NE(copied.Message().find(path), std::string::npos) << copied.Message();
  // The copy fails, names the file and writes no bytes.
  EXPECT_TRUE(out.Bytes.empty());
}

TEST_F(ExtendedVolumeTest, DamagedBodyFailsNamingTheFileAndKeepsCompleteLines) {
  const std::vector<std::string> body = SampleBody(20000);
  const std::string good = ReadFileBytes(Write("good.snapshot", HeaderLinesToText(Header), body));
  // The first byte after the separator, which is where the zlib stream begins.
  const size_t bodyStart = good.find(kSeparator) + kSeparator.size();
  const size_t bodyLength = good.size() - bodyStart;

  struct Case {
    const char* Name;
    std::function<void(std::string&)> Damage;
    size_t MinKept;
    size_t MaxKept;
    size_t IntactLines;  // lines that must equal the original ones
  };
  // Past a flipped byte the stream may still decode, into other text, until the checksum at its
  // end gives it away: only the lines before the damage are known.
  constexpr size_t kAnyNumber = SIZE_MAX;
  const Case cases[] = {
      {"cut in the middle", [&](std::string& b) { b.resize(bodyStart + bodyLength / 2); },
       body.size() / 4, body.size(), body.size()},
      {"cut after the separator", [&](std::string& b) { b.resize(bodyStart); }, 0, 0, 0},
      {"zlib header broken", [&](std::string& b) { b[bodyStart] = '\x79'; }, 0, 0, 0},
      {"byte flipped", [&](std::string& b) { b[bodyStart + bodyLength * 3 / 4] ^= 0x55; },
       body.size() / 2, kAnyNumber, body.size() / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = good;
    c.Damage(bytes);
    const std::string path = Dir / "damaged.snapshot";
    WriteFileBytes(path, bytes);
    TSnapshotText lines;
    const TStatus status = Load(path, &lines);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.Message().find(path), std::string::npos) << status.Message();
    const std::vector<std::string> kept = lines.Lines();
    EXPECT_GE(kept.size(), c.MinKept);
    // ASSERT stops before comparing when too many lines were kept.
    ASSERT_LE(kept.size(), c.MaxKept);
    for (size_t i = 0; i < std::min(kept.size(), c.IntactLines); ++i) {
      // Beyond IntactLines, kept lines are not compared.
      ASSERT_EQ(kept[i], body[i]) << "line " << i;
    }
  }
}

TEST_F(ExtendedVolumeTest, WriteFailuresAreReturned) {
  struct Case {
    const char* Name;
    int FailingWrite;
    bool FailClose;
    bool BodyWritten;
  };
  // FailingWrite 1 fails the header write, so the body callback never runs. Failing write 2
  // happens inside the body. In the close case no write fails, but the commit does.
  const Case cases[] = {
      {"header", 1, false, false},
      {"body", 2, false, true},
      {"close", 0, true, true},
  };
  // The snapshot being replaced survives every failure byte for byte, with nothing beside it.
  const std::string previous = ReadFileBytes(Write("full.snapshot", "previous\r\n", {"|a|"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFullDiskPlatform platform(c.FailingWrite, c.FailClose);
    bool bodyWritten = false;
    const TStatus status = SaveExtendedVolume(platform, Dir / "full.snapshot",
                                              HeaderLinesToText(Header), [&](TWritableFile& out) {
                                                bodyWritten = true;
                                                return CompressBodyLines(SampleBody(10), out);
                                              });
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.Message().find("no space left on device"), std::string::npos)
        << status.Message();
    EXPECT_EQ(bodyWritten, c.BodyWritten);
    // Every failure leaves the previous snapshot byte for byte, and no temporary file remains
    // beside it.
    EXPECT_EQ(ReadFileBytes(Dir / "full.snapshot"), previous);
    EXPECT_EQ(tarnfox::testing::FolderNames(Dir.Path()), std::vector<std::string>{"full.snapshot"});
  }
  // A missing folder makes the save fail; the callback's result cannot turn that into success.
  const TStatus noFolder = SaveExtendedVolume(Platform, Dir / "missing/a.snapshot", "",
                                              [](TWritableFile&) { return TStatus::Ok(); });
  EXPECT_FALSE(noFolder.ok());
}

// The cases cover an empty input and plain text (not binary), a file starting with MZ (binary),
// and a big-endian UTF-16 mark (binary) against a little-endian one (not binary). Three control
// bytes alone are not binary, but a fourth of value 1F is. 100 zero bytes followed by a tab, CR
// and LF are not binary. 40 high bytes in 100 are allowed and 41 are not. Control bytes after the
// first 1000 bytes are ignored.
TEST(ExtendedVolumeText, IsBinaryFile) {
  struct Case {
    std::string Bytes;
    bool Binary;
  };
  const Case cases[] = {
      {"", false},
      {"plain text\r\n", false},
      {"MZ\x90", true},
      {"\xFE\xFF\0a"s, true},
      {"\xFF\xFE\x01\x02\x03\x04\x05", false},
      {"\x01\x02\x03 and text", false},
      {"\x01\x02\x03\x1F and text", true},
      {std::string(100, '\0') + "\t\r\n", false},
      {std::string(40, '\xF1') + std::string(60, 'a'), false},  // exactly 40 %
      {std::string(41, '\xF1') + std::string(59, 'a'), true},
      {std::string(100, '\xF0'), false},
      {std::string(1000, 'a') + "\x01\x01\x01\x01", false},  // beyond the bytes looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Bytes.substr(0, 12)));
    EXPECT_EQ(IsBinaryFile(c.Bytes), c.Binary);
  }
}

// A section's old value lines are replaced by the new values, followed by one empty line, up to
// the next line that starts with a key, even an indented one. No values leaves just the empty
// line. A missing key is appended with its values and an empty line, and a key without bars
// matches the barred one.
TEST(ExtendedVolumeText, ReplaceSubIniSection) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* Name;
    std::string Key;
    Lines Before;
    Lines Values;
    Lines After;
  };
  const Lines header = {"|a|", "1", "", "|description|", ">temp snapshot", "more", "", "|b|", "2"};
  const Case cases[] = {
      {"inner section",
       "|description|",
       header,
       {""},
       {"|a|", "1", "", "|description|", "", "", "|b|", "2"}},
      {"key without bars",
       "description",
       header,
       {"x", "y"},
       {"|a|", "1", "", "|description|", "x", "y", "", "|b|", "2"}},
      {"last section",
       "|b|",
       header,
       {},
       {"|a|", "1", "", "|description|", ">temp snapshot", "more", "", "|b|", ""}},
      {"missing key", "|c|", {"|a|", "1"}, {"3"}, {"|a|", "1", "|c|", "3", ""}},
      {"section ends at an indented key",
       "|a|",
       {"|a|", "1", "  |b|", "2"},
       {"9"},
       {"|a|", "9", "", "  |b|", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Lines lines = c.Before;
    ReplaceSubIniSection(c.Key, lines, c.Values);
    EXPECT_EQ(lines, c.After);
  }
}

// Values are trimmed of surrounding spaces, and a key with an empty value gives "". Blank lines
// inside a value are dropped, and the remaining lines are trimmed and joined with LF. Keys match
// case-sensitively, and a missing key gives "".
TEST(ExtendedVolumeText, HeaderValue) {
  const std::string text =
      "|root_path|\r\n  /home/u  \r\n|description|\r\n\r\n|notes|\r\nfirst\r\n\r\n second\r\n"
      "|twice|\r\n|twice|\r\nwins\r\n|twice|\r\nloses\r\n";
  EXPECT_EQ(HeaderValue(text, "root_path"), "/home/u");
  EXPECT_EQ(HeaderValue(text, "|root_path|"), "/home/u");
  EXPECT_EQ(HeaderValue(text, "description"), "");
  EXPECT_EQ(HeaderValue(text, "notes"), "first\nsecond");
  // Of the three |twice| keys, the value found is the one after the second occurrence, not the
  // last one.
  EXPECT_EQ(HeaderValue(text, "twice"), "wins");
  EXPECT_EQ(HeaderValue(text, "Root_Path"), "");
  EXPECT_EQ(HeaderValue(text, "missing"), "");
}

}  // namespace
}  // namespace tarnfox
