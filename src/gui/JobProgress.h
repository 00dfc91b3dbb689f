// A long operation behind the "Please wait" window: the job runs on a TJobRunner's worker while
// a local event loop keeps the program responsive and ticks every 100 ms. The pages only say
// what a tick shows beyond the spinner and the status line.
#pragma once

#include <QPointer>
#include <functional>

namespace tarnfox {

class IViewHost;
class TFormPleaseWait;
class TJobRunner;

class TJobProgress {
 public:
  // Creates the progress window (owned by the host's window, deleted once closed) and registers
  // it with the host's operation guard. Not shown before Run.
  TJobProgress(IViewHost& host, TJobRunner& runner);
  // Closes the window when it is still open: the operation has ended.
  ~TJobProgress();
  TJobProgress(const TJobProgress&) = delete;
  TJobProgress& operator=(const TJobProgress&) = delete;

  // Null once the window has gone (closed by the user or the program).
  TFormPleaseWait* Window() const { return Progress; }

  // Shows the window, starts `body` on the runner and returns once the body has ended and the
  // worker has been joined. Every tick advances the spinner, shows the runner's status line A,
  // then calls `onTick`. Returns false when the program began closing first (the worker has been
  // joined then too).
  bool Run(std::function<void()> body, const std::function<void()>& onTick = {});

  // Longest gap between two ticks of the last Run, in milliseconds (for the benchmarks).
  double LongestTickGapMs() const { return LongestGapMs; }

 private:
  IViewHost& Host;
  TJobRunner& Runner;
  QPointer<TFormPleaseWait> Progress;
  double LongestGapMs = 0;
};

}  // namespace tarnfox
