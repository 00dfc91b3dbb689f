/*
 * Runs a job on the runner's worker while a local QEventLoop, driven by a 100 ms timer, keeps the
 * GUI responsive and refreshes the progress window. The loop ends when the runner stops running or
 * the program starts closing, and Run joins the worker in both cases.
 */
#include "gui/JobProgress.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

#include "core/model/JobRunner.h"
#include "gui/OperationGuard.h"
#include "gui/ViewHost.h"
#include "gui/widgets/PleaseWait.h"

namespace tarnfox {

TJobProgress::TJobProgress(IViewHost& host, TJobRunner& runner)
    : Host(host), Runner(runner), Progress(new TFormPleaseWait(host.HostWindow(), runner.Control)) {
  Host.Operations().RegisterProgressWindow(Progress);
}

TJobProgress::~TJobProgress() {
  // Progress is a QPointer, so it is null here once the window has already been closed and
  // deleted.
  if (Progress) Progress->close();
}

bool TJobProgress::Run(std::function<void()> body, const std::function<void()>& onTick) {
  using Clock = std::chrono::steady_clock;
  if (Progress) Progress->ShowCentered();
  Runner.Start(std::move(body));
  LongestGapMs = 0;
  auto lastTick = Clock::now();

  QEventLoop loop;
  QTimer ticker;
  ticker.setInterval(100);
  bool closing = false;
  // LongestGapMs keeps the largest gap between consecutive timeouts, with the first gap measured
  // from the job's start.
  QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
    const auto now = Clock::now();
    LongestGapMs =
        std::max(LongestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
    lastTick = now;
    if (Progress) {
      Progress->StepIt();
      Host.SetStatus(Progress, QString::fromStdString(Runner.Control.GetThreadStatusA()));
    }
    if (onTick) onTick();
    // Closing is checked first, so a close request wins even when the job has also ended by this
    // tick.
    if (Runner.Control.ApplicationClosing) {
      closing = true;
      loop.quit();
    } else if (!Runner.Running()) {
      loop.quit();
    }
  });
  ticker.start();
  loop.exec();
  ticker.stop();
  Runner.Join();
  return !closing;
}

}  // namespace tarnfox
