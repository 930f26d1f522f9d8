// LoadJvmLibrary's search: its order and its report are the same in both
// platform variants; each variant supplies how to try one place.
#ifndef KELVANE_PLATFORM_JVM_SEARCH_H
#define KELVANE_PLATFORM_JVM_SEARCH_H

#include <string>

#include "kelvane/platform.h"

// One variant's ways of trying a place. Each `try` function returns 1 when
// the place has a library with JNI_CreateJavaVM (and fills the entry
// points), else notes in the report why not and returns 0.
struct JvmSearchSteps {
  const char *loaderName;   // the library's name for the loader's own search
  const char *loaderPlace;  // how the report names that search
  const char *javaOnPath;   // how the report names the `java` on PATH
  int (*tryLibrary)(const std::string &place, const std::string &file,
                    JvmEntryPoints *out);
  int (*tryHome)(const std::string &place, const std::string &home,
                 JvmEntryPoints *out);
  // The Java home of the `java` the system would run, and in `java` that
  // program's path (as far as it was found); empty when there is none.
  std::string (*javaHomeOnPath)(std::string *java);
};

// Tries the loader's own search, JAVA_HOME, the home of the `java` on PATH
// and `defaultJavaHome` (unless null), in this order; see LoadJvmLibrary.
int SearchJvmLibrary(const JvmSearchSteps &steps, const char *defaultJavaHome,
                     JvmEntryPoints *out);

// Adds the line "    tried PLACE: OUTCOME" to out->searched. A report that
// would overflow is cut at a line's end, so every line shown is whole.
void NoteJvmSearch(JvmEntryPoints *out, const char *place, const char *outcome);

#endif
