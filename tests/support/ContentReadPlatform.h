// A platform that counts what the content comparisons open and read, and can make the opening
// or a later read of chosen files fail (as a file locked by another program, or a disk error,
// would: tests run as root, so permissions cannot).
#pragma once

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox::testing {

class TContentReadPlatform : public TPlatformWrapper {
 public:
  TContentReadPlatform() : TPlatformWrapper(TPlatform::Default()) {}

  TStatus OpenForSequentialRead(const std::string& path, std::unique_ptr<TSequentialFile>* file,
                                TFileState* state) override {
    ++Opens;
    if (!FailOpen.empty() && path.find(FailOpen) != std::string::npos)
      return TStatus::FromErrno(EACCES, "open", path);
    std::unique_ptr<TSequentialFile> real;
    if (TStatus s = Target.OpenForSequentialRead(path, &real, state); !s.ok()) return s;
    const bool failing = !FailRead.empty() && path.find(FailRead) != std::string::npos;
    *file = std::make_unique<TCountingFile>(std::move(real), *this, failing ? path : "");
    const int open = ++OpenNow;
    for (int most = MostOpen; open > most && !MostOpen.compare_exchange_weak(most, open);) {
    }
    return TStatus::Ok();
  }

  TStatus ListOpenFolder(TOpenFolder& folder, const TListingCallback& onItem) override {
    {
      std::lock_guard lock(Mutex);
      Listed.push_back(folder.FullPath());
    }
    return Target.ListOpenFolder(folder, onItem);
  }

  std::vector<std::string> ListedFolders() {
    std::lock_guard lock(Mutex);
    return Listed;
  }

  std::atomic<int> Opens{0};
  std::atomic<int> Reads{0};         // Read calls that returned bytes or the end
  std::atomic<int64_t> BytesRead{0};
  std::atomic<int> OpenNow{0};   // files opened and not closed yet
  std::atomic<int> MostOpen{0};  // the most files open at one time
  std::string FailOpen;  // opening a path containing this fails
  std::string FailRead;  // reading a path containing this fails after its first block
  size_t FailAfterBytes = 4194304;
  std::function<void()> OnRead;  // after every read, on the reading thread

 private:
  class TCountingFile : public TSequentialFile {
   public:
    TCountingFile(std::unique_ptr<TSequentialFile> real, TContentReadPlatform& owner,
                  std::string failPath)
        : Real(std::move(real)), Owner(owner), FailPath(std::move(failPath)) {}
    ~TCountingFile() override { --Owner.OpenNow; }
    TCountingFile(const TCountingFile&) = delete;
    TCountingFile& operator=(const TCountingFile&) = delete;
    TStatus Read(void* buffer, size_t size, size_t* bytesRead) override {
      if (!FailPath.empty() && Done >= Owner.FailAfterBytes) {
        *bytesRead = 0;
        return TStatus::FromErrno(EIO, "read", FailPath);
      }
      TStatus s = Real->Read(buffer, size, bytesRead);
      ++Owner.Reads;
      Owner.BytesRead += static_cast<int64_t>(*bytesRead);
      Done += *bytesRead;
      if (Owner.OnRead) Owner.OnRead();
      return s;
    }
    TStatus GetState(TFileState* state) override { return Real->GetState(state); }
    TStatus SeekTo(int64_t offset) override {
      Done = static_cast<size_t>(offset);
      return Real->SeekTo(offset);
    }

   private:
    std::unique_ptr<TSequentialFile> Real;
    TContentReadPlatform& Owner;
    const std::string FailPath;
    size_t Done = 0;
  };

  std::mutex Mutex;
  std::vector<std::string> Listed;
};

}  // namespace tarnfox::testing
