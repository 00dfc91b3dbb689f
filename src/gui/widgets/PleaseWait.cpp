#include "gui/widgets/PleaseWait.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace tarnfox {
namespace {

// A flat button that looks like a hyperlink; a button rather than a QLabel link so that it
// takes clicks and keyboard activation like the other buttons.
QPushButton* MakeLink(const QString& text, const QString& name, QWidget* parent) {
  auto* link = new QPushButton(text, parent);
  link->setObjectName(name);
  link->setFlat(true);
  link->setAutoDefault(false);
  link->setCursor(Qt::PointingHandCursor);
  link->setStyleSheet(
      "QPushButton { border: none; padding: 0; color: palette(link); text-decoration: underline; "
      "text-align: left; }");
  return link;
}

QPushButton* MakeButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // Enter must not pause or cancel a scan by accident.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TFormPleaseWait::TFormPleaseWait(QWidget* mainWindow, TScanControl& control)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      MainWindow(mainWindow),
      Control(control) {
  setObjectName("FormPleaseWait");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Please wait");
  setFixedSize(448, 116);

  // Fixed positions: the window has a fixed size and the controls never move.
  Label1 = new QLabel("Working", this);
  Label1->setObjectName("Label1");
  Label1->setTextFormat(Qt::PlainText);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setGeometry(12, 8, 392, 40);

  Label2 = new QLabel("/", this);
  Label2->setObjectName("Label2");
  Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
  Label2->setGeometry(408, 8, 28, 18);

  Label3 = new QLabel(this);
  Label3->setObjectName("Label3");
  Label3->setTextFormat(Qt::PlainText);
  Label3->setGeometry(12, 50, 424, 18);
  Label3->hide();

  cbAutoUpdate = new QCheckBox("Auto-update (experimental)", this);
  cbAutoUpdate->setObjectName("cbAutoUpdate");
  cbAutoUpdate->setChecked(true);
  cbAutoUpdate->setGeometry(12, 82, 180, 22);

  bUpdateNow = MakeLink("update now", "bUpdateNow", this);
  bUpdateNow->setGeometry(196, 84, 72, 18);

  bMinimize = MakeLink("minimize", "bMinimize", this);
  bMinimize->setGeometry(12, 70, 60, 14);
  bRestore = MakeLink("restore", "bRestore", this);
  bRestore->setGeometry(76, 70, 60, 14);

  bPause = MakeButton("Pause", "bPause", this);
  bPause->setGeometry(276, 80, 76, 26);
  bCancel = MakeButton("Cancel", "bCancel", this);
  bCancel->setGeometry(360, 80, 76, 26);

  connect(bPause, &QPushButton::clicked, this, &TFormPleaseWait::bPauseClick);
  connect(bCancel, &QPushButton::clicked, this, &TFormPleaseWait::bCancelClick);
  connect(bUpdateNow, &QPushButton::clicked, this, &TFormPleaseWait::updateNowRequested);
  connect(bMinimize, &QPushButton::clicked, this, &TFormPleaseWait::bMinimizeClick);
  connect(bRestore, &QPushButton::clicked, this, &TFormPleaseWait::bRestoreClick);

  stepId = 0;
  Control.CancelRequested = false;
  Control.PauseRequested = false;
  bMinimize->hide();
  bRestore->hide();
  SetTreemapControls(false);
  CenterOnMainWindow();
}

void TFormPleaseWait::CenterOnMainWindow() {
  if (!MainWindow) return;
  const QPoint center = MainWindow->mapToGlobal(MainWindow->rect().center());
  move(center - QPoint(width() / 2, height() / 2));
}

void TFormPleaseWait::ShowCentered() {
  CenterOnMainWindow();
  show();
  raise();
  activateWindow();
}

void TFormPleaseWait::StepIt() {
  if (Control.PauseRequested) {
    Label2->setText("--");
    return;
  }
  static const char* const kSpinner[4] = {"/", "--", "\\", "|"};
  stepId = (stepId + 1) % 4;
  Label2->setText(kSpinner[stepId]);
}

void TFormPleaseWait::SetTreemapControls(bool visible) {
  cbAutoUpdate->setVisible(visible);
  bUpdateNow->setVisible(visible);
}

void TFormPleaseWait::SetStatus(const QString& text) {
  Label1->setText(text);
  // The caller's progress loop may not return to the event loop before the next step.
  Label1->repaint();
}

void TFormPleaseWait::SetStatus2(const QString& text) {
  Label3->setText(text);
  Label3->show();
}

void TFormPleaseWait::bPauseClick() {
  const bool paused = !Control.PauseRequested;
  Control.PauseRequested = paused;
  bPause->setText(paused ? "Resume" : "Pause");
}

void TFormPleaseWait::bCancelClick() {
  Control.CancelRequested = true;
  bCancel->setEnabled(false);
}

// The links hide the whole program while a long operation runs and bring it back.
void TFormPleaseWait::bMinimizeClick() {
  if (MainWindow) MainWindow->hide();
  bMinimize->hide();
  bRestore->show();
}

void TFormPleaseWait::bRestoreClick() {
  if (MainWindow) MainWindow->show();
  bRestore->hide();
  bMinimize->show();
}

void TFormPleaseWait::closeEvent(QCloseEvent* event) {
  // A window closed while the program was minimised away must not leave it invisible.
  if (MainWindow && MainWindow->isHidden()) MainWindow->show();
  QDialog::closeEvent(event);
}

void TFormPleaseWait::keyPressEvent(QKeyEvent* event) {
  // Escape would reject the dialog and close it under the running operation; only the
  // operation that owns the window closes it.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tarnfox
