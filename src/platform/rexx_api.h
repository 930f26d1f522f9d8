// The Rexx interpreter interface: the classic SAA calls through the
// interpreter's own rexxsaa.h, plus the two termination queries that some
// interpreters lack and this layer then supplies.
#ifndef KELVANE_REXX_API_H
#define KELVANE_REXX_API_H

#include "platform/export.h"

#define INCL_REXXSAA
#include <rexxsaa.h>

// RexxWaitForTermination returns once every Rexx activity started in this
// process has wound down; RexxDidRexxTerminate answers nonzero once that is
// the case.
//
// Where the interpreter runs a script wholly inside RexxStart, on the calling
// thread, no Rexx activity outlives that call. Then, once RexxStart has
// returned, RexxDidRexxTerminate answers nonzero and RexxWaitForTermination
// returns at once; the platform layer supplies exactly that. Where the
// interpreter exports both calls itself, they are imported instead.
extern "C" {
void APIENTRY RexxWaitForTermination(void);
APIRET APIENTRY RexxDidRexxTerminate(void);
}

// The linkage of an external function handler: exported under its own,
// unmangled name. Each handler writes its signature out:
//   KELVANE_SAA_ENTRY APIRET APIENTRY BSF(PCSZ name, ULONG argc,
//                                         PRXSTRING argv, PCSZ queue,
//                                         PRXSTRING result)
// with the name it is called by, its arguments, the current queue's name and
// the interpreter's result buffer.
#define KELVANE_SAA_ENTRY extern "C" KELVANE_EXPORT

// Return codes of an external function: success, and the incorrect call that
// makes the interpreter raise its error 40.
enum { REXX_CALL_OK = 0, REXX_CALL_INCORRECT = 40 };

// RexxStart refuses more arguments than this (Regina's MAX_ARGS_TO_REXXSTART)
// with a bare "Failure during initialization".
enum { REXX_START_ARGUMENTS_MAX = 32 };

// Size of the result buffer that the interpreter hands to a function.
enum { REXX_RESULT_BUFFER_SIZE = 256 };

#endif
