// Windows variant of the interpreter's records: the interpreter of the
// Windows build keeps its per-thread state out of reach, so there is
// nothing to switch.
#include "platform/interpreter_platform.h"

int InterpretersSwitchable(void) { return 0; }

void *CurrentInterpreter(void) { return nullptr; }

void UseInterpreter(void *) {}

void FreeCurrentInterpreter(void) {}

// The interpreter takes halts from other threads directly; no handler
// interrupts a thread.
void HoldThreadSignals(void) {}

void ReleaseThreadSignals(void) {}

size_t HeapBlockSize(void *) { return 0; }
