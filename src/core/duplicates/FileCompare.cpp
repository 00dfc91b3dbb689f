#include "core/duplicates/FileCompare.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <thread>

#include "core/duplicates/CompareCache.h"
#include "core/support/Text.h"
#include "core/support/ThreadAnnotations.h"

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

namespace {

// Fills the buffer unless the file ends first: a short read is no end of the file.
TStatus ReadFull(TReadableFile& file, unsigned char* buffer, size_t size, size_t* count) {
  *count = 0;
  while (*count < size) {
    size_t got = 0;
    if (TStatus s = file.Read(buffer + *count, size - *count, &got); !s.ok()) return s;
    if (got == 0) break;
    *count += got;
  }
  return TStatus::Ok();
}

}  // namespace

// Reads one block of the second file while the owner reads the first file's block. One job at a
// time: Post, then Wait before the next Post.
class TContentComparer::TSecondReader {
 public:
  TSecondReader() : Thread([this] { Serve(); }) {}
  ~TSecondReader() {
    {
      TMutexLock lock(Mutex);
      Quit = true;
    }
    Changed.notify_all();
    Thread.join();
  }

  void Post(TReadableFile* file, unsigned char* buffer, size_t size) EXCLUDES(Mutex) {
    {
      TMutexLock lock(Mutex);
      JobFile = file;
      JobBuffer = buffer;
      JobSize = size;
      Pending = true;
    }
    Changed.notify_all();
  }

  TStatus Wait(size_t* count) EXCLUDES(Mutex) {
    TMutexLock lock(Mutex);
    lock.Wait(Changed, [&]() REQUIRES(Mutex) { return !Pending; });
    *count = JobCount;
    return JobStatus;
  }

 private:
  void Serve() EXCLUDES(Mutex) {
    for (;;) {
      TReadableFile* file = nullptr;
      unsigned char* buffer = nullptr;
      size_t size = 0;
      {
        TMutexLock lock(Mutex);
        lock.Wait(Changed, [&]() REQUIRES(Mutex) { return Pending || Quit; });
        if (Quit) return;
        file = JobFile;
        buffer = JobBuffer;
        size = JobSize;
      }
      size_t count = 0;
      TStatus status = ReadFull(*file, buffer, size, &count);
      {
        TMutexLock lock(Mutex);
        JobCount = count;
        JobStatus = std::move(status);
        Pending = false;
      }
      Changed.notify_all();
    }
  }

  TMutex Mutex;
  std::condition_variable Changed;
  bool Pending GUARDED_BY(Mutex) = false;
  bool Quit GUARDED_BY(Mutex) = false;
  TReadableFile* JobFile GUARDED_BY(Mutex) = nullptr;
  unsigned char* JobBuffer GUARDED_BY(Mutex) = nullptr;
  size_t JobSize GUARDED_BY(Mutex) = 0;
  size_t JobCount GUARDED_BY(Mutex) = 0;
  TStatus JobStatus GUARDED_BY(Mutex);
  std::thread Thread;
};

TContentComparer::TContentComparer(TPlatform& platform, TScanControl& control)
    : Platform(platform), Control(control) {}

TContentComparer::~TContentComparer() = default;

bool TContentComparer::ReadBlocks(TReadableFile& file1, TReadableFile& file2, size_t* count1,
                                  size_t* count2) {
  if (!BufferA) {
    BufferA = std::make_unique<unsigned char[]>(kComparisonBlockSize);
    BufferB = std::make_unique<unsigned char[]>(kComparisonBlockSize);
    Reader = std::make_unique<TSecondReader>();
  }
  Reader->Post(&file2, BufferB.get(), kComparisonBlockSize);
  TStatus first = ReadFull(file1, BufferA.get(), kComparisonBlockSize, count1);
  TStatus second = Reader->Wait(count2);
  if (!first.ok()) Failure = std::move(first);
  else if (!second.ok()) Failure = std::move(second);
  else return true;
  return false;
}

TFileCompareResult TContentComparer::CompareContents(const std::string& file1,
                                                     const std::string& file2,
                                                     const TProgress& onBlock) {
  Failure = TStatus::Ok();
  if (!Platform.FileExists(file1) || !Platform.FileExists(file2)) return FC_FILE_MISSING;
  std::unique_ptr<TReadableFile> f1, f2;
  int64_t size1 = 0, size2 = 0;
  if (TStatus s = Platform.OpenForSequentialRead(file1, &f1, &size1); !s.ok()) {
    Failure = std::move(s);
    return FC_ACCESS_VIOLATION;
  }
  if (TStatus s = Platform.OpenForSequentialRead(file2, &f2, &size2); !s.ok()) {
    Failure = std::move(s);
    return FC_ACCESS_VIOLATION;
  }
  if (size1 != size2) return FC_SIZE_DIFFERENT;
  if (size1 == 0) return FC_IDENTICAL;

  int64_t totalBytesRead = 0;
  for (;;) {
    size_t a = 0, b = 0;
    if (!ReadBlocks(*f1, *f2, &a, &b)) return FC_ACCESS_VIOLATION;
    if (a != b) return FC_SIZE_DIFFERENT;
    if (!CompareArrays(BufferA.get(), BufferB.get(), a)) return FC_LOOSE_COPY;
    totalBytesRead += static_cast<int64_t>(a);
    if (onBlock) onBlock(totalBytesRead, size1);
    if (Control.WaitWhilePaused()) return FC_CANCELLED;
    if (a == 0) return FC_IDENTICAL;
  }
}

void TThreadCompareFile::Init(const std::string& Afile1, const std::string& Afile2,
                              bool AuseCache) {
  file1 = Afile1;
  file2 = Afile2;
  useCache = AuseCache;
}

void TThreadCompareFile::Execute() {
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
    if (compareStatus != FC_CACHE_MISS) {
      exceptionCp = "cp5";
      cacheHit = true;
      return;
    }
  }
  exceptionCp = "cp6";
  std::string total;
  compareStatus = Comparer.CompareContents(file1, file2, [&](int64_t done, int64_t size) {
    if (total.empty()) total = SizeToGBMB(size);
    totalBytesRead = done;
    fileSize = size;
    ProgressStr.SetText("processed " + SizeToGBMB(done) + " of " + total);
  });
  if (compareStatus == FC_FILE_MISSING) exceptionCp = "cp7";
}

}  // namespace tarnfox
