// The platform side of a script run for Java: stopping a run from another
// thread, and catching what the interpreter writes to the standard error
// stream while it parses a script. Each operating system has its own file in
// src/platform/ with exactly these signatures.
#ifndef KELVANE_RUN_PLATFORM_H
#define KELVANE_RUN_PLATFORM_H

#include <cstddef>
#include <cstdint>

// The calling thread, in the form SignalHaltToThread takes.
uintptr_t CurrentRunThread(void);

// Asks the interpreter running on `thread` to raise HALT. The interpreter
// takes a halt request only on its own thread, so the Linux build interrupts
// the thread with a signal whose handler calls `onHaltSignal` there; where
// the interpreter takes requests for other threads, it is asked directly and
// `onHaltSignal` is not used. `thread` must be running a script for Java for
// the whole call.
void SignalHaltToThread(uintptr_t thread, void (*onHaltSignal)(void));

// Runs `onSignal` on `thread`, which is running a script for Java, in a
// signal handler there, and returns 1; 0 where the platform has no way to
// (the Windows build), and then nothing happens. The handler may interrupt
// any code of the thread: `onSignal` touches only atomics and the
// interpreter's halt flag.
int SignalThread(uintptr_t thread, void (*onSignal)(void));

// Asks the interpreter to raise HALT in the calling thread's script.
// Async-signal-safe where SignalHaltToThread uses a signal.
void HaltThisThread(void);

// While the interpreter parses a script it writes its syntax errors to
// standard error directly, not through any exit. BeginStderrCapture diverts
// the process's standard error into a buffer and answers 1, or answers 0
// when it cannot (then EndStderrCapture gives nothing). EndStderrCapture
// puts standard error back, passes on whatever else was written meanwhile,
// and returns the interpreter's lines about the program `programName`
// ("Error N running "NAME"..." and the "Error N.M" lines after it) as a
// malloc'd, NUL-terminated text that the caller frees, or null. Scripts on
// other threads go on writing their own error lines meanwhile; those are
// passed on too, unless their program has the same name. The pair
// serialises all threads: the window must not contain Java code or another
// run.
int BeginStderrCapture(const char *programName);
char *EndStderrCapture(void);

// The running interpreter's version text, as its own version call gives it
// ("" where the interpreter has none); made once, valid for the process.
const char *InterpreterVersion(void);

// The lock of the cache of tokenised images (src/run/image_cache.cpp),
// usable from the moment the library is loaded. Its holder calls nothing
// that takes another lock.
void LockImageCache(void);
void UnlockImageCache(void);

#endif
