/*
 * Stores the values of named child controls of an owner widget in a project settings file, and the
 * owner's window geometry in a separate file. Each entry of PropertiesList names a control and a
 * property. LoadProject reads the file and passes each entry it mentions to ApplyValue.
 * SaveProjectX reads each entry back with TakeValue and writes the file. An event filter on the
 * owner loads the project, calls OnProjectLoad and restores the geometry on the first Show when
 * Active is set. On Close it stores only the geometry; problems are reported through
 * Ui.ShowMessage.
 */
#include "app/ProjectSettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>
#include <cmath>

namespace tarnfox {
namespace {

// Stored dates are whole day numbers counted from this date: day 0 is kDayZero itself, and day 5
// is five days later.
const QDate kDayZero(1899, 12, 30);

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

std::string FromQ(const QString& text) { return text.toStdString(); }

// Splits a stored value with SplitSettingsLines, for multi-line text and item lists.
QStringList ToLines(const std::string& value) {
  QStringList lines;
  for (const std::string& line : SplitSettingsLines(value)) lines << ToQ(line);
  return lines;
}

// One line per item in list order, joined with '\n'; an empty list gives an empty string.
std::string ListItems(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return FromQ(lines.join('\n'));
}

std::string ComboItems(const QComboBox* combo) {
  QStringList lines;
  for (int i = 0; i < combo->count(); ++i) lines << combo->itemText(i);
  return FromQ(lines.join('\n'));
}

// The choices of a radio group: a QButtonGroup, or the radio buttons placed in a QGroupBox.
QList<QAbstractButton*> RadioChoices(QObject* object) {
  // A stored ItemIndex is a position in this list, so the order of a group's buttons decides what
  // a saved index means.
  if (auto* group = qobject_cast<QButtonGroup*>(object)) return group->buttons();
  QList<QAbstractButton*> choices;
  if (auto* box = qobject_cast<QGroupBox*>(object)) {
    for (QRadioButton* radio : box->findChildren<QRadioButton*>()) choices << radio;
  }
  return choices;
}

bool IsRadioGroup(QObject* object) {
  return qobject_cast<QButtonGroup*>(object) || qobject_cast<QGroupBox*>(object);
}

// An index in range checks that one button. Any other index, such as -1, leaves every button of
// the group unchecked.
void SetRadioIndex(QObject* object, int index) {
  const QList<QAbstractButton*> choices = RadioChoices(object);
  if (index >= 0 && index < choices.size()) {
    choices[index]->setChecked(true);
    return;
  }
  // Index -1 means no choice; exclusive buttons refuse to be unchecked while exclusive.
  auto* group = qobject_cast<QButtonGroup*>(object);
  const bool exclusive = group && group->exclusive();
  if (exclusive) group->setExclusive(false);
  for (QAbstractButton* choice : choices) {
    // Each button's own auto-exclusive flag is kept and put back, so the radios behave as before
    // once they have been cleared.
    const bool autoExclusive = choice->autoExclusive();
    choice->setAutoExclusive(false);
    choice->setChecked(false);
    choice->setAutoExclusive(autoExclusive);
  }
  // Exclusivity comes back only after every button is unchecked, which leaves the group with no
  // choice.
  if (exclusive) group->setExclusive(true);
}

// Names must match exactly and are case-sensitive. Any other property is reported by ApplyValue
// and TakeValue.
bool IsKnownProperty(const std::string& property) {
  static const char* const kKnown[] = {"Text",  "ItemIndex", "Checked", "Items", "Lines", "Date",
                                       "Value", "Width",     "Height",  "Left",  "Top"};
  for (const char* known : kKnown) {
    if (property == known) return true;
  }
  return false;
}

}  // namespace

// The QObject parent is the owner, so this object is deleted with it. The filter must be installed
// before the owner is first shown, or the automatic load never happens.
TTavlinProject::TTavlinProject(QWidget* owner, TPlatform& platform, IUserInterface& ui,
                               std::string settingsFolder, std::string executableBaseName)
    : QObject(owner),
      Owner(owner),
      Platform(platform),
      Ui(ui),
      SettingsFolder(std::move(settingsFolder)),
      BaseName(std::move(executableBaseName)) {
  UpdateFileNames();
  Owner->installEventFilter(this);
}

std::string TTavlinProject::GeometryFn() const {
  return GeometryFileName(SettingsFolder, BaseName);
}

// Outside SingleProjectMode, ProjectFn and ProjectName keep their values. Load and save both call
// this before they touch the file.
void TTavlinProject::UpdateFileNames() {
  if (!SingleProjectMode) return;
  ProjectFn = SettingsFileName(SettingsFolder, BaseName, ProjectExtension);
  ProjectName = BaseName;
}

void TTavlinProject::RecordFileTime() {
  uint32_t attributes = 0;
  int64_t size = 0;
  TFileTime creation, lastWrite;
  // If the project file cannot be queried, for example because it does not exist, the recorded
  // time is 0.
  LastLoadedFileDt = Platform.GetItemInfo(ProjectFn, &attributes, &size, &creation, &lastWrite).ok()
                         ? FileTimeToDateTime(lastWrite)
                         : 0;
}

QObject* TTavlinProject::FindControl(const std::string& name) {
  // Searches all descendants by object name. Control names should be unique under the owner, or
  // the match is unclear.
  return Owner->findChild<QObject*>(ToQ(name));
}

TScreenRect TTavlinProject::WorkArea() const {
  QScreen* screen = Owner->screen();
  // Falls back to the primary screen, and to an empty rectangle when there is no screen at all.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect area = screen->availableGeometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

TScreenRect TTavlinProject::WorkAreaAt(const TScreenRect& r) const {
  // The screen under the rectangle's centre, else the primary one.
  QScreen* screen = QGuiApplication::screenAt(QPoint(r.Left + r.Width / 2, r.Top + r.Height / 2));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect area = screen->availableGeometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

void TTavlinProject::LoadProject() {
  UpdateFileNames();
  std::string text;
  // On a read failure nothing is applied, and Modified and LastLoadedFileDt stay as they were.
  if (TStatus s = ReadSettingsFile(Platform, ProjectFn, &text, RetrySleep); !s.ok()) {
    Ui.ShowMessage(s.Message());
    return;
  }
  const TSettingsSections sections(std::move(text));
  for (const std::string& entry : PropertiesList) {
    std::string control, property;
    if (!SplitSettingsEntry(entry, &control, &property)) continue;
    // Entries the file does not mention keep the control's current value. Entries that fail to
    // split are skipped without a message.
    if (!sections.Mentions(entry)) continue;
    ApplyValue(control, property, sections.Value(entry));
  }
  RecordFileTime();
  Modified = false;
}

void TTavlinProject::ApplyValue(const std::string& control, const std::string& property,
                                const std::string& value) {
  QObject* object = FindControl(control);
  if (!object) {
    Ui.ShowMessage("Component " + control + " not found");
    return;
  }
  if (!IsKnownProperty(property)) {
    Ui.ShowMessage("Unknown property: " + property);
    return;
  }
  // Only free-text properties are unescaped, matching the flag SaveProjectX passes when it writes
  // them.
  const std::string text = IsFreeTextProperty(property) ? UnescapeSettingsText(value) : value;
  auto* widget = qobject_cast<QWidget*>(object);
  bool applied = true;

  if (property == "Text") {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
      edit->setText(ToQ(text));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
      memo->setPlainText(ToLines(text).join('\n'));
    } else if (auto* rich = qobject_cast<QTextEdit*>(object)) {
      rich->setPlainText(ToLines(text).join('\n'));
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
      combo->setCurrentText(ToQ(text));
    } else {
      applied = false;
    }
  } else if (property == "Lines") {
    // Lines on anything else is reported when saving; loading leaves the control alone.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
      memo->setPlainText(ToLines(text).join('\n'));
    } else if (auto* rich = qobject_cast<QTextEdit*>(object)) {
      rich->setPlainText(ToLines(text).join('\n'));
    }
  } else if (property == "Items") {
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
      // Replacing the items resets the selection. Because entries are applied in PropertiesList
      // order, an ItemIndex entry must come after the Items entry of the same control.
      combo->clear();
      combo->addItems(ToLines(text));
    } else if (auto* list = qobject_cast<QListWidget*>(object)) {
      list->clear();
      list->addItems(ToLines(text));
    } else {
      applied = false;
    }
  } else if (property == "ItemIndex") {
    // A missing or unreadable index becomes -1, which clears the selection.
    const int index = ParseSettingsInteger(text, -1);
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
      combo->setCurrentIndex(index);
    } else if (auto* list = qobject_cast<QListWidget*>(object)) {
      list->setCurrentRow(index);
    } else if (IsRadioGroup(object)) {
      SetRadioIndex(object, index);
    } else {
      applied = false;
    }
  } else if (property == "Checked") {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->isCheckable()) {
      // Signals are blocked, so loading does not run the button's click or toggle handlers. Only
      // "1" checks the button; any other text unchecks it.
      const QSignalBlocker noClickHandler(button);
      button->setChecked(text == "1");
    } else {
      applied = false;
    }
  } else if (property == "Value") {
    const double number = ParseSettingsNumber(text, 0);
    if (auto* spin = qobject_cast<QSpinBox*>(object)) {
      // Rounded to the nearest whole number: 2.5 becomes 3. setValue also clamps to the spin box's
      // range.
      spin->setValue(static_cast<int>(std::lround(number)));
    } else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(object)) {
      doubleSpin->setValue(number);
    } else {
      applied = false;
    }
  } else if (property == "Date") {
    if (auto* dateEdit = qobject_cast<QDateTimeEdit*>(object)) {
      // An unreadable date falls back to today. Fractions are dropped: 45000.75 becomes day 45000,
      // which is kDayZero plus 45000 days.
      const TDateTime today = std::floor(NowDateTime(Platform));
      const TDateTime date = ParseSettingsDate(text, today);
      dateEdit->setDate(kDayZero.addDays(static_cast<qint64>(std::floor(date))));
    } else {
      applied = false;
    }
  } else if (widget) {  // Left, Top, Width, Height
    // Unreadable numbers become 0. Each property changes one coordinate and keeps the others.
    const int number = ParseSettingsInteger(text, 0);
    if (property == "Left") widget->move(number, widget->y());
    if (property == "Top") widget->move(widget->x(), number);
    if (property == "Width") widget->resize(number, widget->height());
    if (property == "Height") widget->resize(widget->width(), number);
  } else {
    applied = false;
  }
  // Lines on a control without text is not counted here, so it produces no message.
  if (!applied) Ui.ShowMessage("Unknown class for object " + control);
}

