// The thirteen external functions of the package and their tables.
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
KELVANE_SAA_ENTRY APIRET APIENTRY BsfQueryRegisteredFunctions(PCSZ name,
                                                              ULONG argc,
                                                              PRXSTRING argv,
                                                              PCSZ queue,
                                                              PRXSTRING result);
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

enum { API_FNC_COUNT = 13, API_FNC_LOAD_COUNT = 12, API_FNC_JAVA_COUNT = 9 };

extern const char *const ApiFncTable[API_FNC_COUNT];
extern RexxFunctionHandler *const PApiFncTable[API_FNC_COUNT];
extern const char *const ApiFncTableOrdered[API_FNC_COUNT];
extern const char *const ApiFncTable4Java[API_FNC_JAVA_COUNT];
extern RexxFunctionHandler *const PApiFncTable4Java[API_FNC_JAVA_COUNT];

// Registers on the calling thread the nine functions that a script started
// from Java may call (ApiFncTable4Java), unless BSF is registered there
// already; a failed registration does not stop the others. Regina keeps
// registrations per thread, so jniRegisterBSF and every native method that
// runs a script call this on their own thread. It prepares the thread's
// interpreter first (host.h): on a thread that Java made, its query is the
// thread's first interpreter call.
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
