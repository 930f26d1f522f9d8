// The names of the call frame's methods, spelt from the count of strings
// each takes.
#include "text/contract.h"

#include <cstring>

static void Append(char **end, const char *text) {
  size_t length = std::strlen(text);
  std::memcpy(*end, text, length + 1);
  *end += length;
}

void SpellFrameCall(int count, FrameCallMember *out) {
  char *name = out->name;
  Append(&name, "call");
  *name++ = static_cast<char>('0' + count);
  *name = '\0';
  char *signature = out->signature;
  Append(&signature, "(L" KELVANE_CLASS_REXX_AND_JAVA ";");
  for (int i = 0; i < count; ++i) Append(&signature, "Ljava/lang/String;");
  Append(&signature, ")Ljava/lang/String;");
}
