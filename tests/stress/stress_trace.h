// What each thread of the stress runs now, for the report of a process that
// dies, and, with --trace, every script as it starts.
#ifndef KELVANE_TESTS_STRESS_STRESS_TRACE_H
#define KELVANE_TESTS_STRESS_STRESS_TRACE_H

#include <string>

enum { STRESS_SLOTS_MAX = 128 };

void StressTraceOn(void);
bool StressTracing(void);

// Makes a sanitizer's report of a fatal error end with the scripts that the
// threads were running (sanitizer builds only).
void StressTraceArmCrashReport(void);

// Thread `slot` starts `script` (step `step` of the slot); and has ended it.
void NoteStepStarted(int slot, long step, const std::string &script);
void NoteStepEnded(int slot);

#endif
