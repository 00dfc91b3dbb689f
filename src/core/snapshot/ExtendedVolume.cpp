/*
 * Reads and writes snapshot containers: a block scan looks for the 00 00 01 separator and sorts a
 * file into one of three forms, and OpenBodySource builds a chain of text sources for that form.
 * LoadExtendedVolume drains that chain into one text, while OpenExtendedVolumeBody hands it to
 * TSnapshotText to be read as lines are wanted. SaveExtendedVolume writes the readable head and
 * then calls a body writer, either CompressBodyLines or CopyCompressedBody. The header helpers
 * turn header lines into text and back, look up a key's value and replace a key's section.
 */
#include "core/snapshot/ExtendedVolume.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/snapshot/SnapshotNames.h"
#include "core/snapshot/TextSources.h"
#include "core/support/Deflater.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kVolumeLine = "[extended volume]";
// FindSeparator reports the index of the final 01 byte, so offsets derived from it point two bytes
// past the start of the match.
constexpr std::string_view kSeparator("\0\0\x01", 3);
constexpr std::string_view kCrLf = "\r\n";

// The block scan of the separator: a file is looked at in blocks of kBlockSize bytes; each
// block after the first starts kBlockStepBack bytes before the end of the previous one, so a
// separator across a block edge is still found.
constexpr size_t kPrefixSize = 9998;
// Worked example: the first block covers offsets 0 to 9999 and the second 9990 to 19989. The 10
// bytes kept from the first block are more than the 3 separator bytes, so a separator across the
// edge appears whole in the next block.
constexpr size_t kBlockSize = 10000;
constexpr size_t kBlockStepBack = 10;

// The read size CopyCompressedBody uses after the bytes the scan already holds.
constexpr size_t kCopyChunk = 1 << 20;

constexpr std::string_view kSeparatorMissing =
    "uncompressed-compressed volume separator not found in ";

// Compares raw bytes. The UTF-16LE start is 10 bytes and the UTF-8 start 8, and a prefix of 10
// bytes or fewer is rejected even when it matches.
bool BeginsLikeExtendedVolume(std::string_view prefix) {
  prefix = prefix.substr(0, kPrefixSize);
  if (prefix.size() <= 10) return false;
  constexpr std::string_view kUtf16Start("\xFF\xFE[\0e\0x\0t\0", 10);
  constexpr std::string_view kUtf8Start = "\xEF\xBB\xBF[exte";
  return prefix.starts_with(kUtf16Start) || prefix.starts_with(kUtf8Start);
}

// Index of the 01 byte of the first separator in `block`, or npos.
size_t FindSeparator(std::string_view block) {
  // Example: in "ab" 00 00 01 the match is at 2, so 4 is returned.
  const size_t at = block.find(kSeparator);
  return at == std::string_view::npos ? at : at + 2;
}

// Appends up to `count` bytes; fewer only at the end of the file.
TStatus ReadUpTo(TReadableFile& file, size_t count, std::string* out) {
  // Grows the string first and shrinks it to what was filled, so bytes read before an error or the
  // end of the file are kept. A read of 0 bytes is taken as the end of the file.
  const size_t old = out->size();
  out->resize(old + count);
  size_t filled = 0;
  TStatus status;
  while (filled < count) {
    size_t got = 0;
    status = file.Read(out->data() + old + filled, count - filled, &got);
    filled += got;
    if (!status.ok() || got == 0) break;
  }
  out->resize(old + filled);
  return status;
}

// NoSeparator means the file starts like a container but no separator was found before the end of
// the file.
enum class TVolumeForm { NotContainer, NoSeparator, Container };

struct TVolumeScan {
  TVolumeForm Form = TVolumeForm::NotContainer;
  bool Utf16 = false;          // the header, and so the body, is UTF-16LE
  size_t SeparatorOffset = 0;  // file offset of the 01 byte
  std::string AfterSeparator;  // the bytes of the last block read after the 01 byte
};

