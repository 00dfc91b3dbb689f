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
    // The flag drops however the body ends, so that every polling loop ends.
    TRunningFlagGuard guard{RunningFlag};
    try {
      body();
    } catch (const std::exception& e) {
      FailureText = e.what();
    } catch (...) {
      FailureText = "unknown failure";
    }
  });
}

void TJobRunner::Join() {
  if (Thread.joinable()) Thread.join();
}

bool TJobRunner::RunToEnd(int tickMilliseconds,
                          const std::function<void(const std::string& status)>& onTick) {
  bool ended = true;
  while (Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(tickMilliseconds));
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
