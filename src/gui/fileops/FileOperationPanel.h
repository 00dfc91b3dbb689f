// The floating panel "File copy/move operation": copy or move items into a folder, delete them,
// or rename one. The work itself is the core's (Transfer.h, Deletion.h); the panel asks the
// questions, runs the work behind the progress window and reports every failure in "Messages".
//
// Deleting goes to the Trash; with Shift held, and after a second question, it is permanent.
// Every deletion is written to the deleted-files log of the settings folder.
#pragma once

#include <QFrame>
#include <QStringList>
#include <functional>

#include "core/fileops/Transfer.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace tarnfox {

class IViewHost;

class TFileOperationPanel : public QFrame {
  Q_OBJECT

 public:
  enum TMode { kCopy = 0, kMove = 1, kDelete = 2 };

  TFileOperationPanel(IViewHost& host, QWidget* parent);

  // Shows the panel for `items` (full paths) in one of the three modes.
  void ShowFileOperationPanel(int mode, const QStringList& items);
  // Shows the rename page for one file or folder.
  void RenameFileDialog(const QString& fullName);

  void ActionCopyFilesExecute();
  void ActionMoveFilesExecute();
  void bDeleteSelectedClick();
  void bDoRenameFileClick();
  void HideFileOperationPanel() { hide(); }

  // The dialogs behind the panel; tests replace them.
  // An OK/Cancel question; true for OK.
  std::function<bool(const QString& question)> Confirm;
  // A name the copy or move would take is in use: the answer, and whether it holds for the
  // rest of this operation.
  std::function<TConflictChoice(const TTransferConflict& conflict, bool* applyToAll)> AskConflict;
  // Whether a deletion is to be permanent (Shift held).
  std::function<bool()> PermanentDeletionWanted;
  // Called on every progress tick of a running operation.
  std::function<void()> OnProgressTick;

  QListWidget* lbCopyMoveFiles;
  QListWidget* lbDeleteFiles;
  QListWidget* lbHistory;
  QLineEdit* edDestinationDirectory;
  QLineEdit* edRename_Path;
  QLineEdit* edRenameOldFilename;
  QLineEdit* edRenameNewFilename;
  QLabel* LabelDescription;
  QLabel* LabelDestination;
  QLabel* LabelRename1;
  QLabel* LabelRename2;
  QPushButton* bCopyFiles;
  QPushButton* bMoveFiles;
  QPushButton* bDeleteFiles;
  QPushButton* bDoRename;

 signals:
  // Files or folders were created, changed or removed at these paths (their folders for the
  // views that show them).
  void filesChanged(const QStringList& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildCopyMovePage();
  QWidget* BuildDeletePage();
  QWidget* BuildRenamePage();
  void SetDefaultDialogs();
  QStringList Items(const QListWidget* list) const;
  void AddToHistory(const QString& destination);
  // Asks to create a missing folder; false when it is missing afterwards.
  bool EnsureFolder(const QString& folder);
  void CopyMove(TTransferKind kind, const QStringList& items, const QString& destination);
  void CopySingleFile(const QString& source, QString target);
  // Fills the plan's answers; false when the user cancelled.
  bool AnswerConflicts(TTransferPlan& plan);
  void RunTransferJob(const TTransferPlan& plan);
  void DeleteItems(const QStringList& items, bool permanently);
  void MoveHistorySelection(int step);

  IViewHost& Host;
  QStackedWidget* Pages;
  QString SettingsFolder() const;
};

}  // namespace tarnfox