// Returns false to drop the entry from the saved file. An unknown property returns true with an
// empty value, so that entry is saved empty.
bool TTavlinProject::TakeValue(const std::string& control, const std::string& property,
                               std::string* value) {
  value->clear();
  QObject* object = FindControl(control);
  if (!object) {
    Ui.ShowMessage("Component " + control + " not found");
    return false;
  }
  if (!IsKnownProperty(property)) {
    Ui.ShowMessage("Unknown property: " + property);
    return true;
  }
  auto* widget = qobject_cast<QWidget*>(object);

  if (property == "Text" || property == "Lines") {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
      *value = FromQ(memo->toPlainText());
      return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(object)) {
      *value = FromQ(rich->toPlainText());
      return true;
    }
    if (property == "Text") {
      if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        *value = FromQ(edit->text());
        return true;
      }
      if (auto* combo = qobject_cast<QComboBox*>(object)) {
        *value = FromQ(combo->currentText());
        return true;
      }
    }
  } else if (property == "Items") {
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
      *value = ComboItems(combo);
      return true;
    }
    if (auto* list = qobject_cast<QListWidget*>(object)) {
      *value = ListItems(list);
      return true;
    }
  } else if (property == "ItemIndex") {
    // -2 marks that no control class matched, because -1 is a valid value meaning "nothing
    // chosen".
    int index = -2;
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
      index = combo->currentIndex();
    } else if (auto* list = qobject_cast<QListWidget*>(object)) {
      index = list->currentRow();
    } else if (IsRadioGroup(object)) {
      const QList<QAbstractButton*> choices = RadioChoices(object);
      index = -1;
      for (int i = 0; i < choices.size(); ++i) {
        // If several buttons are checked, the last one wins. With none checked, the value stays
        // -1.
        if (choices[i]->isChecked()) index = i;
      }
    }
    if (index != -2) {
      *value = std::to_string(index);
      return true;
    }
  } else if (property == "Checked") {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->isCheckable()) {
      *value = std::string(1, button->isChecked() ? '1' : '0');
      return true;
    }
  } else if (property == "Value") {
    if (auto* spin = qobject_cast<QSpinBox*>(object)) {
      *value = FormatSettingsNumber(spin->value());
      return true;
    }
    if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(object)) {
      *value = FormatSettingsNumber(doubleSpin->value());
      return true;
    }
  } else if (property == "Date") {
    if (auto* dateEdit = qobject_cast<QDateTimeEdit*>(object)) {
      *value = FormatSettingsDate(static_cast<TDateTime>(kDayZero.daysTo(dateEdit->date())));
      return true;
    }
  } else if (widget) {  // Left, Top, Width, Height
    // Only Left, Top, Width and Height reach this point, so anything other than the first three
    // reads the height.
    const int number = property == "Left"    ? widget->x()
                       : property == "Top"   ? widget->y()
                       : property == "Width" ? widget->width()
                                             : widget->height();
    *value = std::to_string(number);
    return true;
  }
  Ui.ShowMessage("Unknown class for object " + control);
  return false;
}

