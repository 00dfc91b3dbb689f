/*
 * Renames many files by editing their names as text. A folder's file list fills two monospaced
 * editors whose scrolling is coupled. Every change to the right-hand editor rebuilds Queue by
 * pairing its lines with the originals (BuildRenameQueue), and the queue view below is refreshed.
 * Rename shows the queue in a floating panel. That panel's Rename button asks Confirm, runs
 * RunRenameQueue, forwards its error lines to the host and emits filesChanged. The edit tools
 * rewrite the selection or the whole modified list as a single undo step.
 */
#include "gui/tools/MultiRenamePage.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/model/Core.h"
#include "core/support/Text.h"
#include "gui/QtBridge.h"
#include "gui/ViewHost.h"

namespace tarnfox {

namespace {

// Uses a fixed-width font and no wrapping, so every name occupies exactly one visual line and line
// i of the two editors stays aligned.
QPlainTextEdit* MonospacedEditor(QWidget* parent, const char* name, bool readOnly) {
  auto* editor = Named(new QPlainTextEdit(parent), name);
  editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor->setReadOnly(readOnly);
  return editor;
}

// A "label, box, Go" row of the edit tools.
QPushButton* AddToolRow(QVBoxLayout* layout, QWidget* parent, const char* label, QLineEdit* box) {
  // The box stretches, and the Go button is returned so the caller can name and connect it.
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(label, parent));
  row->addWidget(box, 1);
  auto* go = new QPushButton("Go", parent);
  row->addWidget(go);
  layout->addLayout(row);
  return go;
}

}  // namespace

// MemoEditor must exist before BuildEditTools runs, because that method connects Undo and Redo to
// it.
TFormMultiRename::TFormMultiRename(IViewHost& host, QWidget* parent)
    : QWidget(parent), Host(host) {
  setObjectName("TFormMultiRename");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildFolderRow());
  auto* lists = new QHBoxLayout;
  lbRenameOriginalList = MonospacedEditor(this, "lbRenameOriginalList", true);
  MemoEditor = MonospacedEditor(this, "MemoEditor", false);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("original", this));
  left->addWidget(lbRenameOriginalList, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("modified", this));
  right->addWidget(MemoEditor, 1);
  lists->addLayout(left, 1);
  lists->addLayout(right, 1);
  lists->addWidget(BuildEditTools());
  layout->addLayout(lists, 3);
  layout->addWidget(new QLabel("rename queue", this));
  edRenameQueue = MonospacedEditor(this, "edRenameQueue", true);
  layout->addWidget(edRenameQueue, 1);
  BuildConfirmPanel();

  // Line i of both lists stays side by side.
  connect(MemoEditor->verticalScrollBar(), &QScrollBar::valueChanged,
          lbRenameOriginalList->verticalScrollBar(), &QScrollBar::setValue);
  // This is the reverse coupling. QScrollBar emits valueChanged only when the value really
  // changes, so the two connections do not loop.
  connect(lbRenameOriginalList->verticalScrollBar(), &QScrollBar::valueChanged,
          MemoEditor->verticalScrollBar(), &QScrollBar::setValue);
  // Any edit, including a tool's replacement, rebuilds the queue silently with no count-mismatch
  // message.
  connect(MemoEditor, &QPlainTextEdit::textChanged, this, [this] { bRenamePreviewClick(false); });
  // This is the default question box. Only the Ok button answers true.
  Confirm = [this](const QString& question) {
    return QMessageBox::question(this, "Tarnfox", question,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
}

QWidget* TFormMultiRename::BuildFolderRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel("Directory:", row));
  edRenameDirectory = Named(new QLineEdit(row), "edRenameDirectory");
  layout->addWidget(edRenameDirectory, 1);
  auto* browse = new QPushButton("...", row);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString folder =
        QFileDialog::getExistingDirectory(this, "Directory", edRenameDirectory->text());
    if (!folder.isEmpty()) edRenameDirectory->setText(folder);
  });
  layout->addWidget(browse);
  layout->addWidget(new QLabel("Filter:", row));
  // The filter box starts at "*.*", and its text is passed trimmed to ListFilesForRename.
  edRenameFilter = Named(new QLineEdit("*.*", row), "edRenameFilter");
  edRenameFilter->setMaximumWidth(120);
  layout->addWidget(edRenameFilter);
  auto* go = Named(new QPushButton("Go", row), "bRename_GetFiles");
  layout->addWidget(go);
  layout->addWidget(new QLabel("Sort method:", row));
  rg_SortMethod = new QButtonGroup(row);
  rg_SortMethod->setObjectName("rg_SortMethod");
  int id = 0;
  // Gives the radio buttons ids 0, 1 and 2 in this order, and bRename_GetFilesClick casts the id
  // to TRenameSort.
  for (const char* method : {"Alphabetic", "Natural", "Date Modified"}) {
    auto* choice = new QRadioButton(method, row);
    rg_SortMethod->addButton(choice, id++);
    layout->addWidget(choice);
  }
  // Id 1, "Natural", is the initial sort.
  rg_SortMethod->button(1)->setChecked(true);
  connect(go, &QPushButton::clicked, this, &TFormMultiRename::bRename_GetFilesClick);
  // Reloads on every keystroke in the folder box and on every sort choice, as well as on Go.
  connect(edRenameDirectory, &QLineEdit::textChanged, this, &TFormMultiRename::bRename_GetFilesClick);
  connect(rg_SortMethod, &QButtonGroup::idClicked, this, &TFormMultiRename::bRename_GetFilesClick);
  return row;
}

