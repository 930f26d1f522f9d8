// The interpreters of one thread: the thread's own, and a spare one in
// which the thread parses the scripts of its nested runs
// (nested_run_guard.cpp), each with what this library has registered in it.
//
// Regina keeps exit and function registrations in the interpreter, so an
// interpreter made fresh (the spare, or one in place of a retired one) has
// none of them. The units that register an exit once and keep it
// registered (the capture exit, the initialisation and termination exits,
// the late-halt exit) therefore mark that in the record of the interpreter
// they registered it in, not in a flag of the thread.
#ifndef KELVANE_RUN_THREAD_INTERPRETERS_H
#define KELVANE_RUN_THREAD_INTERPRETERS_H

#include <cstddef>

enum {
  INTERPRETER_HAS_CAPTURE_EXIT = 1,
  INTERPRETER_HAS_LIFE_EXITS = 2,
  INTERPRETER_HAS_LATE_HALT_EXIT = 4,
  INTERPRETER_HAS_TRACEBACK_ROOM = 8,
  // The exits that run units ask for (run_record.h).
  INTERPRETER_HAS_FUNCTION_EXIT = 16,
  INTERPRETER_HAS_COMMAND_EXIT = 32,
  INTERPRETER_HAS_ENVIRONMENT_EXIT = 64
};

struct InterpreterRecord {
  void *interpreter;       // interpreter_platform.h; null until known
  unsigned registrations;  // INTERPRETER_HAS_* bits
  size_t lostBytes;        // what its runs have lost so far (retirement)
  int ours;                // made by this library: it may be freed
};

// The record of the calling thread's current interpreter.
InterpreterRecord *CurrentInterpreterRecord(void);

// 1 when the calling thread's current interpreter was made by this
// library: the spare, or the thread's own when Java came first on the
// thread (host.h, ThreadInterpreterMadeHere).
int CurrentInterpreterIsOurs(void);

// The registration bits of the calling thread's current interpreter.
unsigned *CurrentInterpreterRegistrations(void);

// Switches the calling thread to its spare interpreter, made the first
// time, and back. Between the two no program runs in the spare.
void EnterSpareInterpreter(void);
void LeaveSpareInterpreter(void);

// Frees the calling thread's current interpreter, which must be ours and
// run no program, and makes a fresh one in its place, which `setUp` (may be
// null) prepares. Its record starts anew.
void RenewCurrentInterpreter(void (*setUp)(void));

#endif
