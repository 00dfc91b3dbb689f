/*
 * Implements the pause wait: it sleeps in PauseStepMilliseconds steps while PauseRequested holds,
 * and leaves early on a stop request.
 */
#include "core/model/ScanControl.h"

#include <chrono>
#include <thread>

namespace tarnfox {

bool TScanControl::WaitWhilePaused() {
  while (PauseRequested.load()) {
    if (StopRequested()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(PauseStepMilliseconds));
  }
  return StopRequested();
}

}  // namespace tarnfox
