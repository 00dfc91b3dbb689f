/*
 * Collects snapshot body lines into blocks and hands each full block to a compressor thread, which
 * deflates the blocks in order into a spool file or, without one, into in-memory chunks. The
 * scanning thread calls AddLine, and the first Submit starts the thread; Submit then waits while
 * four blocks are queued. Finish hands over the last partial block with the finish flag, waits for
 * the thread to mark itself Finished and joins it. WriteCompressedTo and ReadAllText call Finish,
 * copy out the bytes and then Clear, which stops any compressor and starts a fresh block with the
 * byte order mark. The queue and both flags are shared under the compressor's mutex, with one
 * condition variable signalled in both directions.
 */
#include "core/snapshot/SnapshotBodyWriter.h"

#include <zlib.h>

#include <cstring>

#include "core/support/Deflater.h"
#include "core/support/ThreadAnnotations.h"

namespace tarnfox {

namespace {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Small blocks: a scan's memory is budgeted per entry, and four queued blocks are enough to keep
// the compressor busy.
constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kMaxQueuedBlocks = 4;
constexpr size_t kOutputSize = 256 * 1024;
}  // namespace

// One compressor run. Queue and flags are shared with the scanning thread under Mutex; Deflater,
// Spool, MemoryChunks and Error are used by the thread and read by the writer only after the join.
struct TSnapshotBodyWriter::Compressor {
  std::thread Thread;
  TMutex Mutex;
  std::condition_variable Changed;
  std::deque<std::string> Queue GUARDED_BY(Mutex);
  bool FinishRequested GUARDED_BY(Mutex) = false;
  bool Finished GUARDED_BY(Mutex) = false;

  // Every compressed piece goes through Emit, so the choice between spool and memory is made in
  // one place.
  TDeflater Deflater{[this](const unsigned char* data, size_t size) { return Emit(data, size); }};
  std::unique_ptr<TSpoolFile> Spool;
  std::vector<std::string> MemoryChunks;  // when there is no spool file
  TStatus Error;

  // Zero-size output stores no empty chunk; a spool write failure is returned to the deflater as
  // its status.
  TStatus Emit(const unsigned char* data, size_t size) {
    if (size == 0) return TStatus::Ok();
    if (Spool) return Spool->Write(data, size);
    MemoryChunks.emplace_back(reinterpret_cast<const char*>(data), size);
    return TStatus::Ok();
  }

  void Run() {
    for (;;) {
      std::string block;
      bool finish;
      {
        TMutexLock lock(Mutex);
        lock.Wait(Changed, [&]() REQUIRES(Mutex) { return !Queue.empty() || FinishRequested; });
        // A finish request with nothing queued ends the loop without ending the zlib stream, which
        // is what StopCompressor relies on when it discards a body.
        if (Queue.empty() && FinishRequested) break;
        block = std::move(Queue.front());
        Queue.pop_front();
        // Submit(true) pushes the last block and sets the flag under the same lock, so the block
        // taken when the queue is empty and finish was requested is the one closed with
        // Deflater.Finish.
        finish = FinishRequested && Queue.empty();
      }
      // Notified after unlocking, so a Submit waiting for queue room can go on while this block is
      // deflated.
      Changed.notify_all();
      // After the first error, later blocks are still taken from the queue but not compressed, so
      // the producer never waits forever on a full queue; that first error is what Finish returns.
      if (Error.ok()) Error = finish ? Deflater.Finish(block) : Deflater.Add(block);
      if (finish) break;
    }
    TMutexLock lock(Mutex);
    Finished = true;
    Changed.notify_all();
  }