QWidget* TFormMultiRename::BuildEditTools() {
  auto* tools = new QWidget(this);
  tools->setMaximumWidth(260);
  auto* layout = new QVBoxLayout(tools);
  edFind = Named(new QLineEdit(tools), "edFind");
  edReplace = Named(new QLineEdit(tools), "edReplace");
  layout->addWidget(new QLabel("Find:", tools));
  layout->addWidget(edFind);
  QPushButton* replace = AddToolRow(layout, tools, "Replace:", edReplace);
  replace->setObjectName("bReplace");
  connect(replace, &QPushButton::clicked, this, &TFormMultiRename::bReplaceClick);
  edAddStart = Named(new QLineEdit(tools), "edAddStart");
  QPushButton* addStart = AddToolRow(layout, tools, "Add start:", edAddStart);
  addStart->setObjectName("bAddStart");
  connect(addStart, &QPushButton::clicked, this, [this] { bAddStartEndClick(true); });
  edAddEnd = Named(new QLineEdit(tools), "edAddEnd");
  QPushButton* addEnd = AddToolRow(layout, tools, "Add end:", edAddEnd);
  addEnd->setObjectName("bAddEnd");
  connect(addEnd, &QPushButton::clicked, this, [this] { bAddStartEndClick(false); });
  auto* undo = new QPushButton("Undo", tools);
  auto* redo = new QPushButton("Redo", tools);
  // Undo and Redo use the modified editor's own history, and their enabled state follows its
  // availability signals.
  connect(undo, &QPushButton::clicked, MemoEditor, &QPlainTextEdit::undo);
  connect(redo, &QPushButton::clicked, MemoEditor, &QPlainTextEdit::redo);
  connect(MemoEditor, &QPlainTextEdit::undoAvailable, undo, &QPushButton::setEnabled);
  connect(MemoEditor, &QPlainTextEdit::redoAvailable, redo, &QPushButton::setEnabled);
  undo->setEnabled(false);
  redo->setEnabled(false);
  auto* history = new QHBoxLayout;
  history->addWidget(undo);
  history->addWidget(redo);
  layout->addLayout(history);
  // "Reset editings" copies the original list back into the modified editor.
  auto* reset = Named(new QPushButton("Reset editings", tools), "bRenameSort");
  connect(reset, &QPushButton::clicked, this, &TFormMultiRename::bRenameSortClick);
  layout->addWidget(reset);
  layout->addStretch(1);
  auto* rename = Named(new QPushButton("Rename", tools), "bRename");
  connect(rename, &QPushButton::clicked, this, &TFormMultiRename::bRenameClick);
  layout->addWidget(rename);
  return tools;
}

// The panel is a child of the page, hidden until bRenameClick places it over the page. Its Cancel
// button only hides it.
void TFormMultiRename::BuildConfirmPanel() {
  cpanelRenameToBeRenamed = Named(new QFrame(this), "cpanelRenameToBeRenamed");
  cpanelRenameToBeRenamed->setFrameShape(QFrame::StyledPanel);
  cpanelRenameToBeRenamed->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(cpanelRenameToBeRenamed);
  layout->addWidget(new QLabel("Files to be renamed", cpanelRenameToBeRenamed));
  edRenameQueue2 = MonospacedEditor(cpanelRenameToBeRenamed, "edRenameQueue2", true);
  layout->addWidget(edRenameQueue2, 1);
  auto* buttons = new QHBoxLayout;
  auto* rename = Named(new QPushButton("Rename", cpanelRenameToBeRenamed), "bRename2");
  auto* cancel = Named(new QPushButton("Cancel", cpanelRenameToBeRenamed), "bCancelRename");
  connect(rename, &QPushButton::clicked, this, &TFormMultiRename::bRename2Click);
  connect(cancel, &QPushButton::clicked, cpanelRenameToBeRenamed, &QWidget::hide);
  buttons->addStretch(1);
  buttons->addWidget(rename);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  cpanelRenameToBeRenamed->hide();
}

