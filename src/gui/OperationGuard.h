// One long operation at a time: an operation is in progress while its progress window is open.
// A closed progress window is deleted later by Qt; the operation counts as ended once the window
// has received its close event.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace tarnfox {

class TOperationGuard : public QObject {
  Q_OBJECT

 public:
  explicit TOperationGuard(QObject* parent = nullptr) : QObject(parent) {}

  bool OperationInProgress() const;
  // Counts `window` as a running operation until it closes.
  void RegisterProgressWindow(QWidget* window);

 signals:
  // The last running operation has ended.
  void operationsEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QPointer<QWidget>> Windows;
};

}  // namespace tarnfox
