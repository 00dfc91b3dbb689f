// Runs one long operation (a scan, a snapshot load, a comparison, …) on a worker thread while
// its owner polls. The desktop program polls from its event loop behind the progress window
// (gui/JobProgress.h); the command line and the tests poll with RunToEnd.
//
// Threads: Start, Join, RunToEnd and the destructor belong to the owner's thread. The body runs
// on the worker and talks to the owner only through the TScanControl (flags and status texts)
// and its own results, which the owner reads after Join. Running() may be read anywhere.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <string>
#include <thread>

#include "core/model/ScanControl.h"
#include "core/support/ThreadAnnotations.h"

namespace tarnfox {

class TJobRunner {
 public:
  explicit TJobRunner(TScanControl& control) : Control(control) {}
  ~TJobRunner() { Join(); }  // waits for the worker
  TJobRunner(const TJobRunner&) = delete;
  TJobRunner& operator=(const TJobRunner&) = delete;

  // Clears cancel and pause, marks the job running and starts `body` on a new thread.
  // REQUIRES: no job of this runner is running or unjoined.
  void Start(std::function<void()> body);
  // True from Start until the body has returned (or thrown: the text is in Failure()).
  bool Running() const { return RunningFlag.load(); }
  // Waits for the worker thread; returns at once when none was started.
  void Join();
  // Polls every `tickMilliseconds`, calling `onTick` with status line A, until the body has
  // returned (it returns as soon as the body does, not at the next tick) or the application
  // closes; then joins. Returns false when the application closed first.
  bool RunToEnd(int tickMilliseconds = 100,
                const std::function<void(const std::string& status)>& onTick = {});

  void Pause(bool paused) { Control.PauseRequested = paused; }
  void Cancel() { Control.CancelRequested = true; }
  TScanControl& Control;

  // What escaped the body, for a body that threw; empty otherwise. Read after Join.
  const std::string& Failure() const { return FailureText; }

 private:
  std::atomic<bool> RunningFlag{false};
  // Signalled once the body has returned and RunningFlag has dropped.
  TMutex EndMutex;
  std::condition_variable Ended;
  std::string FailureText;
  std::thread Thread;
};

}  // namespace tarnfox
