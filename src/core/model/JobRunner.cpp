#include "core/model/JobRunner.h"

#include <chrono>
#include <exception>

namespace tarnfox {

void TJobRunner::Start(std::function<void()> body) {
  Join();
  Control.CancelRequested = false;
  Control.PauseRequested = false;
  FailureText.clear();
  RunningFlag = true;
  Thread = std::thread([this, body = std::move(body)] {
    {
      // The flag drops however the body ends, so that every polling loop ends.
      TRunningFlagGuard guard{RunningFlag};
      try {
        body();
      } catch (const std::exception& e) {
        FailureText = e.what();
      } catch (...) {
        FailureText = "unknown failure";
      }
    }
    // Taken once so that a RunToEnd between its check of the flag and its wait cannot miss
    // the signal.
    { TMutexLock lock(EndMutex); }
    Ended.notify_all();
  });
}

void TJobRunner::Join() {
  if (Thread.joinable()) Thread.join();
}

bool TJobRunner::RunToEnd(int tickMilliseconds,
                          const std::function<void(const std::string& status)>& onTick) {
  bool ended = true;
  while (Running()) {
    {
      TMutexLock lock(EndMutex);
      lock.WaitFor(Ended, std::chrono::milliseconds(tickMilliseconds), [this] { return !Running(); });
    }
    if (onTick) onTick(Control.GetThreadStatusA());
    if (Control.ApplicationClosing) {
      ended = false;
      break;
    }
  }
  Join();
  return ended;
}

}  // namespace tarnfox
