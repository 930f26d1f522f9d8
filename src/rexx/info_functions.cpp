// BsfVersion, BsfInvokedBy, BsfShowErrorMessage and BsfGetTID: process-wide
// facts that need nothing of Java.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "registry/globals.h"
#include "rexx/functions.h"
#include "text/contract.h"

// Each handler answers with a short text that SetShortResult puts into the result buffer.
// BsfShowErrorMessage alone looks at its arguments and can refuse a call; the others ignore
// whatever they are given. It is also the one that changes shared state, the flag
// bShowErrorString, and does so only once the argument has been accepted.
KELVANE_SAA_ENTRY APIRET APIENTRY BsfVersion(PCSZ name, ULONG argc,
                                             PRXSTRING argv, PCSZ queue,
                                             PRXSTRING result) {
  SetShortResult(result, KELVANE_VERSION_TEXT);
  return REXX_CALL_OK;
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfInvokedBy(PCSZ name, ULONG argc,
                                               PRXSTRING argv, PCSZ queue,
                                               PRXSTRING result) {
  // Any value but the two tested gives "2", as after BsfLoadJava has stored BSF_INVOKED_BY_REXX.
  SetShortResult(result, bsfInvokedBy == BSF_INVOKED_BY_NONE   ? "0"
                         : bsfInvokedBy == BSF_INVOKED_BY_JAVA ? "1"
                                                               : "2");
  return REXX_CALL_OK;
}

// The new setting, read as a %d conversion would read it; 0 when the
// argument holds no number, or one other than 0 and 1.
static int ReadShowErrorSetting(const RXSTRING *argument, int *setting) {
  CountedNumber number = ReadCountedNumber(argument);
  // The sign counts only with a nonzero magnitude: -0 is accepted as 0, while -1 and 2 are refused
  // and leave *setting untouched.
  if (!number.found || number.overflow || number.magnitude > 1 ||
      (number.negative && number.magnitude != 0))
    return 0;
  *setting = static_cast<int>(number.magnitude);
  return 1;
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfShowErrorMessage(PCSZ name, ULONG argc,
                                                      PRXSTRING argv,
                                                      PCSZ queue,
                                                      PRXSTRING result) {
  if (argc > 1) return REXX_CALL_INCORRECT;
  if (argc == 1) {
    int setting = 0;
    if (!ReadShowErrorSetting(&argv[0], &setting)) return REXX_CALL_INCORRECT;
    bShowErrorString = setting;
  }
  // Without an argument this is a pure query; with one, the answer is the new setting, not the
  // previous one.
  SetShortResult(result, bShowErrorString ? "1" : "0");
  return REXX_CALL_OK;
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfGetTID(PCSZ name, ULONG argc,
                                            PRXSTRING argv, PCSZ queue,
                                            PRXSTRING result) {
  // Even a 64-bit unsigned long needs at most 20 digits and the terminator.
  char text[32] = {0};
  std::snprintf(text, sizeof text, "%lu", CurrentTid());
  SetShortResult(result, text);
  return REXX_CALL_OK;
}
