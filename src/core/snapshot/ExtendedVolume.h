// The snapshot container ("extended volume"): a readable header in front of a compressed body.
//
// Byte by byte:
//   EF BB BF                       UTF-8 byte order mark
//   "[extended volume]" CR LF
//   header lines, each + CR LF     key lines "|key|", each followed by its value line(s)
//   CR LF                          one empty line (two after a header rewrite)
//   00 00 01                       separator
//   zlib stream to the end         RFC 1950, 32 KiB window, level 1; inflated, the UTF-8 byte
//                                  order mark and then the body lines, each + CR LF
//
// Older or foreign files may carry a UTF-16LE header (FF FE, and then a UTF-16LE body), or be
// no container at all: plain text lines, or one zlib stream of UTF-8 lines. The readers accept
// all of these; the writer always writes the UTF-8 form above.
//
// Names and paths inside body lines are escaped as described in SnapshotNames.h.
//
// All file access goes through TPlatform. None of these functions keeps state; they may run on
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Platform.h"
#include "core/snapshot/SnapshotText.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

// Offset of the separator's 01 byte, or 0 when the file is no extended volume (it cannot be
// read, is 10 bytes or shorter, or does not begin with FF FE "[ext" in UTF-16LE or EF BB BF
// "[exte"). When the file begins like a container but holds no separator, shows
// "uncompressed-compressed volume separator not found in " + fileName and returns 0.
size_t ExtendedVolume_HeaderSize(TPlatform& platform, IUserInterface& ui,
                                 const std::string& fileName);

// The header lines after "[extended volume]", as UTF-8, each followed by CR LF; the empty line
// that closes the header is included. Empty when the file has no header (messages as for
// ExtendedVolume_HeaderSize).
std::string ExtendedVolume_ReadHeader(TPlatform& platform, IUserInterface& ui,
                                      const std::string& fileName);

// Replaces *lines with the body lines of any of the three forms (container, plain text, plain
// zlib stream); the text is UTF-8 whatever the file's encoding.
// On failure returns an error naming the file. A corrupt or truncated zlib stream leaves the
// complete lines inflated before the fault in *lines (a line cut off by the fault is dropped);
// a file that cannot be read leaves *lines empty.
TStatus LoadExtendedVolume(TPlatform& platform, IUserInterface& ui, TSnapshotText* lines,
                           const std::string& fileName);

enum class TBodyReading { kOnTheReadersThread, kReadAhead };

// Opens the body of any of the three forms for reading line by line: *lines then reads, and
// inflates, the file as its lines are read, holding only a few pieces of it at a time
// (TSnapshotText::AssignSource). With kReadAhead a thread of its own reads and inflates the
// file a few pieces ahead. Fails (naming the file) when the file cannot be opened or its first
// bytes read; a later fault ends the lines early and shows in lines->SourceStatus(), with the
// messages of LoadExtendedVolume.
TStatus OpenExtendedVolumeBody(TPlatform& platform, IUserInterface& ui, TSnapshotText* lines,
                               const std::string& fileName,
                               TBodyReading reading = TBodyReading::kReadAhead);

// The test that tells plain text from a compressed file, on the first bytes of a file (only
// the first 1000 are looked at). An empty text is no binary file.
bool IsBinaryFile(std::string_view firstBytes);

// The header lines in their fixed order. `rootPath` is the scanned path as given; it is stored
// escaped (SnapshotNames.h) so that a line break in a Linux path cannot split the header.
// `createdText` and `savedOnText` are date texts ("yyyy-mm-dd hh:nn:ss.zzz"); `versionText` is
// the program's version line ("major.minor.release build:N").
std::vector<std::string> GenerateHeader(const std::string& rootPath, const std::string& createdText,
                                        const std::string& description, int32_t foldersCount,
                                        int32_t filesCount, int64_t size,
                                        const std::string& versionText,
                                        const std::string& savedOnText);

// Header lines to header text and back: every line, the last included, is followed by CR LF;
// splitting accepts CR LF, CR or LF and yields no empty line after a final terminator.
std::string HeaderLinesToText(const std::vector<std::string>& lines);
std::vector<std::string> HeaderTextToLines(std::string_view text);

// The value of a section of header text: the lines after the key line, up to the next key line
// (a line that begins and ends with "|"), empty lines skipped, each trimmed, joined by "\n".
// `key` is matched exactly, with or without its "|" around it. When the key occurs twice, the
// first occurrence with a value wins. Empty when the key is missing.
std::string HeaderValue(const std::string& headerText, const std::string& key);

// Replaces the section of `key` (wrapped in "|" unless it begins with one) in `lines` by
// `valueLines` and one empty line. The key line is found by exact comparison; the section ends
// before the next line that, trimmed, begins with "|". A missing key is appended first.
void ReplaceSubIniSection(const std::string& key, std::vector<std::string>& lines,
                          const std::vector<std::string>& valueLines);

// Writes a container, replacing any existing file: the byte order mark, "[extended volume]"
// CR LF, `headerText` as it stands (its own line breaks stay), CR LF, the separator, and then
// whatever `writeCompressedBody` writes (the zlib stream). Returns the first failure of opening,
// writing, the callback or closing; on failure the file is left as it was (or absent), never
// half written.
// REQUIRES: the callback does not close the file.
TStatus SaveExtendedVolume(TPlatform& platform, const std::string& fileName,
                           const std::string& headerText,
                           const std::function<TStatus(TWritableFile&)>& writeCompressedBody);

// A body writer for SaveExtendedVolume: the UTF-8 byte order mark and every line + CR LF as
// one zlib stream at level 1. Does not close `out`.
TStatus CompressBodyLines(const std::vector<std::string>& lines, TWritableFile& out);

// A body writer that copies the compressed body of an existing container unchanged, so that a
// header can be rewritten without recompressing. Fails (naming the file) when `fromContainer`
// is no container or cannot be read. REQUIRES: `fromContainer` is not the file being written;
// it was truncated when that was opened.
TStatus CopyCompressedBody(TPlatform& platform, const std::string& fromContainer,
                           TWritableFile& out);

}  // namespace tarnfox