  bool FinishWasRequested() {
    TMutexLock lock(Mutex);
    return FinishRequested;
  }
};

TSnapshotBodyWriter::TSnapshotBodyWriter(TPlatform& platform, std::string spoolFolder)
    : Platform(platform), SpoolFolder(std::move(spoolFolder)) {
  // No thread starts here; the first Submit starts it.
  Clear();
}

TSnapshotBodyWriter::~TSnapshotBodyWriter() { StopCompressor(); }

void TSnapshotBodyWriter::Clear() {
  StopCompressor();
  Block.clear();
  // The slack above kBlockSize leaves room for the line that carries a block past the limit before
  // it is handed over.
  Block.reserve(kBlockSize + 4096);
  Block.append(kUtf8Bom);
  Lines = 0;
}

void TSnapshotBodyWriter::AddLine(std::string_view line) {
  Block.append(line);
  Block.append("\r\n");
  ++Lines;
  // Example: a block of 65 530 bytes gets a 40-byte line, reaches 65 570, which is at least 65
  // 536, and is submitted.
  if (Block.size() >= kBlockSize) Submit(false);
}

void TSnapshotBodyWriter::StartCompressor() {
  Worker = std::make_unique<Compressor>();
  std::unique_ptr<TSpoolFile> spool;
  // A spool that cannot be opened is no error: Spool stays null and Emit keeps the output in
  // memory.
  if (!SpoolFolder.empty() && Platform.OpenSpoolFile(SpoolFolder, &spool).ok())
    Worker->Spool = std::move(spool);
  // The raw pointer stays valid because Worker is reset only after the thread is joined.
  Worker->Thread = std::thread([w = Worker.get(), &platform = Platform] {
    // The walk is what the user waits for; compressing can trail behind it.
    platform.LowerCurrentThreadPriority();
    w->Run();
  });
}

void TSnapshotBodyWriter::StopCompressor() {
  if (!Worker) return;
  {
    TMutexLock lock(Worker->Mutex);
    // The current Block is not queued; whatever is already queued is still deflated before the
    // thread ends.
    Worker->FinishRequested = true;
  }
  Worker->Changed.notify_all();
  if (Worker->Thread.joinable()) Worker->Thread.join();
  Worker.reset();
}

void TSnapshotBodyWriter::Submit(bool finish) {
  if (!Worker) StartCompressor();
  Compressor& w = *Worker;
  TMutexLock lock(w.Mutex);
  // Once finish was requested or the thread has ended, nothing more is queued.
  if (w.Finished || w.FinishRequested) return;
  // Bounded queue: a scan faster than the compressor waits instead of piling up text.
  lock.Wait(w.Changed, [&]() REQUIRES(w.Mutex) { return w.Queue.size() < kMaxQueuedBlocks; });
  w.Queue.push_back(std::move(Block));
  if (finish) w.FinishRequested = true;
  lock.Unlock();
  Worker->Changed.notify_all();
  // The moved-from string is reset because its state is unspecified; no capacity is reserved after
  // the final block.
  Block = std::string();
  if (!finish) Block.reserve(kBlockSize + 4096);
}

TStatus TSnapshotBodyWriter::Finish() {
  // When finish was already requested this is skipped, so a second final block is never queued;
  // when nothing was submitted yet, the whole body becomes the only, final block.
  if (!Worker || !Worker->FinishWasRequested()) Submit(true);
  Compressor& w = *Worker;
  TMutexLock lock(w.Mutex);
  lock.Wait(w.Changed, [&]() REQUIRES(w.Mutex) { return w.Finished; });
  lock.Unlock();
  if (Worker->Thread.joinable()) Worker->Thread.join();
  return Worker->Error;
}

TStatus TSnapshotBodyWriter::WriteCompressedTo(TWritableFile& out) {
  TStatus status = Finish();
  if (status.ok()) {
    if (Worker->Spool) {
      status = Worker->Spool->Rewind();
      std::vector<char> buffer(kOutputSize);
      while (status.ok()) {
        size_t got = 0;
        status = Worker->Spool->Read(buffer.data(), buffer.size(), &got);
        // A read of zero bytes marks the end of the spool.
        if (!status.ok() || got == 0) break;
        status = out.Write(buffer.data(), got);
      }
    } else {
      for (const std::string& chunk : Worker->MemoryChunks) {
        status = out.Write(chunk.data(), chunk.size());
        if (!status.ok()) break;
      }
    }
  }
  // The writer is cleared on success and failure alike, so the next scan starts empty.
  Clear();
  return status;
}

TStatus TSnapshotBodyWriter::ReadAllText(std::string* text) {
  class StringFile final : public TWritableFile {
   public:
    std::string Bytes;
    TStatus Write(const void* data, size_t size) override {
      Bytes.append(static_cast<const char*>(data), size);
      return TStatus::Ok();
    }
    TStatus Close() override { return TStatus::Ok(); }
  } compressed;
  if (TStatus s = WriteCompressedTo(compressed); !s.ok()) return s;

  text->clear();
  z_stream in{};
  // The compressed copy is inflated in one pass from memory.
  if (inflateInit(&in) != Z_OK) return TStatus::Error("zlib could not start inflating");
  in.next_in = reinterpret_cast<Bytef*>(compressed.Bytes.data());
  in.avail_in = static_cast<uInt>(compressed.Bytes.size());
  std::vector<char> buffer(kOutputSize);
  int rc;
  do {
    in.next_out = reinterpret_cast<Bytef*>(buffer.data());
    in.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&in, Z_NO_FLUSH);
    text->append(buffer.data(), buffer.size() - in.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&in);
  if (rc != Z_STREAM_END) return TStatus::Error("the snapshot body is not a complete zlib stream");
  // The byte order mark added by Clear is removed, so the text holds only the lines as added.
  if (text->starts_with(kUtf8Bom)) text->erase(0, kUtf8Bom.size());
  return TStatus::Ok();
}

}  // namespace tarnfox
