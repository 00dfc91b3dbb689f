// How core routines talk to the person using Tarnfox. The desktop program implements this
// with dialogs and its message log, the unattended run with standard error, tests with a
// recorder. No call may wait for an answer from a worker thread.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
  void ShowMessage(const std::string& text) override { Add(Messages, text); }
  void PopupMsg(const std::string& text) override { Add(Popups, text); }
  void AddErrorLine(const std::string& line) override { Add(ErrorLines, line); }

  std::vector<std::string> TakeMessages() { return Take(Messages); }
  std::vector<std::string> TakePopups() { return Take(Popups); }
  std::vector<std::string> TakeErrorLines() { return Take(ErrorLines); }

 private:
  void Add(std::vector<std::string>& list, const std::string& text) {
    std::lock_guard lock(Mutex);
    list.push_back(text);
  }
  std::vector<std::string> Take(std::vector<std::string>& list) {
    std::lock_guard lock(Mutex);
    return std::exchange(list, {});
  }
  std::mutex Mutex;
  std::vector<std::string> Messages, Popups, ErrorLines;
};

}  // namespace tarnfox
