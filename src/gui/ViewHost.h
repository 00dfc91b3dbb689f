// What a page of the desktop program needs from the window it lives in. The main window
// implements it; tests implement it with a plain widget (tests/gui/support/TestViewHost.h), so a
// page can be built and driven without the main window. Pages never include src/app.
//
// Every call belongs to the GUI thread.
#pragma once

#include <QString>

class QWidget;

namespace tarnfox {

class TFormPleaseWait;
class TOperationGuard;
class TTarnfoxCore;

class IViewHost {
 public:
  virtual ~IViewHost() = default;

  // The process-wide objects: the tree, the worker flags and status texts, the snapshot state.
  virtual TTarnfoxCore& Core() = 0;
  // The window that owns progress windows and dialogs.
  virtual QWidget* HostWindow() = 0;

  // Status line: a text beginning with ">" reads "processing folder" and the folder. With a
  // progress window the text goes to that window instead.
  virtual void SetStatus(TFormPleaseWait* progress, const QString& text) = 0;
  // The second status line; with a progress window, that window's second line.
  virtual void SetStatus2(TFormPleaseWait* progress, const QString& text) = 0;
  // The status line in red.
  virtual void SetStatusError(const QString& text) = 0;
  // One line on top of the "Messages" log, shown without taking the keyboard focus.
  virtual void AddErrorLine(const QString& line) = 0;
  // A transient notice such as "Another operation is in progress".
  virtual void PopupMsg(const QString& text) = 0;
  // Lets one long operation run at a time.
  virtual TOperationGuard& Operations() = 0;
  // Shows the page that a menu item or button of this name stands for ("miTreeMap",
  // "miCompareSnapshots", …).
  virtual void ShowPage(const QString& name) = 0;
};

}  // namespace tarnfox
