/*
 * Compares two files byte for byte, and runs that comparison as a worker job for the duplicate
 * finder. CompareContents opens both files, through a held folder when one is given. It turns
 * unequal opened lengths into FC_SIZE_DIFFERENT and passes the open files to CompareOpened.
 * CompareOpened reads both files in step, in 4 MiB blocks made of ChunkSize pieces, into the
 * comparer's two reused buffers, and keeps any failed open or read in Failure. TThreadCompareFile
 * asks the cache first, then falls back to the comparer and publishes progress after each block
 * through atomics and ProgressStr.
 */
#include "core/duplicates/FileCompare.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "core/duplicates/CompareCache.h"
#include "core/support/Text.h"

namespace tarnfox {

std::string CompareStatusToString(uint8_t value) {
  switch (value & 0x7F) {
    case FC_EMPTY:
    case FC_CANCELLED:
      return "";
    case FC_IDENTICAL:
      return "IDENTICAL";
    case FC_LOOSE_COPY:
      return "loose copy";
    case FC_SIZE_DIFFERENT:
      return "size is different";
    case FC_ACCESS_VIOLATION:
      return "access violation";
    case FC_RIGHT_MISSING:
      return "right-file not found";
    case FC_DELETED:
      return "<deleted>";
    default:
      return "<unknown>";
  }
}

bool CompareArrays(const unsigned char* a, const unsigned char* b, size_t count) {
  return count == 0 || std::memcmp(a, b, count) == 0;
}

TStatus ReadFull(TReadableFile& file, unsigned char* buffer, size_t size, size_t* count) {
  *count = 0;
  while (*count < size) {
    size_t got = 0;
    // On a read error the error is returned, and *count still holds the bytes gathered before it.
    if (TStatus s = file.Read(buffer + *count, size - *count, &got); !s.ok()) return s;
    // A zero-byte read is the only thing that stops short of `size`, so a shorter count always
    // means the file ended.
    if (got == 0) break;
    *count += got;
  }
  return TStatus::Ok();
}

TContentComparer::TContentComparer(TPlatform& platform, TScanControl& control)
    : Platform(platform), Control(control) {}

TContentComparer::~TContentComparer() = default;

bool TComparedStates::Unchanged() const {
  auto same = [](const TFileState& a, const TFileState& b) {
    return a.Identity == b.Identity && a.Size == b.Size &&
           a.LastWriteTime.Seconds == b.LastWriteTime.Seconds &&
           a.LastWriteTime.Nanoseconds == b.LastWriteTime.Nanoseconds;
  };
  // States gathered without both GetState calls succeeding never count as unchanged.
  return Valid && same(Opened1, Read1) && same(Opened2, Read2);
}

TFileCompareResult TContentComparer::CompareContents(const std::string& file1,
                                                     const std::string& file2,
                                                     const TProgress& onBlock,
                                                     TComparedStates* states,
                                                     const TOpenFolder* folder1,
                                                     const TOpenFolder* folder2) {
  Failure = TStatus::Ok();
  TComparedStates local;
  // Without caller storage the states go into a local, so the steps below need no null checks.
  TComparedStates& st = states ? *states : local;
  st.Valid = false;
  std::unique_ptr<TSequentialFile> f1, f2;
  // Existence is asked of the opening itself; a missing file outranks an unreadable one.
  auto missing = [](const TStatus& s) {
    return s.ErrorNumber() == ENOENT || s.ErrorNumber() == ENOTDIR || s.ErrorNumber() == EISDIR;
  };
  auto open = [this](const std::string& path, const TOpenFolder* folder,
                     std::unique_ptr<TSequentialFile>* file, TFileState* state) {
    const size_t slash = path.rfind('/');
    if (!folder || slash == std::string::npos) return Platform.OpenForSequentialRead(path, file, state);
    // Only the part after the last slash is opened in the folder: "/data/x/y.bin" is opened as
    // "y.bin". A path without a slash, or no folder, falls back to the whole path above.
    return Platform.OpenForSequentialReadIn(*folder, std::string_view(path).substr(slash + 1), file,
                                            state);
  };
  if (TStatus s = open(file1, folder1, &f1, &st.Opened1); !s.ok()) {
    if (missing(s) || !Platform.FileExists(file2)) return FC_FILE_MISSING;
    Failure = std::move(s);
    return FC_ACCESS_VIOLATION;
  }
  if (TStatus s = open(file2, folder2, &f2, &st.Opened2); !s.ok()) {
    if (missing(s)) return FC_FILE_MISSING;
    Failure = std::move(s);
    return FC_ACCESS_VIOLATION;
  }
  // -1 marks unequal lengths, so CompareOpened returns FC_SIZE_DIFFERENT before it reads anything.
  const int64_t size = st.Opened1.Size == st.Opened2.Size ? st.Opened1.Size : -1;
  const TFileCompareResult result = CompareOpened(*f1, *f2, size, onBlock);
  // Valid is set only when the caller asked for states, and only if both files' states after the
  // read could be taken.
  if (states) st.Valid = f1->GetState(&st.Read1).ok() && f2->GetState(&st.Read2).ok();
  return result;
}

TFileCompareResult TContentComparer::CompareOpened(TReadableFile& f1, TReadableFile& f2,
                                                   int64_t size1, const TProgress& onBlock) {
  if (size1 < 0) return FC_SIZE_DIFFERENT;
  if (size1 == 0) return FC_IDENTICAL;
  // A ChunkSize of 0 becomes 1 and one above the block size becomes 4 MiB. The buffers are
  // replaced only when a larger piece is needed.
  const size_t chunk = std::clamp<size_t>(ChunkSize, 1, kComparisonBlockSize);
  if (BufferSize < chunk) {
    BufferA = std::make_unique_for_overwrite<unsigned char[]>(chunk);
    BufferB = std::make_unique_for_overwrite<unsigned char[]>(chunk);
    BufferSize = chunk;
  }

  int64_t totalBytesRead = 0;
  for (;;) {
    // One block of each file, read in alternating pieces: the piece of A is still in the
    // processor's cache when it is compared with the piece of B, and both files' read-ahead
    // streams keep going.
    size_t count = 0;
    bool differ = false, ended = false;
    while (count < kComparisonBlockSize && !ended) {
      const size_t want = std::min(chunk, kComparisonBlockSize - count);
      size_t a = 0, b = 0;
      if (TStatus s = ReadFull(f1, BufferA.get(), want, &a); !s.ok()) {
        Failure = std::move(s);
        return FC_ACCESS_VIOLATION;
      }
      if (TStatus s = ReadFull(f2, BufferB.get(), want, &b); !s.ok()) {
        Failure = std::move(s);
        return FC_ACCESS_VIOLATION;
      }
      // The blocks' counts differ: that outranks a difference in their bytes.
      if (a != b) return FC_SIZE_DIFFERENT;
      // Once a difference is seen, the rest of the block is still read. A length mismatch later in
      // that block still reports FC_SIZE_DIFFERENT rather than FC_LOOSE_COPY.
      if (!differ && !CompareArrays(BufferA.get(), BufferB.get(), a)) differ = true;
      count += a;
      // Two 10 MiB files with 64 KiB pieces give blocks of 4, 4 and 2 MiB. The third block's 33rd
      // read returns 0 bytes, which sets ended, and onBlock sees 4, 8 and 10 MiB.
      ended = a < want;  // ReadFull has met the end of both files
    }
    if (differ) return FC_LOOSE_COPY;
    totalBytesRead += static_cast<int64_t>(count);
    if (onBlock) onBlock(totalBytesRead, size1);
    // Pause and cancel are checked before the end test, so a cancel during the last block still
    // yields FC_CANCELLED.
    if (Control.WaitWhilePaused()) return FC_CANCELLED;
    if (ended) return FC_IDENTICAL;
  }
}

void TThreadCompareFile::Init(const std::string& Afile1, const std::string& Afile2,
                              bool AuseCache) {
  file1 = Afile1;
  file2 = Afile2;
  useCache = AuseCache;
}

void TThreadCompareFile::Execute() {
  // exceptionCp is moved forward before each step, so the message names the last checkpoint
  // passed.
  exceptionCp = "cp1";
  try {
    RunComparison();
  } catch (const std::exception& e) {
    UI.ShowMessage("TThreadCompareFile: " + std::string(e.what()) + ", cp=" + exceptionCp);
  }
}

void TThreadCompareFile::RunComparison() {
  cacheHit = false;
  exceptionCp = "cp2";
  if (useCache && Cache) {
    exceptionCp = "cp3";
    compareStatus = Cache->CompareFilesFromCache(file1, file2);
    exceptionCp = "cp4";
    // Any cached outcome other than FC_CACHE_MISS is final, and the disk is not touched.
    if (compareStatus != FC_CACHE_MISS) {
      exceptionCp = "cp5";
      cacheHit = true;
      return;
    }
  }
  exceptionCp = "cp6";
  std::string total;
  // The callback runs on the worker thread, which is why totalBytesRead and fileSize are atomics.
  compareStatus = Comparer.CompareContents(file1, file2, [&](int64_t done, int64_t size) {
    // The total is formatted once, from the first call's size, which stays the same for every
    // block of one comparison.
    if (total.empty()) total = SizeToGBMB(size);
    totalBytesRead = done;
    fileSize = size;
    ProgressStr.SetText("processed " + SizeToGBMB(done) + " of " + total);
  });
  if (compareStatus == FC_FILE_MISSING) exceptionCp = "cp7";
}

}  // namespace tarnfox