// Reads `file` from its start up to the separator. The file is left positioned after the
// bytes returned in AfterSeparator.
TStatus ScanVolume(TReadableFile& file, TVolumeScan* scan) {
  std::string block;
  // The first block also serves the header test; a block shorter than kBlockSize means the file
  // has ended.
  if (TStatus s = ReadUpTo(file, kBlockSize, &block); !s.ok()) return s;
  if (!BeginsLikeExtendedVolume(block)) {
    scan->Form = TVolumeForm::NotContainer;
    return TStatus::Ok();
  }
  scan->Utf16 = block.starts_with(kUtf16LeBom);
  size_t blockOffset = 0;
  for (;;) {
    // Example: in the second block, at offset 9990, a match at index 15 puts the 01 byte at 17, so
    // SeparatorOffset is 10007.
    if (const size_t at = FindSeparator(block); at != std::string_view::npos) {
      scan->Form = TVolumeForm::Container;
      scan->SeparatorOffset = blockOffset + at;
      // These bytes have already been read past the separator. The body source starts with them so
      // the zlib stream loses nothing.
      scan->AfterSeparator.assign(block, at + 1);
      return TStatus::Ok();
    }
    if (block.size() < kBlockSize) {
      scan->Form = TVolumeForm::NoSeparator;
      return TStatus::Ok();
    }
    // Keeps the last kBlockStepBack bytes and tops the block back up to kBlockSize with new bytes.
    block.erase(0, kBlockSize - kBlockStepBack);
    blockOffset += kBlockSize - kBlockStepBack;
    if (TStatus s = ReadUpTo(file, kBlockSize - kBlockStepBack, &block); !s.ok()) return s;
  }
}

TStatus OpenAndScan(TPlatform& platform, const std::string& fileName,
                    std::unique_ptr<TReadableFile>* file, TVolumeScan* scan) {
  // NamingFile attaches the file name to a failure status, both for opening and for scanning.
  if (TStatus s = platform.OpenForRead(fileName, file); !s.ok()) return NamingFile(s, fileName);
  return NamingFile(ScanVolume(**file, scan), fileName);
}

// UTF-16LE to UTF-8 by TUtf16LeDecoder's rules, in one piece.
std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  TUtf16LeDecoder().Decode(bytes, /*last=*/true, &out);
  return out;
}

// Drops a line that a decompression fault cut off: it could pass for a complete one (a size
// field "12" of "1234").
void DropUnterminatedLine(std::string* text) {
  // Keeps everything up to and including the last CR or LF; text with no line break becomes empty.
  const size_t last = text->find_last_of("\r\n");
  text->resize(last == std::string::npos ? 0 : last + 1);
}

// Trimmed, "||" already counts as a key line.
bool IsKeyLine(std::string_view line) {
  line = TrimBlanks(line);
  return line.size() >= 2 && line.front() == '|' && line.back() == '|';
}

// Removes inner bars too, so "|a|b|" compares as "ab".
std::string WithoutBars(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '|') out += c;
  }
  return out;
}

// Buffers text up to 256 KiB and passes it to TDeflater, which writes its output straight to
// `out`.
class TBodyDeflater {
 public:
  explicit TBodyDeflater(TWritableFile& out)
      : Deflater([&out](const unsigned char* data, size_t size) { return out.Write(data, size); }) {
    Input.reserve(kBufferSize);
  }

  // Lines are gathered before they are compressed: one call per short line is slow.
  TStatus Add(std::string_view text) {
    // Example: with 200 KiB buffered, adding 100 KiB first flushes the 200 KiB and then buffers
    // the 100 KiB. A text of 256 KiB or more goes to the deflater directly after the flush.
    if (Input.size() + text.size() > kBufferSize) {
      if (TStatus s = Deflater.Add(Input); !s.ok()) return s;
      Input.clear();
      if (text.size() >= kBufferSize) return Deflater.Add(text);
    }
    Input.append(text);
    return TStatus::Ok();
  }

  // Whatever is still buffered is the final input of the stream.
  TStatus Finish() { return Deflater.Finish(Input); }

 private:
  static constexpr size_t kBufferSize = 256 * 1024;
  TDeflater Deflater;
  std::string Input;
};

}  // namespace

