/*
 * Counts open progress windows through event filters. A window stops counting at its first close
 * event, which sets the "closing" property; operationsEnded fires when no registered window still
 * counts.
 */
#include "gui/OperationGuard.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace tarnfox {

namespace {
constexpr const char* kClosing = "closing";
}  // namespace

bool TOperationGuard::OperationInProgress() const {
  return std::any_of(Windows.begin(), Windows.end(),
                     [](const QPointer<QWidget>& w) { return w && !w->property(kClosing).toBool(); });
}

void TOperationGuard::RegisterProgressWindow(QWidget* window) {
  // Drops windows Qt has already deleted, so the list does not grow with every operation.
  std::erase_if(Windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
  Windows.emplace_back(window);
  window->installEventFilter(this);
}

bool TOperationGuard::eventFilter(QObject* watched, QEvent* event) {
  // The property check lets only a window's first close event count or emit.
  if (event->type() == QEvent::Close && !watched->property(kClosing).toBool()) {
    watched->setProperty(kClosing, true);
    if (!OperationInProgress()) emit operationsEnded();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarnfox
