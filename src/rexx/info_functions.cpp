// BsfVersion, BsfInvokedBy, BsfShowErrorMessage and BsfGetTID: process-wide
// facts that need nothing of Java.
#include <cstdio>
#include <cstring>

#include "text/contract.h"
#include "rexx/functions.h"
#include "registry/globals.h"
#include "platform/platform.h"

KELVANE_REXX_FUNCTION(BsfVersion) {
  SetShortResult(result, KELVANE_VERSION_TEXT);
  return REXX_CALL_OK;
}

KELVANE_REXX_FUNCTION(BsfInvokedBy) {
  SetShortResult(result, bsfInvokedBy == 0   ? "0"
                         : bsfInvokedBy == 1 ? "1"
                                             : "2");
  return REXX_CALL_OK;
}

// The new setting, read as a %d conversion would read it; 0 when the
// argument holds no number, or one other than 0 and 1.
static int ReadShowErrorSetting(const RXSTRING *argument, int *setting) {
  CountedNumber number = ReadCountedNumber(argument);
  if (!number.found || number.overflow || number.magnitude > 1 ||
      (number.negative && number.magnitude != 0))
    return 0;
  *setting = static_cast<int>(number.magnitude);
  return 1;
}

KELVANE_REXX_FUNCTION(BsfShowErrorMessage) {
  if (argc > 1) return REXX_CALL_INCORRECT;
  if (argc == 1) {
    int setting = 0;
    if (!ReadShowErrorSetting(&argv[0], &setting)) return REXX_CALL_INCORRECT;
    bShowErrorString = setting;
  }
  SetShortResult(result, bShowErrorString ? "1" : "0");
  return REXX_CALL_OK;
}

KELVANE_REXX_FUNCTION(BsfGetTID) {
  char text[32] = {0};
  std::snprintf(text, sizeof text, "%lu", CurrentTid());
  SetShortResult(result, text);
  return REXX_CALL_OK;
}
