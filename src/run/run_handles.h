// Handles by which other threads reach a running script: a run publishes
// its record under a fresh handle once a halt may reach it, and withdraws it
// before the record goes. A halt or a stack check that comes with a handle
// no longer (or never) published finds nothing and does nothing, so a
// handle that another thread still holds after its run never leads to
// freed memory. Handles are never reused.
#ifndef KELVANE_RUN_RUN_HANDLES_H
#define KELVANE_RUN_RUN_HANDLES_H

#include "run/run_record.h"

// Publishes `run` and returns its handle, never 0. Withdrawn with
// WithdrawRunHandle before the record ends.
long long PublishRunHandle(RunRecord *run);
void WithdrawRunHandle(RunRecord *run);

// Asks the run published under `handle` to halt (RequestRunHalt). 0 when
// no run has that handle now.
int HaltRunWithHandle(long long handle);

// Asks the run published under `handle` to check its stack
// (RequestStackCheck): 1 when asked or when no run has that handle now,
// 0 where the platform cannot ask the run's thread.
int CheckRunStackWithHandle(long long handle);

#endif