bool TTavlinProject::SaveProjectX() {
  // Called first so the owner can bring its controls up to date before they are read.
  if (OnProjectBeforeSave) OnProjectBeforeSave();
  UpdateFileNames();
  std::vector<TSettingsItem> items;
  for (const std::string& entry : PropertiesList) {
    std::string control, property, value;
    if (!SplitSettingsEntry(entry, &control, &property)) continue;
    if (!TakeValue(control, property, &value)) continue;
    items.push_back({entry, std::move(value), IsFreeTextProperty(property)});
  }
  const bool saved =
      SaveSettingsFile(Platform, Ui, ProjectFn, BuildSettingsText(items), RetrySleep);
  RecordFileTime();
  Modified = false;
  return saved;
}

void TTavlinProject::FormSize_Load() {
  if (!SaveFormSize) return;
  const std::string geometryFn = GeometryFn();
  // The legacy positions file is merged into the geometry file before reading. A failure is
  // reported but does not stop the load.
  if (TStatus s = MergeLegacyPositionsFile(
          Platform, LegacyPositionsFileName(SettingsFolder, BaseName), geometryFn, RetrySleep);
      !s.ok()) {
    Ui.ShowMessage(s.Message());
  }
  std::string text;
  if (TStatus s = ReadSettingsFile(Platform, geometryFn, &text, RetrySleep); !s.ok()) {
    Ui.ShowMessage(s.Message());
  }
  const std::string value = TSettingsSections(std::move(text)).Value(kGeometrySection);

  // With no stored geometry, the window fills the work area. Example: a frame of 1000x780 around a
  // 990x750 client gives 10x30, which is subtracted from the work area.
  if (value.empty()) {
    // The frame, as far as the window system has told us about it, fits in the work area too.
    const QSize frame = Owner->frameGeometry().size() - Owner->size();
    const TScreenRect area = WorkArea();
    Owner->move(area.Left, area.Top);
    Owner->resize(area.Width - frame.width(), area.Height - frame.height());
    return;
  }
  const TFormGeometry geometry = ParseFormGeometry(value);
  if (!geometry.Maximized) {
    TScreenRect wanted = geometry.Bounds;
    // A missing size keeps the current one. The rectangle is fitted into the work area of the
    // screen under its centre.
    if (wanted.Width <= 0) wanted.Width = Owner->width();
    if (wanted.Height <= 0) wanted.Height = Owner->height();
    const TScreenRect r = FitIntoArea(wanted, WorkAreaAt(wanted));
    Owner->move(r.Left, r.Top);
    Owner->resize(r.Width, r.Height);
    return;
  }
  // The stored rectangle of a maximised window is the size it returns to when restored.
  const TScreenRect& stored = geometry.Bounds;
  // The restore rectangle is used only when plausible: left and top not below -100, and a positive
  // size.
  if (stored.Left >= -100 && stored.Top >= -100 && stored.Width > 0 && stored.Height > 0) {
    const TScreenRect r = FitIntoArea(stored, WorkAreaAt(stored));
    Owner->setGeometry(r.Left, r.Top, r.Width, r.Height);
  }
  // Minimised and full-screen bits are cleared, so the window opens maximised.
  Owner->setWindowState((Owner->windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) |
                        Qt::WindowMaximized);
}

void TTavlinProject::FormSize_Save() {
  if (!SaveFormSize) return;
  TFormGeometry geometry;
  geometry.Maximized = Owner->isMaximized();
  geometry.Bounds = {Owner->x(), Owner->y(), Owner->width(), Owner->height()};
  const std::string value = FormatFormGeometry(geometry, WorkArea());
  // Nothing is written when the formatter yields an empty value.
  if (value.empty()) return;
  SaveSettingsFile(Platform, Ui, GeometryFn(), BuildGeometryFileText(value), RetrySleep);
}

bool TTavlinProject::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Owner) {
    // Shown limits the load to the first Show. If Active is false then, that first Show is still
    // used up and no load follows.
    if (event->type() == QEvent::Show && !Shown) {
      Shown = true;
      if (Active) {
        LoadProject();
        if (OnProjectLoad) OnProjectLoad();
        FormSize_Load();
      }
    } else if (event->type() == QEvent::Close && Active) {
      FormSize_Save();
    }
  }
  // The event is not consumed, so the owner still handles Show and Close itself.
  return QObject::eventFilter(watched, event);
}

}  // namespace tarnfox
