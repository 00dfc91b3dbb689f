// The page "Multi-Rename": a folder's file names twice, side by side, the left list read-only
// ("original") and the right one edited freely ("modified"); line i on the right is the new
// name of line i on the left. The rename queue below follows every edit; "Rename" shows it in
// a panel, asks once more and renames (MultiRename.h), marking each queue line.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "core/fileops/MultiRename.h"

class QButtonGroup;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarnfox {

class IViewHost;

class TFormMultiRename : public QWidget {
  Q_OBJECT

 public:
  TFormMultiRename(IViewHost& host, QWidget* parent);

  void bRename_GetFilesClick();
  // Rebuilds the queue; with `byButton` a count mismatch is told to the user.
  void bRenamePreviewClick(bool byButton);
  void bReplaceClick();
  void bAddStartEndClick(bool atStart);
  void bRenameSortClick();
  void bRenameClick();
  void bRename2Click();

  // An OK/Cancel question; true for OK. Tests replace it.
  std::function<bool(const QString& question)> Confirm;

  QLineEdit* edRenameDirectory;
  QLineEdit* edRenameFilter;
  QButtonGroup* rg_SortMethod;
  QPlainTextEdit* lbRenameOriginalList;
  QPlainTextEdit* MemoEditor;
  QLineEdit* edFind;
  QLineEdit* edReplace;
  QLineEdit* edAddStart;
  QLineEdit* edAddEnd;
  QPlainTextEdit* edRenameQueue;
  QFrame* cpanelRenameToBeRenamed;
  QPlainTextEdit* edRenameQueue2;

 signals:
  // Files of these folders were renamed.
  void filesChanged(const QStringList& folders);

 private:
  QWidget* BuildFolderRow();
  QWidget* BuildEditTools();
  void BuildConfirmPanel();
  void ShowQueue(QPlainTextEdit* view) const;
  // Replaces the selection of the modified list, or all of it, as one undo step.
  void EditModified(const std::function<QString(const QString&)>& change);

  IViewHost& Host;
  std::vector<TRenameItem> Queue;
};

}  // namespace tarnfox
