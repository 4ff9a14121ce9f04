#pragma once
// POSIX: a descriptor that becomes readable once a stop has been asked for (StopSignals.h), for a
// wait on input to poll beside the input itself; -1 before catchStopSignals, which poll passes over.
int stopNoticeDescriptor();
