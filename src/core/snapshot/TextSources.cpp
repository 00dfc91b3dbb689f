/*
 * Builds a chain of text sources, each pulling from the next: a file, an inflater over a
 * compressed source, a UTF-16LE to UTF-8 decoder, and a read-ahead thread. Every ReadPiece appends
 * to the caller's string and returns false only once its text has ended; Status then tells whether
 * it ended complete. An inner source's failing status is returned or wrapped by the source reading
 * it.
 */
#include "core/snapshot/TextSources.h"

#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>

#include "core/support/Inflater.h"
#include "core/support/ThreadAnnotations.h"

namespace tarnfox {

namespace {

class TFileSource final : public TTextSource {
 public:
  TFileSource(std::unique_ptr<TReadableFile> file, std::string firstBytes, std::string fileName)
      : File(std::move(file)), First(std::move(firstBytes)), FileName(std::move(fileName)) {}

  bool ReadPiece(std::string* text) override {
    // The bytes already taken from the file come out first as one piece; the swap frees their
    // memory.
    if (!First.empty()) {
      text->append(First);
      std::string().swap(First);
      return true;
    }
    if (Ended) return false;
    const size_t old = text->size();
    text->resize(old + kTextPiece);
    size_t got = 0;
    const TStatus status = File->Read(text->data() + old, kTextPiece, &got);
    text->resize(old + got);
    if (!status.ok()) Failure = NamingFile(status, FileName);
    // A failing read still hands out what it got; the next call then returns false.
    Ended = !status.ok() || got == 0;
    return got > 0;
  }

  TStatus Status() const override { return Failure; }

 private:
  std::unique_ptr<TReadableFile> File;
  std::string First;
  std::string FileName;
  bool Ended = false;
  TStatus Failure;
};

class TInflatingSource final : public TTextSource {
 public:
  TInflatingSource(std::unique_ptr<TTextSource> compressed, std::string fileName)
      : Compressed(std::move(compressed)), FileName(std::move(fileName)) {}

  bool ReadPiece(std::string* text) override {
    if (Ended) return false;
    const size_t old = text->size();
    text->resize(old + kTextPiece);
    size_t produced = 0;
    // Loops until there is some output or an end, so returning false means the stream is over.
    while (produced == 0 && !Ended) {
      // The inflater may hold output back after it took the last input: input is asked for
      // only when a call yields nothing.
      switch (Inflater.Inflate(text->data() + old, kTextPiece, &produced)) {
        case TInflater::TResult::kEnd:
          End(TStatus::Ok());
          break;
        case TInflater::TResult::kCorrupt:
          End(TStatus::Error("Snapshot data is corrupt in " + FileName + ": " + Inflater.Problem()));
          break;
        case TInflater::TResult::kMore:
          if (produced == 0 && Inflater.NeedsInput()) TakeInput();  // ends the text on failure
          break;
      }
    }
    text->resize(old + produced);
    return produced > 0;
  }

  TStatus Status() const override { return Failure; }

 private:
  // False when the compressed bytes ended before the stream did.
  bool TakeInput() {
    Input.clear();
    if (!Compressed->ReadPiece(&Input)) {
      const TStatus why = Compressed->Status();
      // The compressed source ended first. The result is its own failure, or an "incomplete" error
      // when it ended cleanly before the stream did.
      End(!why.ok() ? why
                    : TStatus::Error("Snapshot data is incomplete in " + FileName +
                                     ": the compressed part ends early"));
      return false;
    }
    // Pieces stay far below the inflater's 32-bit counts.
    Inflater.Feed(Input.data(), Input.size());
    return true;
  }

  void End(TStatus status) {
    Ended = true;
    Failure = std::move(status);
  }

  std::unique_ptr<TTextSource> Compressed;
  std::string FileName;
  TInflater Inflater;
  bool Ended = false;
  std::string Input;
  TStatus Failure;
};

class TUtf16LeSource final : public TTextSource {
 public:
  explicit TUtf16LeSource(std::unique_ptr<TTextSource> bytes) : Bytes(std::move(bytes)) {}

  bool ReadPiece(std::string* text) override {
    const size_t old = text->size();
    // A piece may decode to nothing (a lone byte or a high surrogate is carried over), so pieces
    // are read until text appears or the bytes end.
    while (!Ended && text->size() == old) {
      Input.clear();
      Ended = !Bytes->ReadPiece(&Input);
      // Passing Ended as `last` lets the final call turn a held surrogate into U+FFFD and drop an
      // odd byte.
      Decoder.Decode(Input, Ended, text);
    }
    return text->size() > old;
  }

  TStatus Status() const override { return Bytes->Status(); }

 private:
  std::unique_ptr<TTextSource> Bytes;
  TUtf16LeDecoder Decoder;
  std::string Input;
  bool Ended = false;
};

class TReadAheadSource final : public TTextSource {
 public:
  explicit TReadAheadSource(std::unique_ptr<TTextSource> source) : Source(std::move(source)) {
    // Reader is declared last, so every other member exists before Run starts on the new thread.
    Reader = std::thread([this] { Run(); });
  }
  // Sets Closed and wakes the reader, which leaves at its next wait. A Source->ReadPiece call
  // already in progress finishes first; join then returns.
  ~TReadAheadSource() override {
    {
      TMutexLock lock(Mutex);
      Closed = true;
    }
    Changed.notify_all();
    Reader.join();
  }

