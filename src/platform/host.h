// What the library does so that it never harms the process that hosts it:
// the signal handlers stay the host's.
#ifndef KELVANE_HOST_H
#define KELVANE_HOST_H

// Regina sets up an interpreter for each thread on that thread's first
// interpreter call, and installs its own handlers for SIGINT, SIGTERM and
// SIGHUP while doing so. Every native method that Java calls and that may
// reach the interpreter calls this first: on the thread's first use it lets
// the interpreter set itself up and puts back the handlers that were in
// force before, so that the Java VM's handlers stay in force when Java came
// first. Later calls on the same thread do nothing.
void PrepareInterpreterOnThisThread(void);

// The same set-up for a thread that has no interpreter now, whether or not
// it had one before (interpreter_platform.h): the interpreter is made and
// the host's handlers are put back.
void SetUpInterpreterKeepingHostSignals(void);

// 1 when PrepareInterpreterOnThisThread found the calling thread without an
// interpreter and made its first one (Java came first on this thread); 0
// when the thread had one already (a Rexx program's, or a host's own), or
// where interpreters cannot be told apart (interpreter_platform.h).
int ThreadInterpreterMadeHere(void);

#endif
