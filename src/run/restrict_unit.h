// The restricted interpreter of a run for a script the host did not write.
//
// Regina's own restricted ("safe") mode, asked for with RXRESTRICTED in the
// call type of RexxStart, refuses inside the interpreter, as Rexx error 95:
// LINEOUT and CHAROUT to any stream (the default output included; SAY
// still writes), opening a stream for writing with STREAM, RXFUNCADD and
// RXFUNCDEFINE, setting environment variables through VALUE, POPEN,
// STORAGE, commands to its own shell environments, and calls of external
// routines (checked in Regina 3.6: files.c, library.c, builtin.c, envir.c,
// expr.c, interprt.c, unxfuncs.c, arxfuncs.c). The unit asks for that mode
// and refuses with the interpreter's exits what the mode lets through:
// - RXCMD: every host command, whatever its environment (the "BSF"
//   environment of script runs included). It fails with rc -1, which Regina
//   reports as a failed command (ERROR or FAILURE, trace "+++ RC=-1 +++").
// - RXENV: reading and setting environment variables (VALUE with the
//   ENVIRONMENT selector, GETENV, PUTENV) and changing the working
//   directory: Rexx error 48, "Failure in system service".
// - RXFNC: every external function but this library's own that change
//   nothing outside the script (BSF, BsfVersion, BsfInvokedBy, BsfGetTID,
//   BsfQueryRegisteredFunctions, BsfQueryAllFunctions), so neither the
//   functions of other libraries that the process registered nor
//   BsfLoadJava, BsfUnloadJava, BsfDropFuncs and the like: Rexx error 43.
// Each refusal is reported to the unit's owner, which answers the text of a
// trace line that the script's error stream and the run's error text get.
#ifndef KELVANE_RUN_RESTRICT_UNIT_H
#define KELVANE_RUN_RESTRICT_UNIT_H

#include <cstddef>

#include "run/run_record.h"

// Reports one refusal: what was refused ("host command", "environment",
// "external function"), the command, name or function (`detail`,
// `detailLength` bytes of Rexx text) and the Rexx error the refusal raises
// (0: none). Returns the trace line to write, a malloc'd NUL-terminated text
// the unit frees, or null for the unit's own.
typedef char *(*RestrictionReport)(void *context, const char *what,
                                   const char *detail, size_t detailLength,
                                   int errorNumber);

struct RestrictUnitState {
  RestrictionReport report;
  void *context;
};

extern const RunUnit restrictUnit;

#endif
