// The names of the call frame's methods, spelt from the count of strings
// each takes or runs.
#include "text/contract.h"

#include <cstring>

static void Append(char **end, const char *text) {
  size_t length = std::strlen(text);
  std::memcpy(*end, text, length + 1);
  *end += length;
}

// "call" or "memo" and the count.
static void SpellName(const char *prefix, int count, FrameCallMember *out) {
  char *name = out->name;
  Append(&name, prefix);
  *name++ = static_cast<char>('0' + count);
  *name = '\0';
}

void SpellFrameCall(int count, FrameCallMember *out) {
  SpellName("call", count, out);
  char *signature = out->signature;
  Append(&signature, "(L" KELVANE_CLASS_REXX_AND_JAVA ";");
  for (int i = 0; i < count; ++i) Append(&signature, "Ljava/lang/String;");
  Append(&signature, ")Ljava/lang/String;");
}

void SpellFrameMemo(int count, FrameCallMember *out) {
  SpellName("memo", count, out);
  char *signature = out->signature;
  Append(&signature, KELVANE_SIG_MEMO);
}
