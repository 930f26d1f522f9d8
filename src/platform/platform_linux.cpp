// Linux variant of the platform layer.
#include <dlfcn.h>
#include <pthread.h>

#include <time.h>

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

// The slot pointer is read on every call into Java, so it lives in a plain
// thread-local variable; the key exists for its destructor, which runs on
// the ending thread before the Java VM's own thread state goes (the VM
// expects native code to detach from such a destructor).
static thread_local void *threadSlot = nullptr;
static pthread_key_t threadExitKey;
static pthread_once_t threadExitKeyOnce = PTHREAD_ONCE_INIT;
static int threadExitKeyMade = 0;

static void RunThreadExitHook(void *slot) {
  threadSlot = nullptr;
  RegistryThreadExit(slot);
}

static void MakeThreadExitKey(void) {
  threadExitKeyMade = pthread_key_create(&threadExitKey, RunThreadExitHook) == 0;
}

void *GetThreadSlot(void) { return threadSlot; }

int SetThreadSlot(void *slot) {
  pthread_once(&threadExitKeyOnce, MakeThreadExitKey);
  if (!threadExitKeyMade || pthread_setspecific(threadExitKey, slot) != 0)
    return 0;
  threadSlot = slot;
  return 1;
}

void PauseBriefly(void) {
  struct timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

unsigned long long MonotonicMilliseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<unsigned long long>(now.tv_sec) * 1000u +
         static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
}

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
