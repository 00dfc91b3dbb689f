// SIGINT and SIGTERM as something an event loop can wait for: each signal writes one byte to a
// pipe, whose read end the desktop program watches, so that a killed window ends the way a
// closed one does (its temporary snapshot deleted) instead of dying on the spot.
#pragma once

namespace tarnfox {

// Installs the handlers; returns the pipe's read end (non-blocking), or -1 when the pipe or a
// handler cannot be set up (the default handling then stays).
int WatchTerminationSignals();
// Reads away the bytes the signals have written.
void ClearTerminationSignals(int readEnd);

}  // namespace tarnfox