void TFormMultiRename::bRename_GetFilesClick() {
  // Both lists are cleared first, so an empty or missing folder leaves empty lists and, through
  // textChanged, an empty queue.
  lbRenameOriginalList->clear();
  MemoEditor->clear();
  const std::string folder = S(edRenameDirectory->text().trimmed());
  if (folder.empty() || !Host.Core().Platform.DirectoryExists(folder)) return;
  // checkedId is -1 when no button is checked. That value is clamped to 0, which means Alphabetic.
  const TRenameSort sort = static_cast<TRenameSort>(std::max(0, rg_SortMethod->checkedId()));
  const std::vector<std::string> names =
      ListFilesForRename(Host.Core().Platform, folder, S(edRenameFilter->text().trimmed()), sort);
  QStringList lines;
  for (const std::string& name : names) lines << Q(name);
  // The originals are set before the modified list, so the textChanged fired by the next line
  // builds the queue against the new originals.
  lbRenameOriginalList->setPlainText(lines.join('\n'));
  MemoEditor->setPlainText(lines.join('\n'));
}

// Builds one line per queue item with RenameQueueLine, relative to the folder box text.
void TFormMultiRename::ShowQueue(QPlainTextEdit* view) const {
  QStringList lines;
  for (const TRenameItem& item : Queue)
    lines << Q(RenameQueueLine(S(edRenameDirectory->text()), item));
  view->setPlainText(lines.join('\n'));
}

void TFormMultiRename::bRenamePreviewClick(bool byButton) {
  // Fills Queue from the two texts paired line by line. The return value tells whether both texts
  // have the same number of lines.
  const bool sameCount = BuildRenameQueue(S(lbRenameOriginalList->toPlainText()),
                                          S(MemoEditor->toPlainText()), &Queue);
  if (!sameCount && byButton) Host.Core().UI.ShowMessage("Lists do not contain same number of Items");
  ShowQueue(edRenameQueue);
}

void TFormMultiRename::EditModified(const std::function<QString(const QString&)>& change) {
  QTextCursor cursor = MemoEditor->textCursor();
  // With no selection, the change applies to the whole modified list.
  if (!cursor.hasSelection()) cursor.select(QTextCursor::Document);
  // A selection's line breaks come back as U+2029.
  const QString text = cursor.selectedText().replace(QChar(0x2029), '\n');
  // The edit block makes the replacement one undo step that Undo reverts at once.
  cursor.beginEditBlock();
  cursor.insertText(change(text));
  cursor.endEditBlock();
}

void TFormMultiRename::bReplaceClick() {
  EditModified([this](const QString& text) {
    // Replaces the find text with the replace text, ignoring letter case, in the selected text
    // only.
    return Q(ReplaceIgnoringCase(S(text), S(edFind->text()), S(edReplace->text())));
  });
}

void TFormMultiRename::bAddStartEndClick(bool atStart) {
  const QString addition = atStart ? edAddStart->text() : edAddEnd->text();
  // `addition` is captured by reference. That works because EditModified calls the lambda before
  // this method returns.
  EditModified([&](const QString& text) { return Q(AddToLines(S(text), S(addition), atStart)); });
}

// Trailing line breaks and spaces are chopped, so "a\nb\n" becomes "a\nb". setPlainText also
// clears the editor's undo history.
void TFormMultiRename::bRenameSortClick() {
  QString original = lbRenameOriginalList->toPlainText();
  while (original.endsWith('\n') || original.endsWith(' ')) original.chop(1);
  MemoEditor->setPlainText(original);
}

void TFormMultiRename::bRenameClick() {
  // Rebuilds the queue with the mismatch message shown, and stops if nothing would be renamed.
  bRenamePreviewClick(true);
  if (Queue.empty()) return;
  ShowQueue(edRenameQueue2);
  // Sizes the panel to 40 px less than the page, capped at 700 by 400, and centres it. For
  // example, a 900 by 500 page gives 700 by 400 at (100, 50).
  cpanelRenameToBeRenamed->resize(std::min(width() - 40, 700), std::min(height() - 40, 400));
  cpanelRenameToBeRenamed->move((width() - cpanelRenameToBeRenamed->width()) / 2,
                                (height() - cpanelRenameToBeRenamed->height()) / 2);
  cpanelRenameToBeRenamed->show();
  cpanelRenameToBeRenamed->raise();
}

void TFormMultiRename::bRename2Click() {
  // Rebuilds the queue again so the run uses the current lists, not the ones shown when the panel
  // opened.
  bRenamePreviewClick(false);
  if (Queue.empty()) return;
  if (!Confirm("You are about to rename " + Q(IntToStrN(Queue.size())) + " Items")) return;
  // Collects the rename run's messages instead of showing them. Its error lines are then passed to
  // the host.
  TRecordingUserInterface messages;
  const int renamed = RunRenameQueue(Host.Core().Platform, S(edRenameDirectory->text().trimmed()),
                                     Queue, messages);
  for (const std::string& line : messages.TakeErrorLines()) Host.AddErrorLine(Q(line));
  // Redraws the queue view after the run.
  ShowQueue(edRenameQueue);
  Host.Core().UI.ShowMessage(IntToStrN(renamed) + " files processed");
  cpanelRenameToBeRenamed->hide();
  // Only a run that renamed at least one file emits filesChanged, naming the trimmed folder.
  if (renamed > 0) emit filesChanged({edRenameDirectory->text().trimmed()});
}

}  // namespace tarnfox
