// A platform that holds the listing of one folder until the test opens the gate, so that a
// scan is certainly still running when the test clicks or pauses.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "core/platform/Platform.h"

namespace tarnfox::testing {

// A gate a worker stops at until the test opens it; the test can wait until it got there.
class TGate {
 public:
  // The worker's side: marks the gate reached and waits until it is open.
  void Pass() {
    std::unique_lock lock(Mutex);
    Reached = true;
    Changed.notify_all();
    Changed.wait(lock, [&] { return Open; });
  }
  void WaitUntilReached() {
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [&] { return Reached; });
  }
  void OpenGate() {
    std::lock_guard lock(Mutex);
    Open = true;
    Changed.notify_all();
  }

 private:
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Reached = false, Open = false;
};

class TGatedPlatform : public TPlatformWrapper, public TGate {
 public:
  // Holds every folder whose path contains `gate`.
  explicit TGatedPlatform(std::string gate) : TPlatformWrapper(TPlatform::Default()), Gate(gate) {}

  TStatus ListOpenFolder(TOpenFolder& folder, const TListingCallback& onItem) override {
    if (folder.FullPath().find(Gate) != std::string::npos) Pass();
    return TPlatformWrapper::ListOpenFolder(folder, onItem);
  }

 private:
  std::string Gate;
};

}  // namespace tarnfox::testing
