// TTavlinProject keeps named properties of a window's controls in the settings file and the
// window's geometry in the geometry file (formats in SettingsFile.h).
//
// It watches its owner: the owner's first Show event (before the owner's own showEvent runs)
// loads the settings, calls OnProjectLoad and restores the geometry; every Close event stores
// the geometry (the owner's closeEvent runs afterwards). Nothing else writes the settings file:
// the program calls SaveProjectX when the user is done with the settings. With Active false
// nothing is read or written.
//
// Controls are found by objectName anywhere below the owner. Supported properties:
//   Text       QLineEdit, QPlainTextEdit, QTextEdit, QComboBox (current text)
//   Lines      QPlainTextEdit, QTextEdit
//   Items      QComboBox, QListWidget
//   ItemIndex  QComboBox, QListWidget, QButtonGroup, QGroupBox of QRadioButtons
//   Checked    checkable QAbstractButton (set with its signals blocked, so no click handler runs)
//   Value      QSpinBox, QDoubleSpinBox
//   Date       QDateEdit, QDateTimeEdit
//   Left, Top, Width, Height   any QWidget
// Main thread only.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "app/SettingsFile.h"
#include "core/platform/Platform.h"
#include "core/support/DateTime.h"
#include "core/support/UserInterface.h"

class QWidget;

namespace tarnfox {

class TTavlinProject : public QObject {
  Q_OBJECT

 public:
  // `owner` becomes the parent, so the component goes with its window; `platform` and `ui`
  // must outlive it. `executableBaseName` is the program's file name without a folder
  // ("tarnfox"); the files are placed in `settingsFolder`.
  TTavlinProject(QWidget* owner, TPlatform& platform, IUserInterface& ui,
                 std::string settingsFolder, std::string executableBaseName);

  std::string ProjectExtension = ".ini";
  // "control.Property" entries, written and read in this order.
  std::vector<std::string> PropertiesList;
  bool SingleProjectMode = true;  // one settings file: base name + ProjectExtension
  bool SaveFormSize = true;       // whether the geometry file is used at all
  bool Active = true;
  bool Modified = false;
  std::string ProjectFn;    // the settings file
  std::string ProjectName;  // the settings file's name without folder and extension
  // Modification time of the settings file after the last load or save; 0 when there was none.
  TDateTime LastLoadedFileDt = 0;
  std::function<void()> OnProjectLoad;        // after LoadProject at the first showing
  std::function<void()> OnProjectBeforeSave;  // first thing SaveProjectX does
  // Pause between tries when a file is busy; empty sleeps for real. Tests replace it.
  TRetrySleep RetrySleep;

  // Reads the settings file and applies every entry that the file mentions. A missing file
  // changes nothing. Problems with single entries are shown as messages and skipped.
  void LoadProject();
  // OnProjectBeforeSave, then writes every entry's current value, records LastLoadedFileDt and
  // clears Modified. False (after the message "Saving to … FAILED") when the file is empty or
  // could not be written.
  bool SaveProjectX();
  // Merges the legacy positions file, then restores the stored geometry; with none stored the
  // window fills the work area.
  void FormSize_Load();
  // Stores the window's geometry in the geometry file.
  void FormSize_Save();

  std::string GeometryFn() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateFileNames();
  void RecordFileTime();
  void ApplyValue(const std::string& control, const std::string& property,
                  const std::string& value);
  // The section value to store; false when nothing is to be stored.
  bool TakeValue(const std::string& control, const std::string& property, std::string* value);
  QObject* FindControl(const std::string& name);
  TScreenRect WorkArea() const;
  // The work area of the screen a stored window rectangle belongs to.
  TScreenRect WorkAreaAt(const TScreenRect& r) const;

  QWidget* Owner;
  TPlatform& Platform;
  IUserInterface& Ui;
  std::string SettingsFolder;
  std::string BaseName;
  bool Shown = false;
};

}  // namespace tarnfox
