/*
 * A panel, hidden until the host shows it, with three stacked pages: copy or move, delete, and
 * rename. Its buttons and its key filter lead to CopyMove or CopySingleFile, to DeleteItems, or to
 * the rename step. Copy and move build a transfer plan, let the user settle each conflict, and
 * then run the plan behind the job progress window. Both transfers and deletions refuse to start
 * while another operation is in progress. Every question goes through the Confirm, AskConflict and
 * PermanentDeletionWanted callbacks, which default to message boxes. Once work ends, filesChanged
 * reports the folders touched.
 */
#include "gui/fileops/FileOperationPanel.h"

#include <QCheckBox>
#include <optional>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/fileops/DeletedFilesLog.h"
#include "core/fileops/Deletion.h"
#include "core/model/Core.h"
#include "core/model/JobRunner.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"
#include "gui/JobProgress.h"
#include "gui/OperationGuard.h"
#include "gui/QtBridge.h"
#include "gui/ViewHost.h"
#include "gui/widgets/PleaseWait.h"

namespace tarnfox {

namespace {

// A lone "/" is kept because of the size check. Example: "/a/b//" becomes "/a/b", and "/" stays
// "/".
QString WithoutFinalSlash(QString path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

// Final slashes are removed first, so "/a/b/" and "/a/b" give the same parent.
QString ParentFolder(const QString& path) { return Q(ExtractFileDir(S(WithoutFinalSlash(path)))); }

}  // namespace

TFileOperationPanel::TFileOperationPanel(IViewHost& host, QWidget* parent)
    : QFrame(parent), Host(host) {
  setObjectName("cpanelFileOperation");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  LabelDescription = Named(new QLabel(this), "LabelDescription");
  LabelDescription->setTextFormat(Qt::RichText);
  layout->addWidget(LabelDescription);
  Pages = new QStackedWidget(this);
  // The insertion order fixes the page indexes used elsewhere: 0 is copy/move, 1 is delete, 2 is
  // rename.
  Pages->addWidget(BuildCopyMovePage());
  Pages->addWidget(BuildDeletePage());
  Pages->addWidget(BuildRenamePage());
  layout->addWidget(Pages, 1);
  auto* close = Named(new QPushButton("Close", this), "bCloseFileOperation");
  connect(close, &QPushButton::clicked, this, &TFileOperationPanel::HideFileOperationPanel);
  layout->addWidget(close, 0, Qt::AlignRight);
  // The default dialogs are installed at construction; assigning the callbacks later replaces
  // them.
  SetDefaultDialogs();
  hide();
}

QWidget* TFileOperationPanel::BuildCopyMovePage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  lbCopyMoveFiles = Named(new QListWidget(page), "lbCopyMoveFiles");
  layout->addWidget(lbCopyMoveFiles, 1);
  LabelDestination = Named(new QLabel("Destination folder:", page), "LabelDestination");
  layout->addWidget(LabelDestination);
  edDestinationDirectory = Named(new QLineEdit(page), "edDestinationDirectory");
  // Escape, Enter and the Up/Down keys in this box are handled in eventFilter.
  edDestinationDirectory->installEventFilter(this);
  auto* destinationRow = new QHBoxLayout;
  destinationRow->addWidget(edDestinationDirectory, 1);
  auto* browse = Named(new QPushButton("...", page), "bBrowseDestination");
  browse->setToolTip("Choose the destination folder");
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, "Destination folder",
                                                             edDestinationDirectory->text());
    // A cancelled dialog returns an empty string, so the earlier text is kept.
    if (!folder.isEmpty()) edDestinationDirectory->setText(folder);
  });
  destinationRow->addWidget(browse);
  layout->addLayout(destinationRow);
  lbHistory = Named(new QListWidget(page), "lbHistory");
  lbHistory->setMaximumHeight(90);
  connect(lbHistory, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { edDestinationDirectory->setText(item->text()); });
  layout->addWidget(lbHistory);
  auto* buttons = new QHBoxLayout;
  bCopyFiles = Named(new QPushButton("Copy Files", page), "bCopyFiles");
  bMoveFiles = Named(new QPushButton("Move Files", page), "bMoveFiles");
  connect(bCopyFiles, &QPushButton::clicked, this, &TFileOperationPanel::ActionCopyFilesExecute);
  connect(bMoveFiles, &QPushButton::clicked, this, &TFileOperationPanel::ActionMoveFilesExecute);
  buttons->addStretch(1);
  buttons->addWidget(bCopyFiles);
  buttons->addWidget(bMoveFiles);
  layout->addLayout(buttons);
  return page;
}

