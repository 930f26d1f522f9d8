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
// leading white space and leading zeros (which do not change the number) are
// skipped first so that they cannot crowd the digits out of the copy.
static int ReadShowErrorSetting(const RXSTRING *argument, int *setting) {
  const char *p = argument->strptr;
  if (p == nullptr) return 0;
  const size_t end = argument->strlength;
  size_t at = 0;
  while (at < end && std::isspace(static_cast<unsigned char>(p[at]))) ++at;
  char text[32];
  size_t used = 0;
  if (at < end && (p[at] == '+' || p[at] == '-')) text[used++] = p[at++];
  while (at + 1 < end && p[at] == '0' &&
         std::isdigit(static_cast<unsigned char>(p[at + 1])))
    ++at;
  size_t length = end - at;
  if (length > sizeof text - 1 - used) length = sizeof text - 1 - used;
  std::memcpy(text + used, p + at, length);
  text[used + length] = '\0';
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
