// Setting a variable of the calling Rexx program through the variable
// pool's direct interface.
#include "text/jnu.h"

int SetRexxVariable(const char *name, ULONG nameLength, const char *value,
                    ULONG valueLength) {
  SHVBLOCK block = {};
  block.shvnext = nullptr;
  block.shvname.strptr = const_cast<char *>(name);
  block.shvname.strlength = nameLength;
  block.shvnamelen = nameLength;
  block.shvvalue.strptr = const_cast<char *>(value);
  block.shvvalue.strlength = valueLength;
  block.shvvaluelen = valueLength;
  block.shvcode = RXSHV_SET;
  // RXSHV_NEWV (1) only says that the variable was created.
  APIRET rc = RexxVariablePool(&block);
  return static_cast<ULONG>(rc) > RXSHV_NEWV ? 1 : 0;
}