QWidget* TFileOperationPanel::BuildDeletePage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  lbDeleteFiles = Named(new QListWidget(page), "lbDeleteFiles");
  layout->addWidget(lbDeleteFiles, 1);
  layout->addWidget(new QLabel("Shift+Delete Files deletes permanently instead of to the Trash.", page));
  bDeleteFiles = Named(new QPushButton("Delete Files", page), "bDeleteFiles");
  connect(bDeleteFiles, &QPushButton::clicked, this, &TFileOperationPanel::bDeleteSelectedClick);
  layout->addWidget(bDeleteFiles, 0, Qt::AlignRight);
  return page;
}

QWidget* TFileOperationPanel::BuildRenamePage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel("Path:", page));
  edRename_Path = Named(new QLineEdit(page), "edRename_Path");
  edRename_Path->setReadOnly(true);
  layout->addWidget(edRename_Path);
  LabelRename1 = Named(new QLabel("File name:", page), "LabelRename1");
  layout->addWidget(LabelRename1);
  edRenameOldFilename = Named(new QLineEdit(page), "edRenameOldFilename");
  edRenameOldFilename->setReadOnly(true);
  layout->addWidget(edRenameOldFilename);
  LabelRename2 = Named(new QLabel("New file name:", page), "LabelRename2");
  layout->addWidget(LabelRename2);
  edRenameNewFilename = Named(new QLineEdit(page), "edRenameNewFilename");
  // Enter renames and Escape closes, through eventFilter.
  edRenameNewFilename->installEventFilter(this);
  layout->addWidget(edRenameNewFilename);
  bDoRename = Named(new QPushButton("Rename", page), "bDoRenameFile");
  connect(bDoRename, &QPushButton::clicked, this, &TFileOperationPanel::bDoRenameFileClick);
  layout->addWidget(bDoRename, 0, Qt::AlignRight);
  layout->addStretch(1);
  return page;
}

