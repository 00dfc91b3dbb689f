/*
 * Tests four GUI pieces against real widgets under a running QApplication: the progress window,
 * which reads and writes a shared TScanControl; TPopupNotifier's stacked, fading notices and its
 * log for a full-screen foreground; TLvX's selection save and restore over a TLvXTableModel shown
 * in a QTableView; and FitColumnsOnFirstFill. Each fixture builds its widgets, drives them with
 * QTest clicks, keys and waits, and checks geometry, window flags, label text and the shared
 * state. Windows that delete themselves after closing are destroyed by flushing deferred deletes,
 * and QPointer fields show whether that happened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <set>

#include "gui/widgets/ColumnFit.h"
#include "gui/widgets/FadingPopup.h"
#include "gui/widgets/ListViewX.h"
#include "gui/widgets/PleaseWait.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;

// Delivers pending DeferredDelete events without running an event loop, so objects handed to
// deleteLater are destroyed at once and QPointer checks made afterwards see null.
void FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// ---- Progress window -------------------------------------------------------------------------

class PleaseWaitTest : public ::testing::Test {
 protected:
  // Main is shown at a fixed size and place so the form's centring can be measured against Main's
  // centre.
  void SetUp() override {
    Main.resize(900, 700);
    Main.move(40, 30);
    Main.show();
    // Both flags are set before the form is built, so the first test can show that constructing
    // the form clears them.
    Control.CancelRequested = true;  // left over from an earlier operation
    Control.PauseRequested = true;
    Form = new TFormPleaseWait(&Main, Control);
  }
  // If the form already deleted itself after closing, the QPointer is null and deleting null does
  // nothing.
  void TearDown() override {
    delete Form.data();
  }

  QWidget Main;
  TScanControl Control;
  QPointer<TFormPleaseWait> Form;
};

// Apart from the flags, the form starts at 448x116 with no title-bar buttons and sits centred on
// Main. Only the status labels and the Pause and Cancel buttons start visible.
TEST_F(PleaseWaitTest, CreatedCentredWithFlagsClearedAndOptionalControlsHidden) {
  EXPECT_FALSE(Control.CancelRequested);
  EXPECT_FALSE(Control.PauseRequested);
  Form->ShowCentered();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));

  EXPECT_EQ(Form->size(), QSize(448, 116));
  EXPECT_EQ(Form->windowTitle(), "Please wait");
  EXPECT_EQ(Form->parentWidget(), &Main);
  EXPECT_TRUE(Form->isWindow());
  const Qt::WindowFlags flags = Form->windowFlags();
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowMaximizeButtonHint));
  // A distance of up to 2 pixels allows for halving odd sizes when centring.
  EXPECT_LE((Form->geometry().center() - Main.geometry().center()).manhattanLength(), 2);

  EXPECT_EQ(Form->findChild<QLabel*>("Label1")->text(), "Working");
  EXPECT_EQ(Form->findChild<QLabel*>("Label2")->text(), "/");
  EXPECT_TRUE(Form->findChild<QPushButton*>("bPause")->isVisible());
  EXPECT_TRUE(Form->findChild<QPushButton*>("bCancel")->isVisible());
  for (const char* hidden : {"Label3", "cbAutoUpdate", "bUpdateNow", "bMinimize", "bRestore"}) {
    EXPECT_FALSE(Form->findChild<QWidget*>(hidden)->isVisible()) << hidden;
  }
  // The auto-update box is checked even while it is hidden.
  EXPECT_TRUE(Form->cbAutoUpdate->isChecked());

  // Treemap mode reveals the two update controls, and a click on "update now" emits
  // updateNowRequested exactly once.
  Form->SetTreemapControls(true);
  EXPECT_TRUE(Form->cbAutoUpdate->isVisible());
  EXPECT_TRUE(Form->bUpdateNow->isVisible());
  QSignalSpy updateNow(Form.data(), &TFormPleaseWait::updateNowRequested);
  QTest::mouseClick(Form->bUpdateNow, Qt::LeftButton);
  EXPECT_EQ(updateNow.count(), 1);

  // Status text is shown verbatim as plain text, and the third label appears only once SetStatus2
  // has given it text.
  Form->SetStatus("processing folder\n>/home/a & b");
  Form->SetStatus2("second");
  EXPECT_EQ(Form->Label1->text(), "processing folder\n>/home/a & b");
  EXPECT_EQ(Form->Label1->textFormat(), Qt::PlainText);  // "&" is no mnemonic marker
  EXPECT_TRUE(Form->Label3->isVisible());
  EXPECT_EQ(Form->Label3->text(), "second");
}

TEST_F(PleaseWaitTest, PauseTogglesTheFlagAndFreezesTheSpinner) {
  Form->ShowCentered();
  // The spinner has four glyphs. stepId is the index of the next glyph, so six steps from 0 leave
  // it at 6 mod 4 = 2.
  const char* const cycle[] = {"--", "\\", "|", "/", "--", "\\"};
  for (const char* expected : cycle) {
    Form->StepIt();
    EXPECT_EQ(Form->Label2->text(), expected);
  }
  EXPECT_EQ(Form->stepId, 2);

  // While paused, StepIt shows "--" and leaves stepId where it was, so resuming continues with
  // glyph 2, "|".
  QTest::mouseClick(Form->bPause, Qt::LeftButton);
  EXPECT_TRUE(Control.PauseRequested);
  EXPECT_EQ(Form->bPause->text(), "Resume");
  for (int i = 0; i < 3; ++i) {
    Form->StepIt();
    EXPECT_EQ(Form->Label2->text(), "--");
    EXPECT_EQ(Form->stepId, 2);
  }

  QTest::mouseClick(Form->bPause, Qt::LeftButton);
  EXPECT_FALSE(Control.PauseRequested);
  EXPECT_EQ(Form->bPause->text(), "Pause");
  Form->StepIt();
  EXPECT_EQ(Form->Label2->text(), "|");  // continues where it stopped
}

// Cancel sets its flag but leaves the pause flag set, then disables its own button.
TEST_F(PleaseWaitTest, CancelWhilePausedSetsTheFlagOnceAndDisablesTheButton) {
  Form->ShowCentered();
  QTest::mouseClick(Form->bPause, Qt::LeftButton);
  QTest::mouseClick(Form->bCancel, Qt::LeftButton);
  EXPECT_TRUE(Control.CancelRequested);
  EXPECT_TRUE(Control.PauseRequested);  // cancel does not resume; the worker stops anyway
  EXPECT_FALSE(Form->bCancel->isEnabled());

  Control.CancelRequested = false;
  // The flag is reset by hand so the test can show that a second click sets nothing, which means
  // cancel fires at most once.
  QTest::mouseClick(Form->bCancel, Qt::LeftButton);  // a disabled button ignores clicks
  EXPECT_FALSE(Control.CancelRequested);
}

// Escape does not close the form. Closing it shows Main again if Main was hidden, and the form is
// deleted once deferred deletes run.
TEST_F(PleaseWaitTest, EscapeKeepsItOpenAndClosingShowsTheHiddenMainWindow) {
  Form->ShowCentered();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
  QTest::keyClick(Form, Qt::Key_Escape);
  EXPECT_TRUE(Form->isVisible());

  Main.hide();
  Form->close();
  EXPECT_TRUE(Main.isVisible());
  FlushDeferredDeletes();
  EXPECT_TRUE(Form.isNull());
}

// ---- Pop-up notices --------------------------------------------------------------------------

// The offscreen platform warns at every raise and opacity step of a notice.
QtMessageHandler PreviousHandler = nullptr;
// Only warnings with that prefix are dropped. Every other message goes to the handler that was
// installed before, so real failures still print. The handler is a plain function pointer, which
// is why the previous handler sits in a global.
void DropOffscreenWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith("This plugin does not support")) return;
  if (PreviousHandler) PreviousHandler(type, context, text);
}

class PopupTest : public ::testing::Test {
 protected:
  // The notifier gets the default platform and the temporary folder, where its pending log is
  // written. Its full-screen hook reads the fixture's FullScreen field, so a test can switch modes
  // at any time.
  PopupTest() : Notifier(TPlatform::Default(), Dir.Path()) {
    Notifier.ForegroundIsFullScreen = [this] { return FullScreen; };
    PreviousHandler = qInstallMessageHandler(DropOffscreenWarnings);
  }
  // Deferred deletes are flushed while the filter is still installed, so warnings raised while
  // notices are destroyed are filtered too. Only then is the previous handler restored.
  ~PopupTest() override {
    FlushDeferredDeletes();
    qInstallMessageHandler(PreviousHandler);
  }

  // This is the screen area without panels, which the notice positions are measured from.
  static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // Dir and FullScreen are declared before Notifier, so both exist when Notifier's constructor
  // uses them.
  TTempDir Dir;
  bool FullScreen = false;
  TPopupNotifier Notifier;
};

// A notice's width is its label's x plus the text's advance plus 50, but never less than 110. Its
// position is x = right edge − width − 50 and y = bottom − Slot*30 − 30, so slot 1 sits 60 px
// above the bottom and slot 2 sits 90 px above it.
TEST_F(PopupTest, NoticesStackUpFromTheBottomRightOfTheWorkArea) {
  Notifier.PopupMsg("Hi");
  const QString longText = "Another operation is in progress, so nothing was started this time";
  Notifier.PopupMsg(longText);

  TFormFadingPopup* first = Notifier.PopupInSlot(1);
  TFormFadingPopup* second = Notifier.PopupInSlot(2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->LabelText->text(), "Hi");
  EXPECT_EQ(second->LabelText->text(), longText);
  EXPECT_EQ(first->Slot, 1);
  EXPECT_EQ(second->Slot, 2);

  EXPECT_EQ(first->width(), 110);  // the minimum
  const int textWidth = second->LabelText->fontMetrics().horizontalAdvance(longText);
  EXPECT_EQ(second->width(), second->LabelText->x() + textWidth + 50);
  EXPECT_GT(second->width(), 110);

  const QRect area = WorkArea();
  for (TFormFadingPopup* popup : {first, second}) {
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->height(), 24);
    EXPECT_EQ(popup->pos(), QPoint(area.left() + area.width() - popup->width() - 50,
                                   area.top() + area.height() - popup->Slot * 30 - 30));
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  }
  // Notices are shown without activation, so neither one takes focus from the active window.
  EXPECT_NE(QApplication::activeWindow(), first);
  EXPECT_NE(QApplication::activeWindow(), second);
}

// Once every slot is filled, closing slot 3 frees it for the next notice. When all slots are taken
// again, the next notice replaces slot 1, 60 px above the bottom of the work area.
TEST_F(PopupTest, ClosedSlotsAreReusedAndAFullStackReusesSlotOne) {
  for (int i = 1; i <= TPopupNotifier::kSlotCount; ++i) Notifier.PopupMsg(QString::number(i));
  Notifier.PopupInSlot(3)->close();
  Notifier.PopupMsg("third again");
  EXPECT_EQ(Notifier.PopupInSlot(3)->LabelText->text(), "third again");

  Notifier.PopupMsg("eleventh");
  TFormFadingPopup* top = Notifier.PopupInSlot(1);
  EXPECT_EQ(top->LabelText->text(), "eleventh");
  EXPECT_EQ(top->y(), WorkArea().top() + WorkArea().height() - 60);
}

// With a full-screen foreground, no notice is shown. Each message becomes a timestamped line in
// pending_alerts.log instead. A line break is added first because the older entry lacks one, and
// each new line ends with a break, so splitting the file gives 4 parts with an empty last one.
// UTF-8 text and "&" are kept as written.
TEST_F(PopupTest, FullScreenForegroundAppendsToThePendingLogInstead) {
  const std::string log = Dir / "pending_alerts.log";
  WriteFileBytes(log, "2020-01-01 10:00:00: older");  // no final line break
  FullScreen = true;
  Notifier.PopupMsg("Snapshot saved");
  Notifier.PopupMsg(QString::fromUtf8("Größe & Co"));

  EXPECT_EQ(Notifier.PopupInSlot(1), nullptr);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<TFormFadingPopup*>(window) && window->isVisible());
  }
  const QStringList lines = QString::fromStdString(ReadFileBytes(log)).split('\n');
  ASSERT_EQ(lines.size(), 4) << ReadFileBytes(log);
  EXPECT_EQ(lines[0], "2020-01-01 10:00:00: older");
  const QRegularExpression stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: (.*)$)");
  EXPECT_EQ(stamped.match(lines[1]).captured(1), "Snapshot saved");
  EXPECT_EQ(stamped.match(lines[2]).captured(1), QString::fromUtf8("Größe & Co"));
  EXPECT_EQ(lines[3], "");

  FullScreen = false;
  Notifier.PopupMsg("back");
  EXPECT_NE(Notifier.PopupInSlot(1), nullptr);
}

// A 300 ms delay and 1 ms steps keep the test short. After the delay, AlphaBlendValue starts to
// fall and stays a multiple of 3. In the end the notice closes, frees slot 1 and is deleted, which
// nulls the QPointer.
TEST_F(PopupTest, FadesAfterTheDelayThenClosesAndFreesItsSlot) {
  Notifier.FadeDelayMilliseconds = 300;
  Notifier.FadeStepMilliseconds = 1;
  QElapsedTimer clock;
  clock.start();
  Notifier.PopupMsg("fading");
  QPointer<TFormFadingPopup> popup = Notifier.PopupInSlot(1);
  ASSERT_TRUE(popup);

  ASSERT_TRUE(QTest::qWaitFor([&] { return popup && popup->AlphaBlendValue < 255; }, 5000));
  // 270 instead of 300 allows for timers that fire up to 10% early.
  EXPECT_GE(clock.elapsed(), 270);  // coarse timers may fire a little early
  EXPECT_EQ(popup->AlphaBlendValue % 3, 0);
  EXPECT_LT(popup->windowOpacity(), 1.0);

  ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 5000));
  EXPECT_EQ(Notifier.PopupInSlot(1), nullptr);
}

// ---- Virtual list selection ------------------------------------------------------------------

struct TRow {
  int Id;
};

// Records owns the rows. Lvx.LvItems holds raw pointers to them in display order, and Model reads
// its rows and cells through Lvx.
class LvXTest : public ::testing::Test {
 protected:
  void Fill(int count) {
    Records.clear();
    Lvx.LvItems.clear();
    for (int i = 0; i < count; ++i) Records.push_back(std::make_unique<TRow>(TRow{i}));
    for (auto& record : Records) Lvx.LvItems.push_back(record.get());
    // The model is reset after LvItems changes so that the view reads the new row count.
    Model.Reset();
  }
  void SelectRows(std::initializer_list<int> rows) {
    for (int row : rows) {
      View.selectionModel()->select(Model.index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  std::set<int> SelectedRows() const {
    std::set<int> rows;
    for (const QModelIndex& index : View.selectionModel()->selectedRows()) rows.insert(index.row());
    return rows;
  }

  std::vector<std::unique_ptr<TRow>> Records;
  TLvX<TRow> Lvx;
  // Lvx is declared before Model, so it exists when Model is built from it. Column 0 shows the id
  // and column 1 shows twice the id.
  TLvXTableModel<TRow> Model{Lvx, {"Id", "Twice"}, [](TRow* row, int column) {
                               return QString::number(column == 0 ? row->Id : row->Id * 2);
                             }};
  QTableView View;

  // Lvx.lv is pointed at View, so the selection helpers act on this view. Rows are selected whole,
  // and more than one can be selected.
  void SetUp() override {
    View.setModel(&Model);
    View.setSelectionBehavior(QAbstractItemView::SelectRows);
    View.setSelectionMode(QAbstractItemView::ExtendedSelection);
    Lvx.lv = &View;
  }
};

// SaveSelectionEx keeps record pointers, not row numbers, so the selection survives a reordering
// of LvItems. After the descending sort, row r holds id 9 − r. Row 0 therefore shows id 9, whose
// "Twice" column reads 18.
TEST_F(LvXTest, SelectionFollowsTheRecordsThroughASortWithoutSignals) {
  Fill(10);
  SelectRows({1, 2, 5});
  Lvx.SaveSelectionEx();
  EXPECT_EQ(Lvx.selectedRecordId,
            (std::unordered_set<TRow*>{Records[1].get(), Records[2].get(), Records[5].get()}));

  Lvx.SortX([](TRow* a, TRow* b) { return a->Id > b->Id ? -1 : a->Id < b->Id ? 1 : 0; });
  Model.Reset();
  EXPECT_EQ(Model.data(Model.index(0, 1)).toString(), "18");
  EXPECT_TRUE(SelectedRows().empty());  // a reset forgets the selection

  QSignalSpy selectionChanged(View.selectionModel(), &QItemSelectionModel::selectionChanged);
  QSignalSpy currentChanged(View.selectionModel(), &QItemSelectionModel::currentChanged);
  // The restore runs with the selection model's signals blocked and unblocks them afterwards. The
  // current index lands on the topmost selected row.
  Lvx.RestoreSelectionEx();
  EXPECT_EQ(selectionChanged.count(), 0);
  EXPECT_EQ(currentChanged.count(), 0);
  EXPECT_FALSE(View.selectionModel()->signalsBlocked());

  EXPECT_EQ(SelectedRows(), (std::set<int>{4, 7, 8}));  // ids 5, 2, 1 in descending order
  EXPECT_TRUE(View.selectionModel()->isRowSelected(4, QModelIndex()));  // every column
  EXPECT_EQ(View.selectionModel()->currentIndex().row(), 4);
  EXPECT_TRUE(Lvx.IsSelectedSlow(Records[5].get()));
  EXPECT_FALSE(Lvx.IsSelectedSlow(Records[0].get()));

  // Records that are no longer shown are skipped; the rest stays selected.
  Lvx.LvItems.erase(Lvx.LvItems.begin() + 4);  // id 5
  // Removing id 5 shifts ids 2 and 1 from rows 7 and 8 down to rows 6 and 7. The current index
  // moves to row 6.
  Model.Reset();
  Lvx.RestoreSelectionEx();
  EXPECT_EQ(SelectedRows(), (std::set<int>{6, 7}));
  EXPECT_EQ(View.selectionModel()->currentIndex().row(), 6);
  EXPECT_FALSE(Lvx.IsSelectedSlow(Records[5].get()));
  EXPECT_EQ(Lvx.IndexOfRecord(Records[5].get()), -1);
  EXPECT_EQ(Lvx.IndexOfRecord(Records[1].get()), 7);

  Lvx.selectedRecordId.clear();  // an empty saved selection clears the view's
  Lvx.RestoreSelectionEx();
  EXPECT_TRUE(SelectedRows().empty());
}

// Centring a record clears any other selection, makes its row current and scrolls until the row's
// centre is within 2 px of the middle of the viewport.
TEST_F(LvXTest, SelectItemIdxCenteredSelectsOnlyThatRowInTheMiddle) {
  Fill(300);
  // Per-item scrolling can only centre to the nearest whole row; pixels show the request.
  View.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  View.resize(300, 240);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  SelectRows({3, 4});

  Lvx.SelectItemIdxCentered(Records[150].get());
  EXPECT_EQ(SelectedRows(), std::set<int>{150});
  EXPECT_EQ(View.selectionModel()->currentIndex().row(), 150);
  const QRect rowRect = View.visualRect(Model.index(150, 0));
  EXPECT_LE(std::abs(rowRect.center().y() - View.viewport()->height() / 2), 2);
}

// ---- Column widths -----------------------------------------------------------------------------

// Big sizes must show whole in their column; a long path may not push every other column out,
// and a column the user made wide stays so.
TEST(ColumnFitTest, TheFirstFillWidensNarrowColumnsUpToALimitAndNeverNarrows) {
  // An empty list keeps its widths. On the first fill, narrow columns grow to fit their widest
  // cell but stop at kFittedColumnLimit. A column that is already wider is never narrowed, and
  // later resets leave the widths alone.
  std::vector<std::unique_ptr<TRow>> records;
  TLvX<TRow> lvx;
  const QString bigSize = "1,234,567,890,123 Bytes";
  const QString longPath = QString("/home/user/").repeated(40);
  // Only row id 7 yields the long size, so the fit has to look past the first row to widen column
  // 0.
  TLvXTableModel<TRow> model{lvx, {"Size", "Path", "Wide"}, [&](TRow* row, int column) {
                               if (column == 0) return row->Id == 7 ? bigSize : QString("1");
                               return column == 1 ? longPath : QString("x");
                             }};
  QTableView view;
  view.setModel(&model);
  lvx.lv = &view;
  for (int column : {0, 1}) view.setColumnWidth(column, 40);
  view.setColumnWidth(2, 500);
  FitColumnsOnFirstFill(&view);
  EXPECT_EQ(view.columnWidth(0), 40) << "an empty list keeps its widths";

  for (int i = 0; i < 10; ++i) records.push_back(std::make_unique<TRow>(TRow{i}));
  for (auto& record : records) lvx.LvItems.push_back(record.get());
  model.Reset();
  EXPECT_GT(view.columnWidth(0), view.fontMetrics().horizontalAdvance(bigSize));
  EXPECT_EQ(view.columnWidth(1), kFittedColumnLimit);
  EXPECT_EQ(view.columnWidth(2), 500);

  view.setColumnWidth(0, 30);  // the user's choice after the first fill is kept
  model.Reset();
  EXPECT_EQ(view.columnWidth(0), 30);
}

}  // namespace
}  // namespace tarnfox
