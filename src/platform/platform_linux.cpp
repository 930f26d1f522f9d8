// Linux variant of the platform layer.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/jvm_search.h"
#include "platform/lock_check.h"
#include "platform/platform.h"

// A zero-filled pthread_mutex_t is a valid default mutex, so JRST_lock works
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
  threadExitKeyMade =
      pthread_key_create(&threadExitKey, RunThreadExitHook) == 0;
}

// Should the library be unloaded, no thread may be left with a destructor
// that points into it: the key goes first (the slots of live threads are
// then left to the process).
__attribute__((destructor)) static void DeleteThreadExitKey(void) {
  if (threadExitKeyMade) pthread_key_delete(threadExitKey);
}

void *GetThreadSlot(void) { return threadSlot; }

int SetThreadSlot(void *slot) {
  pthread_once(&threadExitKeyOnce, MakeThreadExitKey);
  if (!threadExitKeyMade || pthread_setspecific(threadExitKey, slot) != 0)
    return 0;
  threadSlot = slot;
  return 1;
}

// The lowest address of the calling thread's stack, learnt on its first
// StackRoom; 0 until then, and for good when it cannot be learnt.
static thread_local uintptr_t stackLowEnd = 0;
static thread_local int stackBoundsAsked = 0;

// The main thread's stack grows on demand up to the stack limit. A Java VM
// in the process uses no more than its first 8 MB (when the program lets it
// use more than -Xss), whatever the limit, and with no limit how far it
// could grow depends on what else gets mapped below it.
static const size_t kMainStackCounted = 8u * 1024 * 1024;

static uintptr_t AskStackLowEnd(void) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void *lowest = nullptr;
  size_t size = 0;
  int asked = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  if (asked != 0 || lowest == nullptr) return 0;
  uintptr_t top = reinterpret_cast<uintptr_t>(lowest) + size;
  // glibc reports the main thread's stack as the current limit allows it,
  // cut at the nearest mapping below it when there is no limit.
  if (IsGrowingMainThread() && size > kMainStackCounted)
    size = kMainStackCounted;
  return top - size;
}

int StackRoom(size_t *room) {
  if (!stackBoundsAsked) {
    stackBoundsAsked = 1;
    stackLowEnd = AskStackLowEnd();
  }
  if (stackLowEnd == 0) return 0;
  char here = 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(&here);
  *room = at > stackLowEnd ? at - stackLowEnd : 0;
  return 1;
}

int IsGrowingMainThread(void) {
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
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

static void *OpenJvmLibrary(const std::string &file, std::string *why) {
  void *library = dlopen(file.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (library == nullptr) *why = dlerror();
  return library;
}

static void *FindJvmSymbol(void *library, const char *name) {
  return dlsym(library, name);
}

// Where a Java home (JDK or runtime) keeps the VM's library.
static const char *const kJvmFilesInHome[] = {"/lib/server/libjvm.so", nullptr};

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

const JvmSearchSteps kJvmSearchSteps = {
    "libjvm.so",    "libjvm.so on the loader's path",
    "java on PATH", kJvmFilesInHome,
    OpenJvmLibrary, FindJvmSymbol,
    JavaHomeOnPath};

// Debian's link to the system's default Java, when default-jre is installed.
const char *const kDefaultJavaHome = "/usr/lib/jvm/default-java";

std::string FileOfCode(const void *address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

std::string OwnLibraryFolder(void) {
  std::string file =
      FileOfCode(reinterpret_cast<const void *>(&OwnLibraryFolder));
  if (file.empty()) return "";
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// -z nodelete (cmake/KelvaneLinux.cmake) pins the library at its load.
void PinOwnLibrary(void) {}

const char kClassPathSeparator = ':';
const char *const kSharedJarFolder = "/usr/share/java";
