// Upper-casing stem names, the same in both builds.
#include <cctype>

#include "platform/platform.h"

void UpperCaseInPlace(char *text) {
  for (unsigned char *p = reinterpret_cast<unsigned char *>(text); *p; ++p)
    *p = static_cast<unsigned char>(std::toupper(*p));
}
