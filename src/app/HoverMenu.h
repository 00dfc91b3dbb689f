// The hover menu at the window's top right: a caption that unfolds into the list of pages while
// the mouse is over it and folds again a third of a second after the mouse has left.
#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QTimer;

namespace tarnfox {

class TPlatform;

class THoverMenu : public QFrame {
  Q_OBJECT

 public:
  // `showPage` is called with the object name of the page an entry stands for ("miTreeMap").
  THoverMenu(TPlatform& platform, std::function<void(const QString&)> showPage, QWidget* parent);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void UpdateHeight();

  TPlatform& Platform;
  QLabel* Header;
  QTimer* TimerHandleMenu;
  bool flagMenuShow = false;
  double flagMenuHideDt = 0;
};

}  // namespace tarnfox
