// The report of LoadJvmLibrary's search.
#include "platform/jvm_search.h"

#include <cstdlib>
#include <cstring>
#include <string>

void NoteJvmSearch(JvmEntryPoints *out, const char *place, const char *outcome) {
  std::string line = std::string("    tried ") + place + ": " + outcome + "\n";
  size_t used = std::strlen(out->searched);
  if (used + line.size() >= sizeof out->searched) return;
  std::memcpy(out->searched + used, line.c_str(), line.size() + 1);
}

int SearchJvmLibrary(const JvmSearchSteps &steps, const char *defaultJavaHome,
                     JvmEntryPoints *out) {
  out->searched[0] = '\0';
  if (steps.tryLibrary(steps.loaderPlace, steps.loaderName, out)) return 1;
  const char *javaHome = std::getenv("JAVA_HOME");
  if (javaHome != nullptr && *javaHome != '\0') {
    if (steps.tryHome(std::string("JAVA_HOME=") + javaHome, javaHome, out))
      return 1;
  } else {
    NoteJvmSearch(out, "JAVA_HOME", "not set");
  }
  std::string java;
  std::string home = steps.javaHomeOnPath(&java);
  if (!home.empty()) {
    if (steps.tryHome(std::string(steps.javaOnPath) + ", " + java, home, out))
      return 1;
  } else {
    NoteJvmSearch(out, steps.javaOnPath,
                  java.empty() ? "none found" : java.c_str());
  }
  return defaultJavaHome != nullptr &&
         steps.tryHome(defaultJavaHome, defaultJavaHome, out);
}
