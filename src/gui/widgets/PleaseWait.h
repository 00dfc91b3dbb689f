// The progress window shown while a long operation (a scan, a comparison, a duplicate search)
// runs: a status text, a spinner, Pause and Cancel. It never runs a modal loop of its own; the
// operation's progress loop calls StepIt and SetStatus and processes events.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include "core/model/ScanControl.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tarnfox {

class TFormPleaseWait : public QDialog {
  Q_OBJECT

 public:
  // A 448 x 116 window owned by `mainWindow` (a child window of it, deleted when closed) and
  // centred on it; not shown yet (call ShowCentered). Clears `control`'s cancel and pause
  // flags. Pause and Cancel only set those flags (atomics the worker polls); `control` must
  // outlive the window.
  TFormPleaseWait(QWidget* mainWindow, TScanControl& control);

  // Centres the window on the main window again, shows it without blocking and raises it.
  void ShowCentered();

  // Advances the spinner one step; while paused it shows "--" and stays where it is.
  void StepIt();
  // Shows or hides the controls that only make sense while a folder is scanned
  // (cbAutoUpdate, bUpdateNow).
  void SetTreemapControls(bool visible);
  // Plain text: "&" and markup show literally.
  void SetStatus(const QString& text);
  // The second status line; made visible by the first call.
  void SetStatus2(const QString& text);

  void bPauseClick();
  void bCancelClick();

  int stepId = 0;  // spinner position, 0 to 3
  int mode = 0;    // free for the operation that owns the window

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* bPause;
  QPushButton* bCancel;
  QCheckBox* cbAutoUpdate;
  QPushButton* bUpdateNow;
  QPushButton* bMinimize;
  QPushButton* bRestore;

 signals:
  // The user asked for the treemap to be laid out and drawn now.
  void updateNowRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void bMinimizeClick();
  void bRestoreClick();
  void CenterOnMainWindow();

  QPointer<QWidget> MainWindow;
  TScanControl& Control;
};

}  // namespace tarnfox
