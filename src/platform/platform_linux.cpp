// Linux variant of the platform layer.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <string>

#include "kelvane/platform.h"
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

int LoadJvmLibrary(JvmEntryPoints *out) {
  void *library = dlopen("libjvm.so", RTLD_LAZY | RTLD_GLOBAL);
  if (library == nullptr) {
    // The JVM's directory is rarely on the loader's path, so also look where
    // a JDK or JRE named by JAVA_HOME keeps it.
    const char *javaHome = std::getenv("JAVA_HOME");
    if (javaHome != nullptr && *javaHome != '\0') {
      std::string path = std::string(javaHome) + "/lib/server/libjvm.so";
      library = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    }
  }
  if (library == nullptr) return 0;
  return LookUpJvmEntryPoints(library, out);
}