void TFileOperationPanel::SetDefaultDialogs() {
  Confirm = [this](const QString& question) {
    return QMessageBox::question(this, "Tarnfox", question,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  // Cancel, or closing the box, gives TConflictChoice::Ask, which AnswerConflicts treats as
  // aborting the whole transfer.
  AskConflict = [this](const TTransferConflict& conflict, bool* applyToAll) {
    QMessageBox box(QMessageBox::Question, "Tarnfox",
                    Q(conflict.Target) + "\nexists already.\n\nFrom: " + Q(conflict.Source),
                    QMessageBox::NoButton, this);
    QPushButton* overwrite = box.addButton("Overwrite (old one to the Trash)", QMessageBox::AcceptRole);
    QPushButton* both = box.addButton("Keep both", QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton("Skip", QMessageBox::RejectRole);
    box.addButton(QMessageBox::Cancel);
    // The check box has no parent; setCheckBox hands it to the message box, which is still alive
    // when it is read after exec.
    auto* all = new QCheckBox("Apply to all");
    box.setCheckBox(all);
    box.exec();
    *applyToAll = all->isChecked();
    if (box.clickedButton() == overwrite) return TConflictChoice::Overwrite;
    if (box.clickedButton() == both) return TConflictChoice::KeepBoth;
    if (box.clickedButton() == skip) return TConflictChoice::Skip;
    return TConflictChoice::Ask;  // cancelled
  };
  // The Shift state is read when the callback is called, not when the button was pressed.
  PermanentDeletionWanted = [] {
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
  };
}

QString TFileOperationPanel::SettingsFolder() const { return Q(Host.Core().AppSettingsPath); }

QStringList TFileOperationPanel::Items(const QListWidget* list) const {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

void TFileOperationPanel::ShowFileOperationPanel(int mode, const QStringList& items) {
  // Values outside kCopy..kDelete are refused. Inside that range, kDelete picks the delete page
  // and every other mode the copy/move page.
  if (mode < kCopy || mode > kDelete) {
    Host.Core().UI.ShowMessage("Unknown mode");
    return;
  }
  // The panel grows to at least 420 by 300 only when it is lower than 300.
  if (height() < 300) resize(std::max(width(), 420), 300);
  setWindowTitle(mode == kCopy ? "Copy files" : mode == kMove ? "Move files" : "Delete files");
  if (mode == kDelete) {
    LabelDescription->setText(
        "The following files will be <b><font color=\"blue\">deleted</font></b>");
    lbDeleteFiles->clear();
    lbDeleteFiles->addItems(items);
    Pages->setCurrentIndex(1);
    bDeleteFiles->setFocus();
  } else {
    LabelDescription->setText(
        QString("The following files will be <b>%1</b> to the destination folder.<br>"
                "The original structure will not be retained. Please select the destination "
                "folder.")
            .arg(mode == kCopy ? "copied" : "moved"));
    lbCopyMoveFiles->clear();
    lbCopyMoveFiles->addItems(items);
    // Only the button for the mode is visible, and eventFilter uses that visibility to choose copy
    // or move on Enter.
    bCopyFiles->setVisible(mode == kCopy);
    bMoveFiles->setVisible(mode == kMove);
    // With a single item, an empty destination means duplicating the file; ActionCopyFilesExecute
    // handles that case.
    LabelDestination->setText(mode == kCopy && items.size() == 1
                                  ? "Destination folder or file (leave empty to duplicate "
                                    "selected file)"
                                  : "Destination folder:");
    Pages->setCurrentIndex(0);
    edDestinationDirectory->setFocus();
  }
  show();
  raise();
}

void TFileOperationPanel::RenameFileDialog(const QString& fullName) {
  const QString path = WithoutFinalSlash(fullName);
  const bool folder = Host.Core().Platform.DirectoryExists(S(path));
  edRename_Path->setText(ParentFolder(path));
  edRenameOldFilename->setText(Q(ExtractFileName(S(path))));
  // The new name starts as the old one, and selectAll below lets typing replace it.
  edRenameNewFilename->setText(edRenameOldFilename->text());
  LabelRename1->setText(folder ? "Directory name:" : "File name:");
  LabelRename2->setText(folder ? "New directory name:" : "New file name:");
  LabelDescription->clear();
  setWindowTitle("Rename file");
  Pages->setCurrentIndex(2);
  show();
  raise();
  edRenameNewFilename->selectAll();
  edRenameNewFilename->setFocus();
}

// An exact, case-sensitive duplicate is ignored, and new entries go to the top.
void TFileOperationPanel::AddToHistory(const QString& destination) {
  if (!lbHistory->findItems(destination, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
    return;
  lbHistory->insertItem(0, destination);
}

// The creation result is ignored; the second existence check decides. A failed creation therefore
// shows "not found", and a declined one returns false silently.
bool TFileOperationPanel::EnsureFolder(const QString& folder) {
  TPlatform& platform = Host.Core().Platform;
  if (!platform.DirectoryExists(S(folder))) {
    if (!Confirm("Directory " + folder + " does not exist. Create?")) return false;
    (void)platform.CreateDirectories(S(folder));
  }
  if (platform.DirectoryExists(S(folder))) return true;
  Host.AddErrorLine("Directory " + folder + " not found");
  return false;
}

// With one item and an empty destination, the destination becomes the item itself. A single item
// goes to CopySingleFile when the destination is not an existing folder and its name contains a
// dot. Example: "/b/y.txt" copies the file as y.txt into /b, while "/b/backup" is treated as a
// folder for CopyMove. The panel hides afterwards, even after a cancel.
void TFileOperationPanel::ActionCopyFilesExecute() {
  const QStringList items = Items(lbCopyMoveFiles);
  QString destination = edDestinationDirectory->text();
  if (items.size() == 1 && destination.trimmed().isEmpty()) destination = items.front();
  TPlatform& platform = Host.Core().Platform;
  if (items.size() == 1 && !platform.DirectoryExists(S(destination)) &&
      ExtractFileName(S(destination)).find('.') != std::string::npos) {
    CopySingleFile(items.front(), destination);
  } else {
    CopyMove(TTransferKind::Copy, items, destination);
    AddToHistory(destination);
  }
  HideFileOperationPanel();
}

void TFileOperationPanel::ActionMoveFilesExecute() {
  const QString destination = edDestinationDirectory->text();
  // With an empty destination nothing happens and the panel stays open.
  if (destination.trimmed().isEmpty()) return;
  CopyMove(TTransferKind::Move, Items(lbCopyMoveFiles), destination);
  AddToHistory(destination);
  HideFileOperationPanel();
}

void TFileOperationPanel::CopyMove(TTransferKind kind, const QStringList& items,
                                   const QString& destinationText) {
  // The destination is trimmed and loses its final slashes, so "/d/ " and "/d" give the same plan.
  const QString destination = WithoutFinalSlash(destinationText.trimmed());
  if (destination.isEmpty() || items.isEmpty()) return;
  if (!EnsureFolder(destination)) return;
  const QString action = kind == TTransferKind::Copy ? "copy" : "move";
  if (!Confirm("Are you sure you want to " + action + " the selected files to \r\n\r\n" +
               destination + "/ ?"))
    return;
  std::vector<std::string> sources;
  for (const QString& item : items) sources.push_back(S(WithoutFinalSlash(item)));
  TTransferPlan plan = PlanTransfer(Host.Core().Platform, kind, sources, S(destination));
  // Cancelling any conflict question stops the transfer before anything is copied or moved.
  if (!AnswerConflicts(plan)) return;
  RunTransferJob(plan);
}

void TFileOperationPanel::CopySingleFile(const QString& source, QString target) {
  TPlatform& platform = Host.Core().Platform;
  // A target ending in "/" names a folder and keeps the source's name; otherwise its parent is the
  // folder and its last part the new name.
  const QString folder = target.endsWith('/') ? WithoutFinalSlash(target) : ParentFolder(target);
  if (!EnsureFolder(folder)) return;
  if (target.endsWith('/')) target = folder + "/" + Q(ExtractFileName(S(source)));
  // An existing target is replaced by the name DTFilename derives from it, so the copy never lands
  // on it.
  if (platform.FileExists(S(target)) || platform.DirectoryExists(S(target)))
    target = Q(DTFilename(S(target), platform));
  QString question = "Are you sure you want to copy :\r\n" + source + "\r\nto\r\n" + target + "?";
  if (!Confirm(question.replace("&", "&&"))) return;
  // The plan gets the folder and an explicit file name, so the copy can take a name different from
  // the source's.
  RunTransferJob(PlanTransfer(platform, TTransferKind::Copy, {S(WithoutFinalSlash(source))},
                              S(folder), ExtractFileName(S(target))));
  // Success is judged only by whether something exists at the target afterwards.
  if (!platform.FileExists(S(target)) && !platform.DirectoryExists(S(target)))
    Host.AddErrorLine("Could not copy file to : " + target);
}

// The first Ask answer aborts. "Apply to all" copies that choice to every later conflict without
// asking. Example: with three conflicts, Skip plus "Apply to all" on the first sets Skip on the
// other two.
bool TFileOperationPanel::AnswerConflicts(TTransferPlan& plan) {
  std::optional<TConflictChoice> forAll;
  for (TTransferConflict& conflict : plan.Conflicts) {
    if (forAll) {
      conflict.Choice = *forAll;
      continue;
    }
    bool applyToAll = false;
    conflict.Choice = AskConflict(conflict, &applyToAll);
    if (conflict.Choice == TConflictChoice::Ask) return false;
    if (applyToAll) forAll = conflict.Choice;
  }
  return true;
}

void TFileOperationPanel::RunTransferJob(const TTransferPlan& plan) {
  // Checked before any job objects are created, so a refused transfer leaves no trace.
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  TTarnfoxCore& core = Host.Core();
  TJobRunner runner(core.Control);
  TJobProgress job(Host, runner);
  TTransferProgress progress;
  // Errors gathered while the job runs are passed to the host only after Run returns.
  TRecordingUserInterface messages;  // handed to "Messages" on the GUI thread
  TDeletedFilesLog log(core.Platform, core.AppSettingsPath);
  TTransferResult result;
  // The first lambda does the transfer. The second refreshes the byte count, reading BytesDone
  // with load() because the transfer updates it as it runs.
  job.Run([&] { result = RunTransfer(core.Platform, plan, core.Control, progress, messages, &log); },
          [&] {
            // Line one names the item being copied; line two counts the bytes.
            if (job.Window())
              job.Window()->SetStatus2(Q(SizeToGBMB(progress.BytesDone.load()) + " of " +
                                         SizeToGBMB(plan.TotalBytes)));
            if (OnProgressTick) OnProgressTick();
          });
  for (const std::string& line : messages.TakeErrorLines()) Host.AddErrorLine(Q(line));
  Host.SetStatus(nullptr, "");
  // A move also changes each source's parent folder, so those folders are reported as well as the
  // destination.
  QStringList changed{Q(plan.Destination)};
  if (plan.Kind == TTransferKind::Move)
    for (const std::string& source : plan.Sources) changed << ParentFolder(Q(source));
  emit filesChanged(changed);
}

void TFileOperationPanel::bDeleteSelectedClick() {
  // The Shift state is taken before the first dialog, while it still reflects the click. A missing
  // callback means deletion to the Trash.
  const bool permanently = PermanentDeletionWanted && PermanentDeletionWanted();
  if (!Confirm("Are you sure you want to Delete the selected files?")) return;
  // Permanent deletion needs a second confirmation; declining it deletes nothing.
  if (permanently &&
      !Confirm("The selected files will be deleted permanently, not moved to the Trash. "
               "They cannot be restored. Delete them?"))
    return;
  DeleteItems(Items(lbDeleteFiles), permanently);
  HideFileOperationPanel();
}

void TFileOperationPanel::DeleteItems(const QStringList& items, bool permanently) {
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  TTarnfoxCore& core = Host.Core();
  TJobRunner runner(core.Control);
  TJobProgress job(Host, runner);
  TRecordingUserInterface messages;  // handed to "Messages" on the GUI thread
  TDeletedFilesLog log(core.Platform, core.AppSettingsPath);
  std::vector<std::string> paths;
  for (const QString& item : items) paths.push_back(S(WithoutFinalSlash(item)));
  job.Run([&] {
    for (const std::string& path : paths) {
      // A true result from WaitWhilePaused ends the loop and leaves the remaining paths untouched.
      if (core.Control.WaitWhilePaused()) return;
      core.Control.SetThreadStatusA(path);
      const TStatus s = DeleteItem(core.Platform, path,
                                   permanently ? TDeletion::Permanently : TDeletion::ToTrash, &log);
      // A failure does not stop the loop; each failing path adds its own error line.
      if (!s.ok()) messages.AddErrorLine(WithReason("Could not delete file: " + path, s));
    }
  });
  for (const std::string& line : messages.TakeErrorLines()) Host.AddErrorLine(Q(line));
  Host.SetStatus(nullptr, "");
  QStringList changed;
  // The parent of every item is reported, even when several items share one.
  for (const QString& item : items) changed << ParentFolder(item);
  emit filesChanged(changed);
}

void TFileOperationPanel::bDoRenameFileClick() {
  const QString folder = WithoutFinalSlash(edRename_Path->text());
  const QString oldName = folder + "/" + edRenameOldFilename->text();
  const QString newName = folder + "/" + edRenameNewFilename->text();
  // An unchanged name returns silently and leaves the panel open.
  if (oldName == newName) return;
  TPlatform& platform = Host.Core().Platform;
  const QString kind = platform.DirectoryExists(S(oldName)) ? "directory" : "file";
  if (!Confirm("Are you sure you want to rename " + kind + "\r\n" + edRenameOldFilename->text() +
               "\r\nto\r\n" + edRenameNewFilename->text() + "?"))
    return;
  // The existence check comes after the confirmation, so an item removed while the dialog was open
  // is still caught.
  if (!platform.FileExists(S(oldName)) && !platform.DirectoryExists(S(oldName))) {
    Host.AddErrorLine("File or directory does not exist: " + oldName);
    return;
  }
  const TStatus renamed = platform.RenameNoReplace(S(oldName), S(newName));
  // On failure the panel stays open so the name can be corrected.
  if (!renamed.ok()) {
    Host.AddErrorLine(Q(WithReason("Could not rename " + S(kind) + ".", renamed)));
    return;
  }
  HideFileOperationPanel();
  emit filesChanged({folder});
}

void TFileOperationPanel::MoveHistorySelection(int step) {
  const int count = lbHistory->count();
  if (count == 0) return;
  // With no current row the first entry is taken; otherwise the step is clamped. Example: with 3
  // entries, Down from row 2 stays at 2, and Up from row 0 stays at 0.
  const int row = lbHistory->currentRow() < 0 ? 0
                                              : std::clamp(lbHistory->currentRow() + step, 0, count - 1);
  lbHistory->setCurrentRow(row);
  edDestinationDirectory->setText(lbHistory->item(row)->text());
}

bool TFileOperationPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses are handled here; every other event goes to the base class.
  if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (watched == edDestinationDirectory) {
    if (key == Qt::Key_Escape) {
      HideFileOperationPanel();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      bCopyFiles->isVisible() ? ActionCopyFilesExecute() : ActionMoveFilesExecute();
      return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
      MoveHistorySelection(key == Qt::Key_Down ? 1 : -1);
      return true;
    }
  } else if (watched == edRenameNewFilename) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      bDoRenameFileClick();
      return true;
    }
    if (key == Qt::Key_Escape) {
      HideFileOperationPanel();
      return true;
    }
  }
  // Keys not handled above reach the edit boxes normally, so typing still works.
  return QFrame::eventFilter(watched, event);
}

}  // namespace tarnfox