// Open and read failures give 0 with no message. The offset of the 01 byte is also the header's
// length, so the header read includes the separator's two 00 bytes.
size_t ExtendedVolume_HeaderSize(TPlatform& platform, IUserInterface& ui,
                                 const std::string& fileName) {
  std::unique_ptr<TReadableFile> file;
  TVolumeScan scan;
  if (!OpenAndScan(platform, fileName, &file, &scan).ok()) return 0;
  if (scan.Form == TVolumeForm::NoSeparator) {
    ui.ShowMessage(std::string(kSeparatorMissing) + fileName);
  }
  return scan.Form == TVolumeForm::Container ? scan.SeparatorOffset : 0;
}

std::string ExtendedVolume_ReadHeader(TPlatform& platform, IUserInterface& ui,
                                      const std::string& fileName) {
  const size_t headerSize = ExtendedVolume_HeaderSize(platform, ui, fileName);
  if (headerSize == 0) return {};
  std::string bytes;
  if (!ReadFilePrefix(platform, fileName, headerSize, &bytes).ok()) return {};
  // HeaderSize is nonzero only for the UTF-8 or UTF-16LE starts, so any text without the UTF-8
  // mark is decoded as UTF-16LE.
  std::string text = std::string_view(bytes).starts_with(kUtf8Bom) ? bytes.substr(kUtf8Bom.size())
                                                                   : Utf16LeToUtf8(bytes);
  // The reading stops at the first NUL: the separator's 00 bytes end every header.
  text.resize(std::min(text.size(), text.find('\0')));
  std::vector<std::string> lines = HeaderTextToLines(text);
  // Removes the "[extended volume]" line, or any first line holding "[extend".
  if (!lines.empty() && lines.front().find("[extend") != std::string::npos) {
    lines.erase(lines.begin());
  }
  return HeaderLinesToText(lines);
}

// Counts control bytes other than NUL, tab, LF and CR, and bytes above F0. Example: of 100 bytes,
// 2 control and 39 high bytes give 410 > 400, so the file is binary. Four control bytes are enough
// on their own, and empty input gives false.
bool IsBinaryFile(std::string_view firstBytes) {
  const std::string_view bytes = firstBytes.substr(0, 1000);
  if (bytes.starts_with("MZ") || bytes.starts_with("\xFE\xFF")) return true;
  if (bytes.starts_with(kUtf16LeBom)) return false;
  size_t control = 0, high = 0;
  for (unsigned char c : bytes) {
    if (c < 0x20 && c != 0x00 && c != 0x09 && c != 0x0A && c != 0x0D) {
      ++control;
    } else if (c > 0xF0) {
      ++high;
    }
  }
  return control >= 4 || (control + high) * 10 > bytes.size() * 4;
}

namespace {

// The bytes IsBinaryFile looks at.
constexpr size_t kKindProbe = 1000;

// The body text of any of the three forms, as a source that reads the file as it goes.
TStatus OpenBodySource(TPlatform& platform, IUserInterface& ui, const std::string& fileName,
                       std::unique_ptr<TTextSource>* source) {
  std::unique_ptr<TReadableFile> file;
  TVolumeScan scan;
  if (TStatus s = OpenAndScan(platform, fileName, &file, &scan); !s.ok()) return s;
  // In a container the zlib stream begins at AfterSeparator. UTF-16 decoding is applied after
  // inflating, and only when the header was UTF-16LE.
  if (scan.Form == TVolumeForm::Container) {
    *source = InflatingTextSource(
        FileTextSource(std::move(file), std::move(scan.AfterSeparator), fileName), fileName);
    if (scan.Utf16) *source = Utf16LeTextSource(std::move(*source));
    return TStatus::Ok();
  }
  if (scan.Form == TVolumeForm::NoSeparator) {
    ui.ShowMessage(std::string(kSeparatorMissing) + fileName);
  }
  // The scan has consumed the first block or more; these forms are read from the start.
  if (TStatus s = platform.OpenForRead(fileName, &file); !s.ok()) return NamingFile(s, fileName);
  std::string first;
  if (TStatus s = ReadUpTo(*file, kKindProbe, &first); !s.ok()) return NamingFile(s, fileName);
  // The UTF-16LE mark is tested first; a UTF-16LE file is never taken as compressed.
  const bool utf16 = first.starts_with(kUtf16LeBom);
  const bool compressed = !utf16 && IsBinaryFile(first);
  *source = FileTextSource(std::move(file), std::move(first), fileName);
  if (utf16) {
    *source = Utf16LeTextSource(std::move(*source));
  } else if (compressed) {
    *source = InflatingTextSource(std::move(*source), fileName);
  }  // else UTF-8 (the Linux reading of "no byte order mark")
  return TStatus::Ok();
}

}  // namespace

