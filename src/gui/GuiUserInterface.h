// The desktop program's answer to core messages: message boxes that never block the caller,
// pop-up notices and the "Messages" log. Calls from worker threads are passed to the GUI
// thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/support/UserInterface.h"

namespace tarnfox {

class TGuiUserInterface : public QObject, public IUserInterface {
  Q_OBJECT

 public:
  explicit TGuiUserInterface(QObject* parent = nullptr) : QObject(parent) {}

  void ShowMessage(const std::string& text) override;
  void PopupMsg(const std::string& text) override;
  void AddErrorLine(const std::string& line) override;

  // Where pop-ups and log lines go; set by the main window.
  std::function<void(const QString&)> PopupSink;
  std::function<void(const QString&)> ErrorLineSink;

  // Every message box text shown so far (newest last), for tests and diagnostics.
  std::vector<std::string> ShownMessages() const;

 private:
  void OnGuiThread(std::function<void()> work);
  mutable std::mutex Mutex;
  std::vector<std::string> Shown;
};

}  // namespace tarnfox
