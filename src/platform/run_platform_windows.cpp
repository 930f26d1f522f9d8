// Windows variant of the run platform. The interpreter's RexxSetHalt takes a
// request for any thread of the process, and parse errors are left on
// standard error.
#include <windows.h>

#include "platform/rexx_api.h"
#include "platform/run_platform.h"

uintptr_t CurrentRunThread(void) {
  return static_cast<uintptr_t>(GetCurrentThreadId());
}

void SignalHaltToThread(uintptr_t thread, void (*)(void)) {
  RexxSetHalt(static_cast<LONG>(GetCurrentProcessId()),
              static_cast<LONG>(thread));
}

// No signal reaches another thread here.
int SignalThread(uintptr_t, void (*)(void)) { return 0; }

void HaltThisThread(void) {
  RexxSetHalt(static_cast<LONG>(GetCurrentProcessId()),
              static_cast<LONG>(GetCurrentThreadId()));
}

int BeginStderrCapture(const char *) { return 0; }

char *EndStderrCapture(void) { return nullptr; }

// A slim lock needs no initialisation: it is usable before any code runs.
static SRWLOCK imageCacheLock = SRWLOCK_INIT;

void LockImageCache(void) { AcquireSRWLockExclusive(&imageCacheLock); }

void UnlockImageCache(void) { ReleaseSRWLockExclusive(&imageCacheLock); }

// The interpreter of this build has no call that tells its version.
const char *InterpreterVersion(void) { return ""; }
