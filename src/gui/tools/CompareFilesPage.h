// The page "File Compare": two files compared byte by byte (FileCompare.h), with a progress
// bar, Pause and Cancel on the page itself, and one verdict in green (identical) or red.
#pragma once

#include <QWidget>

#include "core/duplicates/FileCompare.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tarnfox {

class IViewHost;

class TFormCompareFiles : public QWidget {
  Q_OBJECT

 public:
  TFormCompareFiles(IViewHost& host, QWidget* parent);

  // Compares the two files of the boxes; returns once the comparison has ended, the window
  // staying responsive meanwhile.
  void bCompareFilesClick();
  void bPauseCompareFilesClick();
  void bCancelCompareFilesClick();

  TFileCompareResult LastResult() const { return Result; }

  QLineEdit* FilenameEditA1;
  QLineEdit* FilenameEditA2;
  QPushButton* bCompareFiles;
  QPushButton* bPauseCompareFiles;
  QPushButton* bCancelCompareFiles;
  QLabel* labelCompareStatus;
  QProgressBar* progressBarCompareFile;
  QLineEdit* edFileCompareResult;

 private:
  QWidget* FileRow(const char* label, QLineEdit*& box, const char* name);
  void ShowVerdict(TFileCompareResult result);
  void SetRunning(bool running);

  IViewHost& Host;
  TFileCompareResult Result = FC_EMPTY;
};

}  // namespace tarnfox
