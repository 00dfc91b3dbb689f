/*
 * Drives a window that holds one control of each supported kind through its TTavlinProject helper,
 * and checks both the settings file and the session geometry file it produces. Every window in a
 * test shares the fixture's temporary folder and recording user interface, so a second window
 * reads what the first one wrote. Showing a window loads settings and geometry. Closing it stores
 * geometry, and SaveProjectX writes the control values. After each step, TakeMessages drains the
 * reported problems so that later checks see only new ones.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "app/ProjectSettings.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;

// Byte order mark that every expected file body starts with. The hand-written files carry it too,
// except the legacy positions file.
const std::string kBom = "\xEF\xBB\xBF";

// Each entry is a control's object name and a property, joined by a dot. The saved sections follow
// this order, as the expected bytes in SavedBytesAndLoadedValues show.
const std::vector<std::string> kEntries = {
    "edTreemapDirectory.Text",
    "memo.Lines",
    "combo.Items",
    "combo.ItemIndex",
    "lbHistory.Items",
    "cbCloseOnSelect.Checked",
    "edDuplicatesMinSize.Value",
    "edDate.Date",
    "panelSearchResults.Left",
    "panelSearchResults.Top",
    "panelSearchResults.Width",
    "panelSearchResults.Height",
    "rgFolderColors.ItemIndex",
};

// Creates the control as a child of the parent and gives it the object name the entries refer to.
// The Qt parent owns it, so the test never deletes it.
template <class T, class Parent>
T* Named(Parent* parent, const char* name) {
  auto* object = new T(parent);
  object->setObjectName(name);
  return object;
}

// A window with one control of every supported kind, at its design values.
class TSettingsWindow : public QWidget {
 public:
  TSettingsWindow(TPlatform& platform, IUserInterface& ui, const std::string& folder) {
    Edit = Named<QLineEdit>(this, "edTreemapDirectory");
    Memo = Named<QPlainTextEdit>(this, "memo");
    Combo = Named<QComboBox>(this, "combo");
    History = Named<QListWidget>(this, "lbHistory");
    Check = Named<QCheckBox>(this, "cbCloseOnSelect");
    MinSize = Named<QSpinBox>(this, "edDuplicatesMinSize");
    // Widened because the QSpinBox default maximum of 99 would clip the 1024 that the round trip
    // stores.
    MinSize->setRange(0, 1 << 30);
    Date = Named<QDateEdit>(this, "edDate");
    Panel = Named<QWidget>(this, "panelSearchResults");
    Colors = Named<QButtonGroup>(this, "rgFolderColors");
    // Three unchecked radio buttons, so rgFolderColors.ItemIndex ranges over 0 to 2. The group has
    // no checked button until a test checks one.
    for (int i = 0; i < 3; ++i) Colors->addButton(new QRadioButton(this));
    // Counts toggled signals, so a test can tell whether applying a loaded check state fired the
    // control's handlers.
    QObject::connect(Check, &QCheckBox::toggled, [this] { ++CheckSignals; });

    // The project takes the window as parent and the fixture folder, and builds from its last
    // argument the file names that SettingsFn and GeometryFn expect.
    Project = new TTavlinProject(this, platform, ui, folder, "tarnfox");
    Project->PropertiesList = kEntries;
    // Pauses between retries on a busy file go through this hook. An empty one keeps tests from
    // sleeping.
    Project->RetrySleep = [](int) {};
    // Counts loads, so tests can check that a window loads on its first showing only and that an
    // inactive project never loads.
    Project->OnProjectLoad = [this] { ++Loads; };
  }

  QLineEdit* Edit;
  QPlainTextEdit* Memo;
  QComboBox* Combo;
  QListWidget* History;
  QCheckBox* Check;
  QSpinBox* MinSize;
  QDateEdit* Date;
  QWidget* Panel;
  QButtonGroup* Colors;
  TTavlinProject* Project;
  int CheckSignals = 0;
  int Loads = 0;
  // Edit text captured as the show event arrives, used to prove that settings are applied before
  // the window becomes visible.
  QString EditTextInShowEvent;

 protected:
  void showEvent(QShowEvent* event) override {
    EditTextInShowEvent = Edit->text();
    QWidget::showEvent(event);
  }
};

class ProjectSettingsTest : public ::testing::Test {
 protected:
  // All windows of one test share the folder and the recording interface, so files and messages
  // carry over from one window to the next.
  std::unique_ptr<TSettingsWindow> NewWindow() {
    return std::make_unique<TSettingsWindow>(TPlatform::Default(), Ui, Dir.Path());
  }
  // Settings hold control values. The session file, named by GeometryFn, holds window geometry.
  std::string SettingsFn() const { return Dir / "tarnfox.ini"; }
  std::string GeometryFn() const { return Dir / "tarnfox.Session.ini"; }
  // Available geometry of the window's screen. A window with no stored geometry fills this area,
  // and stored rectangles are fitted into it.
  static QRect WorkArea(QWidget* w) { return w->screen()->availableGeometry(); }

  TTempDir Dir;
  TRecordingUserInterface Ui;
};

TEST_F(ProjectSettingsTest, SavedBytesAndLoadedValues) {
  auto first = NewWindow();
  first->show();
  EXPECT_EQ(first->Loads, 1);
  // Includes an empty line and a line shaped like a section header. The saved bytes keep both, but
  // loading drops the empty line.
  first->Memo->setPlainText("first\n\nsecond\n[not a section]");
  first->Combo->addItems({"a", "b", "c"});
  first->Combo->setCurrentIndex(2);
  first->History->addItems({"/x", "/y"});
  first->Check->setChecked(true);
  first->MinSize->setValue(1024);
  first->Date->setDate(QDate(2024, 2, 29));
  first->Panel->setGeometry(5, 6, 70, 80);
  first->Colors->buttons()[1]->setChecked(true);
  first->Project->Modified = true;
  // The before-save hook runs inside SaveProjectX before the controls are read, so the text it
  // sets is what lands in the file. The brackets show that header-like text inside a value
  // survives.
  first->Project->OnProjectBeforeSave = [&] { first->Edit->setText("/home/ann/[2024] Fotos"); };

  // A successful save clears Modified and records both the file time and the name of the file it
  // used.
  ASSERT_TRUE(first->Project->SaveProjectX());
  EXPECT_FALSE(first->Project->Modified);
  EXPECT_GT(first->Project->LastLoadedFileDt, 0);
  EXPECT_EQ(first->Project->ProjectFn, SettingsFn());
  // Text and list values become one >-marked line each, while plain values do not. The spin box
  // value gets five decimals, and the date gets a time with milliseconds.
  EXPECT_EQ(ReadFileBytes(SettingsFn()),
            kBom +
                "[edTreemapDirectory.Text]\r\n>/home/ann/[2024] Fotos\r\n"
                "[memo.Lines]\r\n>first\r\n>\r\n>second\r\n>[not a section]\r\n"
                "[combo.Items]\r\n>a\r\n>b\r\n>c\r\n"
                "[combo.ItemIndex]\r\n2\r\n"
                "[lbHistory.Items]\r\n>/x\r\n>/y\r\n"
                "[cbCloseOnSelect.Checked]\r\n1\r\n"
                "[edDuplicatesMinSize.Value]\r\n1024.00000\r\n"
                "[edDate.Date]\r\n2024-02-29 00:00:00.000\r\n"
                "[panelSearchResults.Left]\r\n5\r\n"
                "[panelSearchResults.Top]\r\n6\r\n"
                "[panelSearchResults.Width]\r\n70\r\n"
                "[panelSearchResults.Height]\r\n80\r\n"
                "[rgFolderColors.ItemIndex]\r\n1\r\n");
  EXPECT_TRUE(Ui.TakeMessages().empty());

  auto second = NewWindow();
  second->show();
  EXPECT_EQ(second->EditTextInShowEvent, "/home/ann/[2024] Fotos");  // loaded before showEvent
  EXPECT_EQ(second->Memo->toPlainText(), "first\nsecond\n[not a section]");
  EXPECT_EQ(second->Combo->count(), 3);
  EXPECT_EQ(second->Combo->currentText(), "c");
  EXPECT_EQ(second->History->count(), 2);
  EXPECT_EQ(second->History->item(1)->text(), "/y");
  EXPECT_TRUE(second->Check->isChecked());
  EXPECT_EQ(second->CheckSignals, 0);  // no click handler ran
  EXPECT_EQ(second->MinSize->value(), 1024);
  EXPECT_EQ(second->Date->date(), QDate(2024, 2, 29));
  EXPECT_EQ(second->Panel->geometry(), QRect(5, 6, 70, 80));
  EXPECT_EQ(second->Colors->checkedButton(), second->Colors->buttons()[1]);
  EXPECT_TRUE(Ui.TakeMessages().empty());

  // Only the first showing loads.
  second->hide();
  second->Edit->setText("typed");
  second->show();
  EXPECT_EQ(second->Loads, 1);
  EXPECT_EQ(second->Edit->text(), "typed");
}

TEST_F(ProjectSettingsTest, ProblemsAreReported) {
  auto window = NewWindow();
  window->Edit->setText("x");
  // Covers an unknown control, an unknown property, and properties the control's class lacks. The
  // blank, triple-part and dotless entries cannot be split and produce no message at all.
  window->Project->PropertiesList = {"missing.Text",
                                     "edTreemapDirectory.Colour",
                                     "cbCloseOnSelect.Items",
                                     "memo.Checked",
                                     "",
                                     "a.b.c",
                                     "nodot",
                                     "edTreemapDirectory.Text"};
  ASSERT_TRUE(window->Project->SaveProjectX());
  EXPECT_EQ(Ui.TakeMessages(),
            (std::vector<std::string>{"Component missing not found", "Unknown property: Colour",
                                      "Unknown class for object cbCloseOnSelect",
                                      "Unknown class for object memo"}));
  // The unknown property still gets its section, with an empty value. The unknown control, the
  // class mismatches and the malformed entries get none.
  EXPECT_EQ(ReadFileBytes(SettingsFn()),
            kBom + "[edTreemapDirectory.Colour]\r\n\r\n[edTreemapDirectory.Text]\r\n>x\r\n");

  // Loading reports the same problems, but only for entries the file mentions.
  WriteFileBytes(SettingsFn(), kBom +
                                   "[missing.Text]\r\n>a\r\n[edTreemapDirectory.Colour]\r\nred\r\n"
                                   "[cbCloseOnSelect.Items]\r\n>b\r\n"
                                   "[edTreemapDirectory.Text]\r\n>loaded\r\n");
  // gone.Text is listed but absent from the file, so loading says nothing about it.
  window->Project->PropertiesList = {"missing.Text", "gone.Text", "edTreemapDirectory.Colour",
                                     "cbCloseOnSelect.Items", "edTreemapDirectory.Text"};
  window->Project->LoadProject();
  EXPECT_EQ(Ui.TakeMessages(),
            (std::vector<std::string>{"Component missing not found", "Unknown property: Colour",
                                      "Unknown class for object cbCloseOnSelect"}));
  EXPECT_EQ(window->Edit->text(), "loaded");

  // A settings folder that does not exist cannot take the file.
  TSettingsWindow homeless(TPlatform::Default(), Ui, Dir / "missing");
  EXPECT_FALSE(homeless.Project->SaveProjectX());
  const std::string homelessFile = Dir / "missing/tarnfox.ini";
  EXPECT_EQ(Ui.TakeMessages(),
            std::vector<std::string>{"Saving to " + homelessFile + " FAILED: create " +
                                     homelessFile + ": No such file or directory"});
}

TEST_F(ProjectSettingsTest, NormalGeometryRoundTrip) {
  auto first = NewWindow();
  first->show();
  // Without a stored session file, the window's frame fills the work area.
  EXPECT_EQ(first->frameGeometry(), WorkArea(first.get()));  // nothing stored yet
  first->move(30, 40);
  first->resize(320, 240);
  // Closing writes left, top, width, height and the window state as one line under the geometry
  // section.
  first->close();
  EXPECT_EQ(ReadFileBytes(GeometryFn()),
            kBom + "[Form Position and Size]\r\n30,40,320,240,Normal\r\n");

  auto second = NewWindow();
  second->show();
  EXPECT_FALSE(second->isMaximized());
  EXPECT_EQ(second->pos(), QPoint(30, 40));
  EXPECT_EQ(second->size(), QSize(320, 240));
}

TEST_F(ProjectSettingsTest, AStoredGeometryLargerThanTheScreenIsFittedIntoIt) {
  WriteFileBytes(GeometryFn(),
                 kBom + "[Form Position and Size]\r\n50,50,2000000000,2000000000,Normal\r\n");
  auto window = NewWindow();
  window->show();
  const QRect area = WorkArea(window.get());
  // The huge stored size is cut down so that the whole window lies inside the work area. On
  // failure the width is printed.
  EXPECT_TRUE(area.contains(QRect(window->pos(), window->size()))) << window->width();
}

TEST_F(ProjectSettingsTest, MaximisedWindowReopensMaximised) {
  auto first = NewWindow();
  first->show();
  first->setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(first->isMaximized());
  const QRect area = WorkArea(first.get());
  first->close();
  // A maximised window stores the work area inset by a sixteenth of the width on each side and an
  // eighth of the height at top and bottom. The division happens before doubling, so an area 1000
  // wide gives a left inset of 62 and a width of 1000-124=876.
  const QRect inset(area.x() + area.width() / 16, area.y() + area.height() / 8,
                    area.width() - area.width() / 16 * 2, area.height() - area.height() / 8 * 2);
  EXPECT_EQ(ReadFileBytes(GeometryFn()), kBom + "[Form Position and Size]\r\n" +
                                             QString("%1,%2,%3,%4,Max\r\n")
                                                 .arg(inset.x())
                                                 .arg(inset.y())
                                                 .arg(inset.width())
                                                 .arg(inset.height())
                                                 .toStdString());

  auto second = NewWindow();
  second->show();
  EXPECT_TRUE(second->isMaximized());
  second->showNormal();
  EXPECT_EQ(second->size(), inset.size());  // restoring gives the stored rectangle
}

// Closing stores geometry but never saves settings, so the edited text is lost and the settings
// bytes stay exactly as written.
TEST_F(ProjectSettingsTest, ClosingWithoutSavingKeepsSettingsButStoresGeometry) {
  const std::string settings = kBom + "[edTreemapDirectory.Text]\r\n>/stored\r\n";
  WriteFileBytes(SettingsFn(), settings);
  WriteFileBytes(GeometryFn(), kBom + "[Form Position and Size]\r\n10,10,200,100,Normal\r\n");

  auto window = NewWindow();
  window->show();
  EXPECT_EQ(window->Edit->text(), "/stored");
  window->Edit->setText("/changed");
  window->move(50, 60);
  window->close();
  EXPECT_EQ(ReadFileBytes(SettingsFn()), settings);
  EXPECT_EQ(ReadFileBytes(GeometryFn()),
            kBom + "[Form Position and Size]\r\n50,60,200,100,Normal\r\n");
}

// With Active false, showing neither fills the controls nor calls OnProjectLoad, and closing
// creates no session file.
TEST_F(ProjectSettingsTest, InactiveReadsAndWritesNothing) {
  WriteFileBytes(SettingsFn(), kBom + "[edTreemapDirectory.Text]\r\n>/stored\r\n");
  auto window = NewWindow();
  window->Project->Active = false;
  window->show();
  EXPECT_EQ(window->Edit->text(), "");
  EXPECT_EQ(window->Loads, 0);
  window->close();
  EXPECT_FALSE(TPlatform::Default().FileExists(GeometryFn()));
}

// The legacy file has neither a byte order mark nor a section header. At first show its line
// becomes the geometry section of the session file, and the legacy file is deleted.
TEST_F(ProjectSettingsTest, LegacyPositionsAreTakenOverAtFirstShow) {
  const std::string legacy = Dir / "tarnfox.positions.ini";
  WriteFileBytes(legacy, "30,40,320,240,Normal\r\n");
  auto window = NewWindow();
  window->show();
  EXPECT_EQ(window->pos(), QPoint(30, 40));
  EXPECT_EQ(window->size(), QSize(320, 240));
  EXPECT_FALSE(TPlatform::Default().FileExists(legacy));
  EXPECT_EQ(ReadFileBytes(GeometryFn()),
            kBom + "[Form Position and Size]\r\n30,40,320,240,Normal\r\n");
}

}  // namespace
}  // namespace tarnfox
