#pragma once

namespace strandel {

// Requests from outside to stop the program: Ctrl-C, a termination request, the
// terminal going away. The first one is only recorded, so that the program can
// finish its work and exit; a second one ends the process at once, with the
// status of that request.
enum class StopRequest { none, interrupt, terminate, hangup };

// Installs the handlers: on POSIX systems for SIGINT, SIGTERM and SIGHUP; on
// Windows for Ctrl-C and Ctrl-Break (interrupt), closing the console window
// (hangup), logging off and shutting down (terminate). Where they cannot be
// installed, the system's own handling stays: the process ends at once.
void watchStopRequests();

// The first request received since watchStopRequests, or none. Safe to call from
// any thread at any time.
StopRequest pendingStopRequest();

// The exit status that tells a caller the program ended on `request`: 128 plus
// the signal number, as shells report it (130 for an interrupt, 143 for a
// termination request, 129 for a hangup); 0 for none.
int stopExitStatus(StopRequest request);

}  // namespace strandel
