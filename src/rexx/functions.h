// The thirteen external functions of the package and the helpers they share.
// The table that lists them is rexx/package_table.h.
#ifndef KELVANE_FUNCTIONS_H
#define KELVANE_FUNCTIONS_H

#include "platform/export.h"
#include "platform/rexx_api.h"

KELVANE_SAA_ENTRY APIRET APIENTRY BSF(PCSZ name, ULONG argc, PRXSTRING argv,
                                      PCSZ queue, PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfDropFuncs(PCSZ name, ULONG argc,
                                               PRXSTRING argv, PCSZ queue,
                                               PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfInvokedBy(PCSZ name, ULONG argc,
                                               PRXSTRING argv, PCSZ queue,
                                               PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfLoadJava(PCSZ name, ULONG argc,
                                              PRXSTRING argv, PCSZ queue,
                                              PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfQueryAllFunctions(PCSZ name, ULONG argc,
                                                       PRXSTRING argv,
                                                       PCSZ queue,
                                                       PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfQueryRegisteredFunctions(
    PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfShowErrorMessage(PCSZ name, ULONG argc,
                                                      PRXSTRING argv,
                                                      PCSZ queue,
                                                      PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfUnloadJava(PCSZ name, ULONG argc,
                                                PRXSTRING argv, PCSZ queue,
                                                PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfVersion(PCSZ name, ULONG argc,
                                             PRXSTRING argv, PCSZ queue,
                                             PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfAttachToTID(PCSZ name, ULONG argc,
                                                 PRXSTRING argv, PCSZ queue,
                                                 PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfDetach(PCSZ name, ULONG argc,
                                            PRXSTRING argv, PCSZ queue,
                                            PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfGetTID(PCSZ name, ULONG argc,
                                            PRXSTRING argv, PCSZ queue,
                                            PRXSTRING result);
KELVANE_SAA_ENTRY APIRET APIENTRY BsfLoadFuncs(PCSZ name, ULONG argc,
                                               PRXSTRING argv, PCSZ queue,
                                               PRXSTRING result);

// Registers on the calling thread the nine functions that a script started
// from Java may call (ApiFncTable4Java), unless BSF is registered there
// already; a failed registration does not stop the others. Regina keeps
// registrations in the interpreter, so jniRegisterBSF calls this on its own
// thread, and every native method that runs a script has it called in the
// interpreter the script runs in.
void RegisterJavaFunctionsOnThisThread(void);

// A decimal number read from the start of a counted argument the way the
// scanf conversions read one: white space skipped, an optional sign, then
// digits, the rest ignored. `found` is 0 when no digit follows; a magnitude
// beyond ULONG_MAX sets `overflow` and saturates.
struct CountedNumber {
  int found;
  int negative;
  int overflow;
  unsigned long magnitude;
};
CountedNumber ReadCountedNumber(const RXSTRING *argument);

// Writes to standard error why `function` could not tear Java down:
// `teardown` is TearDownJavaWhenIdle's refusal.
void ReportTeardownRefused(const char *function, int teardown);

// Writes a short text (at most 255 bytes) into the interpreter's result
// buffer, NUL-terminated, and sets the result length.
void SetShortResult(PRXSTRING result, const char *text);

#endif
