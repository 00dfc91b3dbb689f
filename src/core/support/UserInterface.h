// How core routines talk to the person using Tarnfox. The desktop program implements this
// with dialogs and its message log, the unattended run with standard error, tests with a
// recorder. No call may wait for an answer from a worker thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/support/ThreadAnnotations.h"

namespace tarnfox {

class IUserInterface {
 public:
  virtual ~IUserInterface() = default;
  // A message box with a fixed text (an error or a notice).
  virtual void ShowMessage(const std::string& text) = 0;
  // A transient notice such as "Snapshot saved".
  virtual void PopupMsg(const std::string& text) = 0;
  // One line of the "Messages" log (per-file failures of long operations).
  virtual void AddErrorLine(const std::string& line) = 0;
};

// Keeps every message; thread-safe. Used by tests and as a silent default.
class TRecordingUserInterface : public IUserInterface {
 public:
  void ShowMessage(const std::string& text) override { Add(&TRecordingUserInterface::Messages, text); }
  void PopupMsg(const std::string& text) override { Add(&TRecordingUserInterface::Popups, text); }
  void AddErrorLine(const std::string& line) override {
    Add(&TRecordingUserInterface::ErrorLines, line);
  }

  std::vector<std::string> TakeMessages() { return Take(&TRecordingUserInterface::Messages); }
  std::vector<std::string> TakePopups() { return Take(&TRecordingUserInterface::Popups); }
  std::vector<std::string> TakeErrorLines() { return Take(&TRecordingUserInterface::ErrorLines); }

 private:
  using TList = std::vector<std::string> TRecordingUserInterface::*;
  void Add(TList list, const std::string& text) EXCLUDES(Mutex) {
    TMutexLock lock(Mutex);
    (this->*list).push_back(text);
  }
  std::vector<std::string> Take(TList list) EXCLUDES(Mutex) {
    TMutexLock lock(Mutex);
    return std::exchange(this->*list, {});
  }
  TMutex Mutex;
  std::vector<std::string> Messages GUARDED_BY(Mutex);
  std::vector<std::string> Popups GUARDED_BY(Mutex);
  std::vector<std::string> ErrorLines GUARDED_BY(Mutex);
};

}  // namespace tarnfox