TStatus LoadExtendedVolume(TPlatform& platform, IUserInterface& ui, TSnapshotText* lines,
                           const std::string& fileName) {
  // Cleared before opening, so a file that cannot be opened leaves *lines empty.
  lines->Clear();
  std::unique_ptr<TTextSource> source;
  if (TStatus s = OpenBodySource(platform, ui, fileName, &source); !s.ok()) return s;
  std::string text;
  // Each call appends one piece to `text`; a failure only shows in Status() after the loop.
  while (source->ReadPiece(&text)) {
  }
  const TStatus status = source->Status();
  // A fault can cut the last line off; a clean end keeps everything.
  if (!status.ok()) DropUnterminatedLine(&text);
  lines->Assign(std::move(text));
  return status;
}

TStatus OpenExtendedVolumeBody(TPlatform& platform, IUserInterface& ui, TSnapshotText* lines,
                               const std::string& fileName, TBodyReading reading) {
  lines->Clear();
  std::unique_ptr<TTextSource> source;
  if (TStatus s = OpenBodySource(platform, ui, fileName, &source); !s.ok()) return s;
  // kOnTheReadersThread leaves the source as it is, so inflating happens as lines are read.
  if (reading == TBodyReading::kReadAhead) source = ReadAheadTextSource(std::move(source));
  lines->AssignSource(std::move(source));
  return TStatus::Ok();
}

// Key and value lines alternate. The description gets a ">" in front, and the root path is escaped
// so it stays on one line.
std::vector<std::string> GenerateHeader(const std::string& rootPath, const std::string& createdText,
                                        const std::string& description, int32_t foldersCount,
                                        int32_t filesCount, int64_t size,
                                        const std::string& versionText,
                                        const std::string& savedOnText) {
  // clang-format off
  return {
      "|version|",         "3",
      "|tarnfox version|", versionText,
      "|saved on|",        savedOnText,
      "|created|",         createdText,
      "|description|",     ">" + description,
      "|root_path|",       EscapeSnapshotName(rootPath),
      "|folders_count|",   std::to_string(foldersCount),
      "|files_count|",     std::to_string(filesCount),
      "|size|",            std::to_string(size),
      "|text_encoding|",   "text_is_UTF8",
  };
  // clang-format on
}

// The last line also gets CR LF, so text built from n lines holds n line breaks.
std::string HeaderLinesToText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kCrLf;
  }
  return text;
}

std::vector<std::string> HeaderTextToLines(std::string_view text) { return SplitTextLines(text); }

// Bars are removed from both the key and each trimmed key line, so "|size|" and "size" find the
// same section. A first occurrence with only blank lines does not stop the search.
std::string HeaderValue(const std::string& headerText, const std::string& key) {
  const std::string wanted = WithoutBars(key);
  const std::vector<std::string> lines = HeaderTextToLines(headerText);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsKeyLine(lines[i]) || WithoutBars(TrimBlanks(lines[i])) != wanted) continue;
    std::string value;
    for (size_t k = i + 1; k < lines.size() && !IsKeyLine(lines[k]); ++k) {
      const std::string_view line = TrimBlanks(lines[k]);
      if (line.empty()) continue;
      if (!value.empty()) value += '\n';
      value += line;
    }
    if (!value.empty()) return value;
  }
  return {};
}

