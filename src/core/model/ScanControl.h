// The flags and status texts shared between the long-operation workers and the GUI thread.
#pragma once

#include <atomic>
#include <string>

#include "core/support/Lists.h"

namespace tarnfox {

class TScanControl {
 public:
  std::atomic<bool> CancelRequested{false};
  std::atomic<bool> PauseRequested{false};
  std::atomic<bool> ApplicationClosing{false};
  TThreadStringList ThreadStatusTextA;
  TThreadStringList ThreadStatusTextB;

  bool StopRequested() const { return CancelRequested.load() || ApplicationClosing.load(); }

  // Holds the calling worker while paused, in 500 ms steps. Returns true when the worker
  // must stop (cancel or application close), whether or not it was paused.
  bool WaitWhilePaused();

  void SetThreadStatusA(const std::string& text) { ThreadStatusTextA.SetText(text); }
  std::string GetThreadStatusA() { return ThreadStatusTextA.Text(); }
  void SetThreadStatusB(const std::string& text) { ThreadStatusTextB.SetText(text); }
  std::string GetThreadStatusB() { return ThreadStatusTextB.Text(); }

  // Pause step; tests shorten it.
  int PauseStepMilliseconds = 500;
};

// Clears a worker's running flag however its body is left, a failure included, so that the
// polling loop always ends.
struct TRunningFlagGuard {
  std::atomic<bool>& Flag;
  ~TRunningFlagGuard() { Flag.store(false); }
};

}  // namespace tarnfox
