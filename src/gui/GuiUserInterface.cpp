/*
 * Implements the core's message calls for the desktop program. Each call runs its Qt work on this
 * object's thread: directly when already there, otherwise queued to that thread's event loop.
 * ShowMessage also records the text under the mutex for ShownMessages.
 */
#include "gui/GuiUserInterface.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace tarnfox {

void TGuiUserInterface::OnGuiThread(std::function<void()> work) {
  // thread() is the thread this object lives in, so calls from it run at once and keep their order
  // with the caller's next steps.
  if (QThread::currentThread() == thread())
    work();
  else
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void TGuiUserInterface::ShowMessage(const std::string& text) {
  {
    // Recorded before the box is queued, so ShownMessages already lists the text while the box is
    // still waiting for the event loop.
    std::lock_guard lock(Mutex);
    Shown.push_back(text);
  }
  OnGuiThread([text] {
    // Not modal: a message must never hold up a scan or a test waiting for the loop.
    auto* box = new QMessageBox(QMessageBox::Information, "Tarnfox", QString::fromStdString(text),
                                QMessageBox::Ok, QApplication::activeWindow());
    // The box is shown without modality and nothing keeps its pointer, so this attribute is what
    // frees it when it is dismissed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("TarnfoxMessage");
    box->show();
  });
}

void TGuiUserInterface::PopupMsg(const std::string& text) {
  OnGuiThread([this, text] {
    if (PopupSink) PopupSink(QString::fromStdString(text));
  });
}

void TGuiUserInterface::AddErrorLine(const std::string& line) {
  OnGuiThread([this, line] {
    if (ErrorLineSink) ErrorLineSink(QString::fromStdString(line));
  });
}

std::vector<std::string> TGuiUserInterface::ShownMessages() const {
  std::lock_guard lock(Mutex);
  return Shown;
}

}  // namespace tarnfox
