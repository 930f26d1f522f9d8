// The calling thread's interpreter instance, as the interpreter library
// keeps it.
//
// Regina keeps everything of a thread's interpreter (its programs, their
// variables, files, environments, exit and function registrations, its
// memory) in one record that it finds through a thread-specific key of its
// own, and makes a fresh record on a thread's first interpreter call. These
// calls let a thread set its record aside, have a fresh one made, and put
// the first back, so that one thread can run a script in an interpreter of
// its own while another program waits in the first. Each operating system
// has its own file in src/platform/ with exactly these signatures; where
// the interpreter's records cannot be reached, InterpretersSwitchable
// answers 0 and the other calls do nothing.
#ifndef KELVANE_INTERPRETER_PLATFORM_H
#define KELVANE_INTERPRETER_PLATFORM_H

#include <cstddef>

// 1 when the calls below work. The first call finds the interpreter's key,
// once per process, on a thread of its own.
int InterpretersSwitchable(void);

// The calling thread's interpreter, opaque; null while it has none.
void *CurrentInterpreter(void);

// Makes `interpreter` (from CurrentInterpreter, or null) the calling
// thread's. With null, the thread's next interpreter call makes a fresh
// one. The interpreter set aside is neither changed nor freed.
void UseInterpreter(void *interpreter);

// Frees the calling thread's interpreter with everything it holds; the
// thread then has none. Only for an interpreter that runs no program.
void FreeCurrentInterpreter(void);

// Holds back the calling thread's asynchronous signals until the matching
// ReleaseThreadSignals, which delivers those that came meanwhile; pairs
// nest, and only the outermost release lets signals through. Around every
// change of the thread's interpreter: Regina gives the thread's record
// under its key before it fills the record in (mt_posix.c,
// ReginaInitializeThread) and frees a record before it clears the key
// (IfcReginaCleanup), so a handler that calls the interpreter (a host's
// RexxSetHalt) would find a record half made or freed, or, while the
// thread is in another interpreter, set its halt where the program it was
// meant for never sees it. Faults of the code itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS) stay open.
void HoldThreadSignals(void);
void ReleaseThreadSignals(void);

// The usable size of a block of the C heap, which the interpreter's memory
// is taken from; 0 where it cannot be told.
size_t HeapBlockSize(void *block);

#endif
