#pragma once
// The signals that ask a run to stop before its end: SIGINT (Ctrl+C) and SIGTERM, what a batch
// scheduler sends at a time limit; on Windows Ctrl+C and Ctrl+Break. Caught, they only note the
// request, so that the run ends between two rows rather than inside one. The same signal a second
// time ends the program at once, as it would uncaught.
void catchStopSignals();
// 0 until a stop has been asked for; then the exit status that it calls for, 128 and the signal's
// number as a shell reports a program ended by it: 130 for SIGINT, 143 for SIGTERM.
int stopStatus();
