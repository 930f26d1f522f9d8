// The report of LoadJvmLibrary's search.
#include "platform/jvm_search.h"

#include <cstring>
#include <string>

void NoteJvmSearch(JvmEntryPoints *out, const char *place, const char *outcome) {
  std::string line = std::string("    tried ") + place + ": " + outcome + "\n";
  size_t used = std::strlen(out->searched);
  if (used + line.size() >= sizeof out->searched) return;
  std::memcpy(out->searched + used, line.c_str(), line.size() + 1);
}
