// The settings page "Shell options": whether Tarnfox is in the file managers' menus for
// folders, and links to add or remove it (ShellIntegration.h). While the settings are shown,
// the status is read again every 200 ms after a click, so that it follows what a file manager
// or another Tarnfox does to the entries.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace tarnfox {

class IUserInterface;
class TPlatform;

class TShellOptionsPage : public QWidget {
  Q_OBJECT

 public:
  TShellOptionsPage(TPlatform& platform, IUserInterface& ui, QWidget* parent);

  void bShellExtension_QueryClick();
  // `add` tells the "Register" link from the "Unregister" one.
  void bShellExtensionSetClick(bool add);

  QLabel* lbRegistered;
  QLabel* lbUnregistered;
  QLabel* lbRegister;
  QLabel* lbUnregister;
  QPushButton* bShellExtension_Query;
  QTimer* TimerQueryShellStatus;

 private:
  void TimerQueryShellStatusTimer();

  TPlatform& Platform;
  IUserInterface& Ui;
};

}  // namespace tarnfox
