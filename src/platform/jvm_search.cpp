// LoadJvmLibrary's search and its report, the same for both platform
// variants.
#include "platform/jvm_search.h"

#include <cstdlib>
#include <cstring>
#include <string>

void NoteJvmSearch(JvmEntryPoints *out, const char *place,
                   const char *outcome) {
  std::string line = std::string("    tried ") + place + ": " + outcome + "\n";
  size_t used = std::strlen(out->searched);
  if (used + line.size() >= sizeof out->searched) return;
  std::memcpy(out->searched + used, line.c_str(), line.size() + 1);
}

static void NoteJvmHome(JvmEntryPoints *out, const std::string &home) {
  if (home.size() < sizeof out->home)
    std::memcpy(out->home, home.c_str(), home.size() + 1);
}

// The home of a library found by the loader's own search: its file less
// the place a Java home keeps it in; empty for a file elsewhere.
static std::string HomeOfLoadedJvm(const JvmEntryPoints *out) {
  std::string file =
      FileOfCode(reinterpret_cast<const void *>(out->createJavaVM));
  for (const char *const *inHome = kJvmSearchSteps.filesInHome;
       *inHome != nullptr; ++inHome) {
    size_t length = std::strlen(*inHome);
    if (file.size() > length &&
        file.compare(file.size() - length, length, *inHome) == 0)
      return file.substr(0, file.size() - length);
  }
  return "";
}

// Opens one candidate and takes its entry points, or notes in the report
// why it would not do.
static int TryJvmLibrary(const std::string &place, const std::string &file,
                         JvmEntryPoints *out) {
  const JvmSearchSteps &steps = kJvmSearchSteps;
  std::string why;
  void *library = steps.openLibrary(file, &why);
  if (library == nullptr) {
    NoteJvmSearch(out, place.c_str(), why.c_str());
    return 0;
  }
  out->createJavaVM = reinterpret_cast<CreateJavaVM_t>(
      steps.findSymbol(library, "JNI_CreateJavaVM"));
  out->getDefaultJavaVMInitArgs = reinterpret_cast<GetDefaultJavaVMInitArgs_t>(
      steps.findSymbol(library, "JNI_GetDefaultJavaVMInitArgs"));
  // Only JNI_CreateJavaVM is required; getDefaultJavaVMInitArgs may be null even on success.
  if (out->createJavaVM == nullptr) {
    NoteJvmSearch(out, place.c_str(),
                  (file + " has no JNI_CreateJavaVM").c_str());
    return 0;
  }
  return 1;
}

static int TryJavaHome(const std::string &place, const std::string &home,
                       JvmEntryPoints *out) {
  for (const char *const *file = kJvmSearchSteps.filesInHome; *file != nullptr;
       ++file) {
    if (TryJvmLibrary(place, home + *file, out)) {
      NoteJvmHome(out, home);
      return 1;
    }
  }
  return 0;
}

int LoadJvmLibraryFrom(const char *defaultJavaHome, JvmEntryPoints *out) {
  const JvmSearchSteps &steps = kJvmSearchSteps;
  out->searched[0] = '\0';
  out->home[0] = '\0';
  if (TryJvmLibrary(steps.loaderPlace, steps.loaderName, out)) {
    NoteJvmHome(out, HomeOfLoadedJvm(out));
    return 1;
  }
  const char *javaHome = std::getenv("JAVA_HOME");
  if (javaHome != nullptr && *javaHome != '\0') {
    if (TryJavaHome(std::string("JAVA_HOME=") + javaHome, javaHome, out))
      return 1;
  } else {
    NoteJvmSearch(out, "JAVA_HOME", "not set");
  }
  std::string java;
  std::string home = steps.javaHomeOnPath(&java);
  if (!home.empty()) {
    if (TryJavaHome(std::string(steps.javaOnPath) + ", " + java, home, out))
      return 1;
  } else {
    NoteJvmSearch(out, steps.javaOnPath,
                  java.empty() ? "none found" : java.c_str());
  }
  return defaultJavaHome != nullptr &&
         TryJavaHome(defaultJavaHome, defaultJavaHome, out);
}

int LoadJvmLibrary(JvmEntryPoints *out) {
  return LoadJvmLibraryFrom(kDefaultJavaHome, out);
}
