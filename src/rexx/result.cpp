// Writing results into the interpreter-supplied result buffer.
#include <cstring>

#include "rexx/functions.h"
#include "rexx/result_codes.h"

// Copies a text with its terminator into the buffer result already points to; strlength excludes
// the terminator, so "-999" copies five bytes but counts four.
void SetShortResult(PRXSTRING result, const char *text) {
  size_t length = std::strlen(text);
  std::memcpy(result->strptr, text, length + 1);
  result->strlength = length;
}

APIRET RefuseCall(PRXSTRING result, ResultCodeName name) {
  SetShortResult(result, ResultCodeText(name));
  return REXX_CALL_INCORRECT;
}
