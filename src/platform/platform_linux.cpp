// Linux variant of the platform layer.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kelvane/platform.h"
#include "platform/jvm_search.h"
#include "platform/lock_check.h"

// A zero-filled pthread_mutex_t is a valid default mutex, so the lock works
// from load, before JNI_OnLoad has run: a Rexx program that comes first
// reaches it long before Java loads the library.
static pthread_mutex_t JRST_lock = PTHREAD_MUTEX_INITIALIZER;

unsigned long CurrentTid(void) {
  return static_cast<unsigned long>(pthread_self());
}

void LockRegistry(void) {
  CheckRegistryLockNotHeld();
  pthread_mutex_lock(&JRST_lock);
  NoteRegistryLockHeld(1);
}

void UnlockRegistry(void) {
  NoteRegistryLockHeld(0);
  pthread_mutex_unlock(&JRST_lock);
}

// The mutex is statically initialised and never destroyed, so there is
// nothing left to do; initialising it again could break a holder.
void InitRegistryLock(void) {}

void *AllocResultMemory(size_t size) { return std::malloc(size); }

void FreeResultMemory(void *memory) { std::free(memory); }

static int LookUpJvmEntryPoints(void *library, JvmEntryPoints *out) {
  out->createJavaVM =
      reinterpret_cast<CreateJavaVM_t>(dlsym(library, "JNI_CreateJavaVM"));
  out->getDefaultJavaVMInitArgs = reinterpret_cast<GetDefaultJavaVMInitArgs_t>(
      dlsym(library, "JNI_GetDefaultJavaVMInitArgs"));
  return out->createJavaVM != nullptr;
}

// Where a Java home (JDK or runtime) keeps the VM's library.
static const char kJvmInHome[] = "/lib/server/libjvm.so";

// Loads one candidate and notes in the report why it would not do.
static int TryJvmLibrary(const std::string &place, const std::string &file,
                         JvmEntryPoints *out) {
  void *library = dlopen(file.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (library == nullptr) {
    NoteJvmSearch(out, place.c_str(), dlerror());
    return 0;
  }
  if (!LookUpJvmEntryPoints(library, out)) {
    NoteJvmSearch(out, place.c_str(),
                  (file + " has no JNI_CreateJavaVM").c_str());
    return 0;
  }
  return 1;
}

// The first executable `java` along PATH, as the shell would run it, and the
// home it belongs to once its links are resolved (/usr/bin/java leads through
// the alternatives to /usr/lib/jvm/NAME/bin/java). Empty when there is none.
static std::string JavaHomeOnPath(std::string *java) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string entries = path;
  size_t begin = 0;
  while (begin <= entries.size()) {
    size_t end = entries.find(':', begin);
    if (end == std::string::npos) end = entries.size();
    std::string folder = entries.substr(begin, end - begin);
    begin = end + 1;
    if (folder.empty()) continue;
    std::string candidate = folder + "/java";
    if (access(candidate.c_str(), X_OK) != 0) continue;
    char *real = realpath(candidate.c_str(), nullptr);
    if (real == nullptr) continue;
    std::string resolved = real;
    std::free(real);
    *java = candidate + " -> " + resolved;
    // HOME/bin/java: two folders up.
    size_t slash = resolved.rfind('/');
    if (slash == std::string::npos || slash == 0) return "";
    slash = resolved.rfind('/', slash - 1);
    if (slash == std::string::npos) return "";
    return resolved.substr(0, slash);
  }
  return "";
}

int LoadJvmLibraryFrom(const char *defaultJavaHome, JvmEntryPoints *out) {
  out->searched[0] = '\0';
  if (TryJvmLibrary("libjvm.so on the loader's path", "libjvm.so", out))
    return 1;
  const char *javaHome = std::getenv("JAVA_HOME");
  if (javaHome != nullptr && *javaHome != '\0') {
    if (TryJvmLibrary(std::string("JAVA_HOME=") + javaHome,
                      std::string(javaHome) + kJvmInHome, out))
      return 1;
  } else {
    NoteJvmSearch(out, "JAVA_HOME", "not set");
  }
  std::string java;
  std::string home = JavaHomeOnPath(&java);
  if (!home.empty()) {
    if (TryJvmLibrary("java on PATH, " + java, home + kJvmInHome, out))
      return 1;
  } else {
    NoteJvmSearch(out, "java on PATH", java.empty() ? "none found" : java.c_str());
  }
  if (defaultJavaHome != nullptr &&
      TryJvmLibrary(defaultJavaHome, std::string(defaultJavaHome) + kJvmInHome,
                    out))
    return 1;
  return 0;
}

// Debian's link to the system's default Java, when default-jre is installed.
int LoadJvmLibrary(JvmEntryPoints *out) {
  return LoadJvmLibraryFrom("/usr/lib/jvm/default-java", out);
}

std::string OwnLibraryFolder(void) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void *>(&OwnLibraryFolder), &info) == 0 ||
      info.dli_fname == nullptr)
    return "";
  std::string file = info.dli_fname;
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

const char kClassPathSeparator = ':';
const char *const kSharedJarFolder = "/usr/share/java";
