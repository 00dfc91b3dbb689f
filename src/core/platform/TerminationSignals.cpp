/*
 * Turns SIGINT and SIGTERM into pipe events: WatchTerminationSignals makes a non-blocking pipe and
 * installs a handler that writes one byte per signal to its write end. The caller waits on the
 * returned read end and drains it with ClearTerminationSignals.
 */
#include "core/platform/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tarnfox {

namespace {

int WriteEnd = -1;

void OnTerminationSignal(int) {
  const int saved = errno;  // the interrupted code may be about to read errno
  const char byte = 1;
  (void)!write(WriteEnd, &byte, 1);
  errno = saved;
}

}  // namespace

int WatchTerminationSignals() {
  int ends[2];
  // With a non-blocking write end, the handler never stalls on a full pipe; that write just fails.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  WriteEnd = ends[1];
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(ends[0]);
    close(ends[1]);
    WriteEnd = -1;
    return -1;
  }
  return ends[0];
}

void ClearTerminationSignals(int readEnd) {
  char buffer[64];
  // Stops once read returns 0 or -1, which is EAGAIN when the non-blocking pipe is empty.
  while (read(readEnd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace tarnfox
