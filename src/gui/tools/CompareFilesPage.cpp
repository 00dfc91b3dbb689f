/*
 * Compares two files chosen in the two path boxes and shows a single verdict. The comparison runs
 * on a TJobRunner worker thread. Meanwhile a local event loop, ticking every 50 ms, copies the
 * worker's atomic byte counters into the progress bar and the status label. Pause and Cancel only
 * flip flags on the core's shared Control object, which both the runner and the comparer are built
 * on. SetRunning switches the page between its idle layout and its running layout, and the verdict
 * also goes to the main status line when the run ends.
 */
#include "gui/tools/CompareFilesPage.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "core/model/Core.h"
#include "core/model/JobRunner.h"
#include "core/support/Text.h"
#include "gui/OperationGuard.h"
#include "gui/QtBridge.h"
#include "gui/ViewHost.h"

namespace tarnfox {

namespace {

// Divides by 2^20 before formatting, so 3145728 bytes becomes 3.0 before IntToStrN formats it.
std::string Megabytes(int64_t bytes) { return IntToStrN(static_cast<double>(bytes) / 1048576.0); }

}  // namespace

TFormCompareFiles::TFormCompareFiles(IViewHost& host, QWidget* parent)
    : QWidget(parent), Host(host) {
  setObjectName("tsCompareFiles");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("File Compare", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  layout->addWidget(FileRow("File1", FilenameEditA1, "FilenameEditA1"));
  layout->addWidget(FileRow("File2", FilenameEditA2, "FilenameEditA2"));
  auto* buttons = new QHBoxLayout;
  bCompareFiles = Named(new QPushButton("Compare", this), "bCompareFiles");
  bPauseCompareFiles = Named(new QPushButton("Pause", this), "bPauseCompareFiles");
  bCancelCompareFiles = Named(new QPushButton("Cancel", this), "bCancelCompareFiles");
  connect(bCompareFiles, &QPushButton::clicked, this, &TFormCompareFiles::bCompareFilesClick);
  connect(bPauseCompareFiles, &QPushButton::clicked, this,
          &TFormCompareFiles::bPauseCompareFilesClick);
  connect(bCancelCompareFiles, &QPushButton::clicked, this,
          &TFormCompareFiles::bCancelCompareFilesClick);
  buttons->addWidget(bCompareFiles);
  buttons->addWidget(bPauseCompareFiles);
  buttons->addWidget(bCancelCompareFiles);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  labelCompareStatus = Named(new QLabel("Compare status:", this), "labelCompareStatus");
  layout->addWidget(labelCompareStatus);
  progressBarCompareFile = Named(new QProgressBar(this), "progressBarCompareFile");
  progressBarCompareFile->setRange(0, 100);
  layout->addWidget(progressBarCompareFile);
  edFileCompareResult = Named(new QLineEdit(this), "edFileCompareResult");
  edFileCompareResult->setReadOnly(true);
  edFileCompareResult->setFrame(false);
  edFileCompareResult->setAlignment(Qt::AlignCenter);
  QFont large = edFileCompareResult->font();
  large.setPointSizeF(large.pointSizeF() * 1.5);
  large.setBold(true);
  edFileCompareResult->setFont(large);
  layout->addWidget(edFileCompareResult);
  layout->addStretch(1);
  // Starts idle, so only Compare is visible and the Pause, Cancel and progress controls stay
  // hidden.
  SetRunning(false);
}

// `box` is an out-parameter that sets the caller's member pointer. The browse lambda copies that
// pointer into `target` and opens the dialog at the box's current text.
QWidget* TFormCompareFiles::FileRow(const char* label, QLineEdit*& box, const char* name) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(label, row));
  box = Named(new QLineEdit(row), name);
  layout->addWidget(box, 1);
  auto* browse = new QPushButton("...", row);
  QLineEdit* target = box;
  connect(browse, &QPushButton::clicked, this, [this, target] {
    const QString file =
        QFileDialog::getOpenFileName(this, "Choose a file", target->text(), "All files (*)");
    // A cancelled dialog returns an empty name, which leaves the box as it was.
    if (!file.isEmpty()) target->setText(file);
  });
  layout->addWidget(browse);
  return row;
}

void TFormCompareFiles::SetRunning(bool running) {
  bCompareFiles->setVisible(!running);
  bPauseCompareFiles->setVisible(running);
  bCancelCompareFiles->setVisible(running);
  progressBarCompareFile->setVisible(running);
  if (!running) labelCompareStatus->setText("Compare status:");
}

