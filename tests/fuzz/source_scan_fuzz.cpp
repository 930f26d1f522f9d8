// libFuzzer target: the scans of Rexx source for clauses, labels and reach, on
// any text. The first line of the input names the label looked for, the rest is
// the source. A source with a label has a clause; the scans stay inside the
// text (AddressSanitizer checks that).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/rexx_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The scanners take NUL-terminated texts: a NUL in the input ends it.
  std::string input(reinterpret_cast<const char *>(data),
                    strnlen(reinterpret_cast<const char *>(data), size));
  size_t newline = input.find('\n');
  std::string name =
      newline == std::string::npos ? "a" : input.substr(0, newline);
  std::string source =
      newline == std::string::npos ? input : input.substr(newline + 1);
  int noClause = ScriptHasNoClause(source.c_str());
  int label = ScriptHasLabel(source.c_str(), name.c_str());
  if (label && noClause) std::abort();
  // A script with a label can call itself, and so is never shallow.
  if (label && (ScanScriptReach(source.c_str()) & SCRIPT_SHALLOW)) std::abort();
  // A label put at the start of the text is always found (a "#!" line would
  // be the program's first line, so it is not made).
  if (!name.empty() &&
      name.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
          "0123456789_!?@#$") == std::string::npos &&
      !(name[0] >= '0' && name[0] <= '9') && name.compare(0, 2, "#!") != 0) {
    std::string labelled = name + ":\n" + source;
    if (!ScriptHasLabel(labelled.c_str(), name.c_str())) std::abort();
  }
  return 0;
}
