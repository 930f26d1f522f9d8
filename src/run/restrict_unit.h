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
//   ENVIRONMENT selector, GETENV, PUTENV) and reading and changing the
//   working directory (DIRECTORY): Rexx error 48, "Failure in system
//   service".
// - RXFNC: every external function but this library's own that change
//   nothing outside the script (BSF, BsfVersion, BsfInvokedBy, BsfGetTID,
//   BsfQueryRegisteredFunctions, BsfQueryAllFunctions), so neither the
//   functions of other libraries that the process registered nor
//   BsfLoadJava, BsfUnloadJava, BsfDropFuncs and the like: Rexx error 43.
// Safe mode still reaches files by name (it refuses opening for writing
// only where STREAM asks, and no reading at all), so for the run the unit
// also closes the file system to its thread's interpreter (file_guard.h):
// every open, query, test and resolution of a named file is refused, as
// "file", and the stream functions fail with Rexx error 40.27. The default
// input and output stay open. Where the platform can guard files but the
// guard could not be readied, the run is not started (RUN_NOT_GUARDED);
// where it has no means at all, the files stay open to the script.
// Each refusal is reported to the unit's owner, which answers the text of a
// trace line that the script's error stream and the run's error text get.
#ifndef KELVANE_RUN_RESTRICT_UNIT_H
#define KELVANE_RUN_RESTRICT_UNIT_H

#include <cstddef>

#include "platform/file_guard.h"
#include "run/run_record.h"

// Reports one refusal: what was refused ("host command", "environment",
// "working directory", "external function", "file"), the command, name or
// function (`detail`,
// `detailLength` bytes of Rexx text) and the Rexx error the refusal raises
// (0: none). Returns the trace line to write, a malloc'd NUL-terminated text
// the unit frees, or null for the unit's own.
typedef char *(*RestrictionReport)(void *context, const char *what,
                                   const char *detail, size_t detailLength,
                                   int errorNumber);

struct RestrictUnitState {
  RestrictionReport report;
  void *context;
  // The unit's own while the run goes: the thread's file guard, and the
  // name last refused (malloc'd), since one open may try a name in several
  // modes and is told once.
  FileGuard files;
  char *lastRefusedFile;
};

extern const RunUnit restrictUnit;

#endif
