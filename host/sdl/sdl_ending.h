// How the SDL back end's program ends on a signal, and what it leaves
// behind: nothing.  SIGTERM, SIGINT and SIGHUP end the program as its
// window's close does (the options kept): the next look at the message
// queue closes the main window, and a box showing is taken away at once;
// a second such signal ends the program where it stands.  Every process
// the program forks (the renderer check's child, the library's message
// box) dies with it, however it ends, SIGKILL included.
#pragma once

namespace host::detail {

// From the back end's start to its stop.
void WatchEndSignals();
void ForgetEndSignals();
// The signal that asked the program to end; 0 while none has.
int EndSignal();
// Around a box the library shows in a child process of its own.
void BoxShowing(bool showing);

}  // namespace host::detail