// Only FC_IDENTICAL gets the first style. Every other result, including errors, gets the second
// style.
void TFormCompareFiles::ShowVerdict(TFileCompareResult result) {
  const bool identical = result == FC_IDENTICAL;
  edFileCompareResult->setStyleSheet(identical ? "color: white; background: #2e8b57;"
                                               : "color: white; background: #c62828;");
  edFileCompareResult->setText(Q(CompareStatusToString(result)));
}

void TFormCompareFiles::bCompareFilesClick() {
  TTarnfoxCore& core = Host.Core();
  // Refuses to start while another operation, such as a scan or a second comparison, is
  // registered.
  if (Host.Operations().OperationInProgress()) {
    Host.PopupMsg("Another operation is in progress");
    return;
  }
  edFileCompareResult->setStyleSheet("color: black; background: white;");
  edFileCompareResult->setText("Comparing...");
  progressBarCompareFile->setValue(0);
  SetRunning(true);
  bPauseCompareFiles->setText("Pause");
  // Resetting to FC_EMPTY lets the end of this method tell whether any comparison actually ran.
  Result = FC_EMPTY;
  const std::string file1 = S(FilenameEditA1->text().trimmed());
  const std::string file2 = S(FilenameEditA2->text().trimmed());
  TFileState state1, state2;
  // A failed GetFileState is reported as "not found", whatever the real cause was.
  const bool exists1 = core.Platform.GetFileState(file1, &state1).ok();
  const bool exists2 = core.Platform.GetFileState(file2, &state2).ok();
  QString verdict;
  if (!exists1) {
    Host.AddErrorLine("file: " + Q(file1) + " not found");
  } else if (!exists2) {
    Host.AddErrorLine("file: " + Q(file2) + " not found");
  } else if (state1.Identity == state2.Identity) {
    // The same file under two names (a link, a bind mount, letter case on some file systems).
    core.UI.ShowMessage("File 1 and 2, both refer to the same file.");
  } else {
    // The comparison counts as an operation while it runs, so that no scan or other
    // comparison starts meanwhile; closing the stand-in ends it.
    QWidget operation;
    Host.Operations().RegisterProgressWindow(&operation);
    TJobRunner runner(core.Control);
    TContentComparer comparer(core.Platform, core.Control);
    // These counters are atomic because the worker writes them while the GUI thread's timer reads
    // them.
    std::atomic<int64_t> done{0}, size{0};
    // The worker lambda refers to locals by reference, and Join below keeps them alive until the
    // worker has ended.
    runner.Start([&] {
      Result = comparer.CompareContents(file1, file2, [&](int64_t bytes, int64_t total) {
        done = bytes;
        size = total;
      });
    });
    // The nested loop keeps the window responsive and quits once the runner reports it has
    // stopped.
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [&] {
      // The guard on size avoids dividing by zero before the total is known. For example, 50 MiB
      // done of 200 MiB gives 25.
      if (size > 0) progressBarCompareFile->setValue(static_cast<int>(done * 100 / size));
      const QString progress =
          Q("processed " + Megabytes(done) + " Mb of " + Megabytes(size) + " Mb");
      labelCompareStatus->setText(progress);
      if (!runner.Running()) loop.quit();
    });
    tick.start(50);
    loop.exec();
    // Joins only after the loop has seen the runner stop, so the join does not block the GUI for
    // long.
    runner.Join();
    operation.close();
    // Logs the comparer's recorded failure message only when the result is FC_ACCESS_VIOLATION.
    if (Result == FC_ACCESS_VIOLATION && !comparer.LastFailure().ok())
      Host.AddErrorLine(Q(comparer.LastFailure().Message()));
    ShowVerdict(Result);
    verdict = edFileCompareResult->text();
  }
  // When no comparison ran (a missing file or the same file twice), this removes the leftover
  // "Comparing..." text.
  if (verdict.isEmpty() && Result == FC_EMPTY) edFileCompareResult->clear();
  Host.SetStatus(nullptr, verdict);
  SetRunning(false);
}

// Toggles the shared pause flag, and the button label follows the new state.
void TFormCompareFiles::bPauseCompareFilesClick() {
  TScanControl& control = Host.Core().Control;
  const bool pause = !control.PauseRequested;
  control.PauseRequested = pause;
  bPauseCompareFiles->setText(pause ? "Resume" : "Pause");
}

// Sets the cancel flag. The runner then stops, the tick notices it, and bCompareFilesClick
// finishes.
void TFormCompareFiles::bCancelCompareFilesClick() { Host.Core().Control.CancelRequested = true; }

}  // namespace tarnfox
