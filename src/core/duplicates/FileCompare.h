// Whether two files have the same contents: the same length and every byte equal, read in full.
// There is no sampling and no checksum. The rule here serves every comparison of the program:
// the folder comparison (compare/DirectoryCompare.h), the comparison of two chosen files and
// the duplicate finder, which runs TThreadCompareFile once per candidate pair.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/model/ScanControl.h"
#include "core/platform/Platform.h"
#include "core/support/Lists.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

class TCompareCache;

// The outcome of one file comparison; one byte, stored in lists that other threads paint from.
enum TFileCompareResult : uint8_t {
  FC_EMPTY = 0,             // not compared yet
  FC_IDENTICAL = 1,         // same length and same bytes
  FC_LOOSE_COPY = 2,        // same length, contents differ
  FC_SIZE_DIFFERENT = 3,    // lengths differ, or a block read returned different lengths
  FC_ACCESS_VIOLATION = 4,  // a file could not be opened, or a read failed
  FC_RIGHT_MISSING = 5,     // the right-hand file of a folder comparison is missing
  FC_CANCELLED = 6,         // the user cancelled during the comparison
  FC_DELETED = 7,           // deleted by the folder comparison's delete action
  FC_CACHE_MISS = 8,        // the comparison cache holds no outcome for the pair
  FC_FILE_MISSING = 9,      // one of the two files does not exist
};

// "IDENTICAL", "loose copy", "size is different", "access violation", "right-file not found",
// "<deleted>"; empty for FC_EMPTY and FC_CANCELLED. Only the low seven bits of `value` count;
// anything outside 0 to 7 reads "<unknown>".
std::string CompareStatusToString(uint8_t value);

inline constexpr size_t kComparisonBlockSize = 4194304;  // 4 MiB

// True when the first `count` bytes of a and b are equal (a count of 0 gives true).
bool CompareArrays(const unsigned char* a, const unsigned char* b, size_t count);

// Reads into the buffer until it is full or the file ends: a short read is no end of the file.
// Stores the bytes read in *count.
TStatus ReadFull(TReadableFile& file, unsigned char* buffer, size_t size, size_t* count);

// What the two files of a comparison were when opened and after they were read, so that a
// caller can tell whether either changed meanwhile. Valid when both were opened.
struct TComparedStates {
  bool Valid = false;
  TFileState Opened1, Opened2, Read1, Read2;
  // Neither file's length or last-write time changed while it was read.
  bool Unchanged() const;
};

// How many threads compare or read file contents at once: one per processor, up to four (more
// only queue at the disks and multiply the memory held for blocks).
inline int ContentWorkerCount() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// Compares the contents of file pairs, 4 MiB block by block. Each comparer owns the two buffers
// it reads into, allocated once, on the first read. A block of each file is read in alternating
// pieces of ChunkSize bytes, each pair of pieces compared while it is still in the processor's
// cache; the files are opened for a sequential read, so the system reads both ahead meanwhile.
//
// Threads: one comparison at a time, on any one thread at a time. Pause and cancel are read
// from the control between blocks.
class TContentComparer {
 public:
  TContentComparer(TPlatform& platform, TScanControl& control);
  ~TContentComparer();
  TContentComparer(const TContentComparer&) = delete;
  TContentComparer& operator=(const TContentComparer&) = delete;

  // Called after every block with the bytes compared so far and the length of the files.
  using TProgress = std::function<void(int64_t totalBytesRead, int64_t fileSize)>;

  // The content comparison rule. FC_FILE_MISSING when either file does not exist;
  // FC_ACCESS_VIOLATION when either cannot be opened or read (LastFailure says why);
  // FC_SIZE_DIFFERENT when the lengths differ (nothing is read) or a block read returns
  // different counts; FC_IDENTICAL for two empty files without a read; otherwise blocks of
  // 4 MiB are read from both until the first pair that differs (FC_LOOSE_COPY) or until both
  // files end (FC_IDENTICAL). Between blocks a pause holds the comparison (files open) and a
  // cancel ends it with FC_CANCELLED. Both files are closed on every path. Links are followed.
  // A folder given (from TPlatform::OpenFolder) holds its file, which is opened through it by
  // the last name of its path.
  TFileCompareResult CompareContents(const std::string& file1, const std::string& file2,
                                     const TProgress& onBlock = {},
                                     TComparedStates* states = nullptr,
                                     const TOpenFolder* folder1 = nullptr,
                                     const TOpenFolder* folder2 = nullptr);

  // The failed open or read of the last comparison that ended in FC_ACCESS_VIOLATION.
  const TStatus& LastFailure() const { return Failure; }

  // The piece read from each file in turn; a divisor of the block size. Small pieces stay in
  // the processor's cache between the copy out of the system and the comparison.
  size_t ChunkSize = 64 * 1024;

 private:
  TFileCompareResult CompareOpened(TReadableFile& f1, TReadableFile& f2, int64_t size,
                                   const TProgress& onBlock);

  TPlatform& Platform;
  TScanControl& Control;
  // One piece each: every piece of a block lands in the same place, which stays in the
  // processor's cache. Copying each into a fresh part of a 4 MiB block instead cost the system
  // two fifths more time per byte, in writes to memory that no comparison needed.
  std::unique_ptr<unsigned char[]> BufferA;
  std::unique_ptr<unsigned char[]> BufferB;
  size_t BufferSize = 0;
  TStatus Failure;
};

// The duplicate finder's comparison of one pair on a worker, with the comparison cache in
// front of the disk. Owner protocol: Init, then run Execute on a TJobRunner and poll it (reading
// ProgressStr for display); after the runner has joined read cacheHit and compareStatus. The
// thread never writes to the cache: recording an outcome is the owner's decision.
class TThreadCompareFile {
 public:
  // `cache` may be null (no cache); `comparer` is shared by the owner's successive pairs, so
  // that its blocks are allocated once per search.
  TThreadCompareFile(TContentComparer& comparer, TCompareCache* cache, IUserInterface& ui)
      : Comparer(comparer), Cache(cache), UI(ui) {}

  void Init(const std::string& Afile1, const std::string& Afile2, bool AuseCache);
  // The body: the cache lookup (when useCache), else the content comparison. An error escaping
  // it shows "TThreadCompareFile: " + message + ", cp=" + the checkpoint, and compareStatus
  // keeps its value.
  void Execute();

  std::string file1;
  std::string file2;
  bool useCache = false;
  std::string exceptionCp;
  std::atomic<int64_t> totalBytesRead{0};
  std::atomic<int64_t> fileSize{0};
  bool cacheHit = false;
  TFileCompareResult compareStatus = FC_EMPTY;
  // "processed 12.00MB of 1.50GB", written by the worker after every block.
  TThreadStringList ProgressStr;

 private:
  void RunComparison();

  TContentComparer& Comparer;
  TCompareCache* Cache;
  IUserInterface& UI;
};

}  // namespace tarnfox
