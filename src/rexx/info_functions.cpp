// BsfVersion, BsfInvokedBy, BsfShowErrorMessage and BsfGetTID: process-wide
// facts that need nothing of Java.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "kelvane/contract.h"
#include "kelvane/functions.h"
#include "kelvane/globals.h"
#include "kelvane/platform.h"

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

// Reads the new setting as a %d conversion would. The argument is a counted
// string, so its number is copied and terminated before sscanf sees it;
// leading white space is skipped first so that it cannot crowd the number
// out of the copy.
static int ReadShowErrorSetting(const RXSTRING *argument, int *setting) {
  if (argument->strptr == nullptr) return 0;
  size_t start = 0;
  while (start < argument->strlength &&
         std::isspace(static_cast<unsigned char>(argument->strptr[start])))
    ++start;
  char text[32];
  size_t length = argument->strlength - start;
  if (length > sizeof text - 1) length = sizeof text - 1;
  std::memcpy(text, argument->strptr + start, length);
  text[length] = '\0';
  return std::sscanf(text, "%d", setting) == 1;
}

KELVANE_REXX_FUNCTION(BsfShowErrorMessage) {
  if (argc > 1) return REXX_CALL_INCORRECT;
  if (argc == 1) {
    int setting = 0;
    if (!ReadShowErrorSetting(&argv[0], &setting) || setting < 0 ||
        setting > 1)
      return REXX_CALL_INCORRECT;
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
