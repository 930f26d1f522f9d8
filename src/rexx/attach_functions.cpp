// BsfAttachToTID and BsfDetach: the Rexx front ends of attaching a thread to
// another thread's Java context and giving the attachment back.
#include <cctype>
#include <climits>
#include <cstdio>

#include "kelvane/functions.h"
#include "kelvane/registry.h"

// Reads an unsigned decimal number from the start of a counted argument as a
// %lu conversion would: white space skipped, an optional sign (a minus
// negates modulo 2^n), digits, the rest ignored, and an overflow saturating.
// The argument is not NUL-terminated, so sscanf cannot be given it. Without
// digits the id is 0, which stands for the calling thread.
static unsigned long ReadThreadId(const RXSTRING *argument) {
  const char *p = argument->strptr;
  const char *end = p + argument->strlength;
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  int negative = 0;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  unsigned long value = 0;
  int overflow = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (value > (ULONG_MAX - digit) / 10) overflow = 1;
    value = value * 10 + digit;
  }
  if (overflow) return ULONG_MAX;
  return negative ? 0UL - value : value;
}

static void SetFlagResult(PRXSTRING result, int flag) {
  char text[32] = {0};
  std::snprintf(text, sizeof text, "%d", flag);
  SetShortResult(result, text);
}

KELVANE_REXX_FUNCTION(BsfAttachToTID) {
  if (argc == 0 || argv[0].strptr == nullptr || argv[0].strlength == 0) {
    std::fprintf(stderr,
                 "Kelvane.BsfAttachToTID: TID argument not supplied, "
                 "aborting...\n");
    return REXX_CALL_INCORRECT;
  }
  // The attachment lasts until the matching BsfDetach; nothing is released
  // here.
  SetFlagResult(result, ZepNewAttachToTID(ReadThreadId(&argv[0])) != nullptr);
  return REXX_CALL_OK;
}

KELVANE_REXX_FUNCTION(BsfDetach) {
  if (argc != 0) {
    std::fprintf(stderr, "Kelvane.BsfDetach: no argument allowed, aborting...\n");
    return REXX_CALL_INCORRECT;
  }
  SetFlagResult(result, ReleaseAttachment() == 1);
  return REXX_CALL_OK;
}
