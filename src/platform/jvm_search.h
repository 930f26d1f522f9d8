// LoadJvmLibrary's search: its order and its report are the same in both
// platform variants; each variant supplies how to try one place.
#ifndef KELVANE_PLATFORM_JVM_SEARCH_H
#define KELVANE_PLATFORM_JVM_SEARCH_H

#include <string>

#include "platform/platform.h"

// What one variant contributes to the search: names for the report, where
// a Java home keeps the VM's library, and how to open a library, find a
// symbol in it and find the `java` the system would run.
struct JvmSearchSteps {
  const char *loaderName;   // the library's name for the loader's own search
  const char *loaderPlace;  // how the report names that search
  const char *javaOnPath;   // how the report names the `java` on PATH
  // The VM library's places below a Java home, in the order tried; the
  // list ends with a null.
  const char *const *filesInHome;
  // A handle of the library that is never closed, or null with the reason
  // in `why`.
  void *(*openLibrary)(const std::string &file, std::string *why);
  void *(*findSymbol)(void *library, const char *name);
  // The Java home of the `java` the system would run, and in `java` that
  // program's path (as far as it was found); empty when there is none.
  std::string (*javaHomeOnPath)(std::string *java);
};

// Each platform variant's steps, and the home of the system's default Java
// there (null where there is none), for LoadJvmLibrary.
extern const JvmSearchSteps kJvmSearchSteps;
extern const char *const kDefaultJavaHome;

// Adds the line "    tried PLACE: OUTCOME" to out->searched. A report that
// would overflow is cut at a line's end, so every line shown is whole.
void NoteJvmSearch(JvmEntryPoints *out, const char *place, const char *outcome);

#endif