  bool ReadPiece(std::string* text) override {
    TMutexLock lock(Mutex);
    // Waits for a queued piece or for the reader's end; pieces still queued are handed out after
    // Finished.
    lock.Wait(Changed, [&]() REQUIRES(Mutex) { return !Pieces.empty() || Finished; });
    if (Pieces.empty()) return false;
    std::string piece = std::move(Pieces.front());
    Pieces.pop_front();
    // The lock is let go before appending, so the copy does not hold up the reader; the notify
    // frees a reader waiting for room.
    lock.Unlock();
    Changed.notify_all();
    text->append(piece);
    return true;
  }

  TStatus Status() const override {
    TMutexLock lock(Mutex);
    return Finished ? Failure : TStatus::Ok();
  }

 private:
  static constexpr size_t kPiecesAhead = 4;

  void Run() {
    for (;;) {
      std::string piece;
      // The read happens outside the lock, so ReadPiece can take queued pieces meanwhile.
      const bool more = Source->ReadPiece(&piece);
      TMutexLock lock(Mutex);
      if (!more) {
        Finished = true;
        Failure = Source->Status();
        break;
      }
      Pieces.push_back(std::move(piece));
      Changed.notify_all();
      // Keeps at most kPiecesAhead pieces queued: after pushing the fourth, the reader waits until
      // one is taken or the source is closed.
      lock.Wait(Changed, [&]() REQUIRES(Mutex) { return Pieces.size() < kPiecesAhead || Closed; });
      if (Closed) break;
    }
    // Wakes a ReadPiece that is waiting for Finished.
    Changed.notify_all();
  }

  std::unique_ptr<TTextSource> Source;  // the reader thread's alone
  mutable TMutex Mutex;
  std::condition_variable Changed;
  std::deque<std::string> Pieces GUARDED_BY(Mutex);
  bool Finished GUARDED_BY(Mutex) = false;
  bool Closed GUARDED_BY(Mutex) = false;
  TStatus Failure GUARDED_BY(Mutex);
  std::thread Reader;
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Example: U+00E9 gives 0xC0 | 0x03 = C3, then 0x80 | 0x29 = A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void TUtf16LeDecoder::Decode(std::string_view bytes, bool last, std::string* out) {
  std::string joined;
  if (!Carry.empty()) {
    // Bytes carried from the last piece go in front of this one.
    joined = std::move(Carry) + std::string(bytes);
    Carry.clear();
    bytes = joined;
  }
  // The mark is looked for once, when at least two bytes are at hand; a single first byte is
  // carried and looked at again.
  if (!Started && bytes.size() >= 2) {
    if (bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
    Started = true;
  }
  const size_t units = bytes.size() / 2;
  const auto unit = [&](size_t i) -> char32_t {
    return static_cast<unsigned char>(bytes[2 * i]) |
           (static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  };
  out->reserve(out->size() + bytes.size() / 2 + bytes.size() / 8);
  size_t i = 0;
  for (; i < units; ++i) {
    char32_t c = unit(i);
    if (IsHighSurrogate(c) && i + 1 == units && !last) break;  // its pair may come next
    if (IsHighSurrogate(c) && i + 1 < units && IsLowSurrogate(unit(i + 1))) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(*out, c);
  }
  // Keeps an odd final byte, or a held high surrogate with what follows it, for the next piece. On
  // the last piece an odd byte is dropped.
  if (!last) Carry.assign(bytes.substr(2 * i));
}

TStatus NamingFile(const TStatus& status, const std::string& fileName) {
  // A message that already names the file is left as it is, so the name is not added twice.
  if (status.ok() || status.Message().find(fileName) != std::string::npos) return status;
  return TStatus::Error(status.Message() + " (" + fileName + ")", status.ErrorNumber());
}

std::unique_ptr<TTextSource> FileTextSource(std::unique_ptr<TReadableFile> file,
                                            std::string firstBytes, std::string fileName) {
  return std::make_unique<TFileSource>(std::move(file), std::move(firstBytes),
                                       std::move(fileName));
}

std::unique_ptr<TTextSource> InflatingTextSource(std::unique_ptr<TTextSource> compressed,
                                                 std::string fileName) {
  return std::make_unique<TInflatingSource>(std::move(compressed), std::move(fileName));
}

std::unique_ptr<TTextSource> Utf16LeTextSource(std::unique_ptr<TTextSource> bytes) {
  return std::make_unique<TUtf16LeSource>(std::move(bytes));
}

std::unique_ptr<TTextSource> ReadAheadTextSource(std::unique_ptr<TTextSource> source) {
  return std::make_unique<TReadAheadSource>(std::move(source));
}

}  // namespace tarnfox