// Example: ["|a|","1","","|b|","2"] with key "a" and values ["9"] becomes
// ["|a|","9","","|b|","2"]. The section ends at a line that starts with "|" after trimming, even
// when it does not end with one.
void ReplaceSubIniSection(const std::string& key, std::vector<std::string>& lines,
                          const std::vector<std::string>& valueLines) {
  const std::string keyLine = key.starts_with('|') ? key : "|" + key + "|";
  const auto startsWithBar = [](const std::string& line) {
    return TrimBlanks(line).starts_with('|');
  };
  auto keyAt = std::find(lines.begin(), lines.end(), keyLine);
  if (keyAt == lines.end()) keyAt = lines.insert(lines.end(), keyLine);
  const auto sectionEnd = std::find_if(keyAt + 1, lines.end(), startsWithBar);
  const auto insertAt = lines.erase(keyAt + 1, sectionEnd);
  const auto firstValue = lines.insert(insertAt, valueLines.begin(), valueLines.end());
  // vector::insert returns the first inserted element (or insertAt when none were inserted), so
  // this position is just past the new values.
  lines.insert(firstValue + static_cast<std::ptrdiff_t>(valueLines.size()), std::string());
}

TStatus SaveExtendedVolume(TPlatform& platform, const std::string& fileName,
                           const std::string& headerText,
                           const std::function<TStatus(TWritableFile&)>& writeCompressedBody) {
  std::unique_ptr<TWritableFile> file;
  if (TStatus s = platform.OpenForReplace(fileName, &file); !s.ok()) return s;
  std::string head;
  // The 8 extra bytes hold the two CR LF pairs and the 3 separator bytes.
  head.reserve(kUtf8Bom.size() + kVolumeLine.size() + headerText.size() + 8);
  head.append(kUtf8Bom).append(kVolumeLine).append(kCrLf);
  head.append(headerText).append(kCrLf).append(kSeparator);
  TStatus status = file->Write(head.data(), head.size());
  // The body writer runs only after the head was written, so its stream follows the separator
  // directly.
  if (status.ok()) status = writeCompressedBody(*file);
  // After a failure the file is dropped unclosed, which discards it.
  return status.ok() ? file->Close() : status;
}

// The byte order mark goes into the zlib stream, ahead of the first line.
TStatus CompressBodyLines(const std::vector<std::string>& lines, TWritableFile& out) {
  TBodyDeflater deflater(out);
  if (TStatus s = deflater.Add(kUtf8Bom); !s.ok()) return s;
  for (const std::string& line : lines) {
    if (TStatus s = deflater.Add(line); !s.ok()) return s;
    if (TStatus s = deflater.Add(kCrLf); !s.ok()) return s;
  }
  return deflater.Finish();
}

// Writes the bytes the scan read past the separator, then reads chunks of 1 MiB until a read
// returns nothing. Read failures name the source file; write failures are returned unchanged.
TStatus CopyCompressedBody(TPlatform& platform, const std::string& fromContainer,
                           TWritableFile& out) {
  std::unique_ptr<TReadableFile> file;
  TVolumeScan scan;
  if (TStatus s = OpenAndScan(platform, fromContainer, &file, &scan); !s.ok()) return s;
  if (scan.Form == TVolumeForm::NotContainer) {
    return TStatus::Error(fromContainer + " is no snapshot container");
  }
  if (scan.Form == TVolumeForm::NoSeparator) {
    return TStatus::Error(std::string(kSeparatorMissing) + fromContainer);
  }
  std::string chunk = std::move(scan.AfterSeparator);
  for (;;) {
    if (!chunk.empty()) {
      if (TStatus s = out.Write(chunk.data(), chunk.size()); !s.ok()) return s;
    }
    chunk.clear();
    if (TStatus s = ReadUpTo(*file, kCopyChunk, &chunk); !s.ok()) {
      return NamingFile(s, fromContainer);
    }
    if (chunk.empty()) return TStatus::Ok();
  }
}

}  // namespace tarnfox
