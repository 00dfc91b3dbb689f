// A stand-in for the main window: hosts one page, records what the page tells its window, and
// owns the core objects the page works on.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

#include "core/model/Core.h"
#include "core/support/UserInterface.h"
#include "gui/OperationGuard.h"
#include "gui/ViewHost.h"
#include "gui/widgets/PleaseWait.h"

namespace tarnfox::testing {

// Implements IViewHost for page tests. Status text goes to the progress window when one is given
// and is otherwise recorded, and the other calls are appended to public lists. The host owns the
// core objects, built around a recording user interface, and an operation guard tied to this
// widget.
class TTestViewHost : public QWidget, public IViewHost {
 public:
  // UI is declared before CoreObjects, so it is fully constructed by the time CoreObjects receives
  // it.
  TTestViewHost(TPlatform& platform, const std::string& settingsFolder,
                const std::string& tempFolder)
      : CoreObjects(platform, UI, settingsFolder, tempFolder), Guard(this) {
    resize(900, 600);
  }

  TTarnfoxCore& Core() override { return CoreObjects; }
  QWidget* HostWindow() override { return this; }
  // With a null progress window the text is kept in Statuses, and SetStatus2 below keeps it in
  // Statuses2. Otherwise the window receives the text and nothing is recorded.
  void SetStatus(TFormPleaseWait* progress, const QString& text) override {
    if (progress)
      progress->SetStatus(text);
    else
      Statuses << text;
  }
  void SetStatus2(TFormPleaseWait* progress, const QString& text) override {
    if (progress)
      progress->SetStatus2(text);
    else
      Statuses2 << text;
  }
  void SetStatusError(const QString& text) override { StatusErrors << text; }
  void AddErrorLine(const QString& line) override { ErrorLines << line; }
  void PopupMsg(const QString& text) override { Popups << text; }
  TOperationGuard& Operations() override { return Guard; }
  void ShowPage(const QString& name) override { Pages << name; }

  TRecordingUserInterface UI;
  QStringList Statuses, Statuses2, StatusErrors, ErrorLines, Popups, Pages;

 private:
  TTarnfoxCore CoreObjects;
  TOperationGuard Guard;
};

}  // namespace tarnfox::testing
