// Reading numbers from the counted, unterminated arguments that the
// interpreter hands to an external function.
#include <cctype>
#include <climits>

#include "rexx/functions.h"

CountedNumber ReadCountedNumber(const RXSTRING *argument) {
  CountedNumber number = {0, 0, 0, 0};
  const char *p = argument->strptr;
  if (p == nullptr) return number;
  const char *end = p + argument->strlength;
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  // A lone sign still sets negative while found stays 0, so "-" yields magnitude 0.
  if (p < end && (*p == '+' || *p == '-')) number.negative = *p++ == '-';
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    number.found = 1;
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With a 32-bit
    // ULONG_MAX, 429496729 followed by 5 still fits, but followed by 6 it exceeds 429496728 and
    // saturates.
    if (number.magnitude > (ULONG_MAX - digit) / 10) {
      number.overflow = 1;
      number.magnitude = ULONG_MAX;
    } else if (!number.overflow) {
      number.magnitude = number.magnitude * 10 + digit;
    }
  }
  return number;
}
