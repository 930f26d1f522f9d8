// The platform layer: everything that differs between the Linux and the
// Windows build. Each operating system has its own file in src/platform/ with
// exactly these signatures; the build picks one.
#ifndef KELVANE_PLATFORM_H
#define KELVANE_PLATFORM_H

#include <jni.h>

#include <cstddef>
#include <string>

// The calling thread's id as the operating system knows it. Ids are only
// compared for equality and printed with "%lu".
unsigned long CurrentTid(void);

// The registry lock, JRST_lock: the one lock of the registry, taken with
// LockRegistry and released with UnlockRegistry, and called JRST_lock in
// every comment and message. It is usable from the moment the library is
// loaded. It is never taken by a thread that already holds it: debug builds
// stop the process with a message when that happens, because it deadlocks
// the Linux build.
void LockRegistry(void);
void UnlockRegistry(void);

// Called by JNI_OnLoad. JRST_lock is already usable; this never initialises
// it again while it may be in use.
void InitRegistryLock(void);

// Debug builds track the holder of JRST_lock so that primitives can check
// that their caller holds it. Release builds answer 1 without tracking.
int RegistryLockHeldByCaller(void);

// The calling thread's registry slot, or null before SetThreadSlot. Setting
// a slot arms the thread-exit hook: when the thread ends, the platform calls
// RegistryThreadExit(slot) on that thread, while it is still attached to the
// Java VM if it was (a pthread key destructor; DLL_THREAD_DETACH on
// Windows). It is not called for a process's main thread at exit. Returns 0
// when the slot cannot be stored.
void *GetThreadSlot(void);
int SetThreadSlot(void *slot);

// Provided by the registry (lifetime.cpp); called by the platform only.
void RegistryThreadExit(void *slot);

// How many bytes of stack the calling thread has left below the caller's
// frame: 1 and the count in `*room`, or 0 when the stack's bounds cannot be
// learnt. The first call on a thread asks the system for the bounds; later
// ones only compare addresses. A process's main thread, whose stack grows on
// demand, is counted within the system's stack limit and within 8 MB, the
// most of it that a Java VM in the process uses.
int StackRoom(size_t *room);

// Whether the calling thread is the process's main thread on a system where
// that thread's stack grows on demand up to a limit (Linux). On Windows every
// thread's stack is a fixed reservation, and the answer is 0.
int IsGrowingMainThread(void);

// Lets other threads run for about a millisecond.
void PauseBriefly(void);

// A monotonic clock in milliseconds, for bounded waits.
unsigned long long MonotonicMilliseconds(void);

// Memory for the library's own records and buffers, and for long function
// results that the interpreter takes over. Fixed, not zero-filled; null when
// memory is exhausted. Every block that stays with the library goes back
// through exactly one FreeResultMemory.
void *AllocResultMemory(size_t size);
void FreeResultMemory(void *memory);

typedef jint(JNICALL *CreateJavaVM_t)(JavaVM **vm, void **env, void *args);
typedef jint(JNICALL *GetDefaultJavaVMInitArgs_t)(void *args);

enum { JVM_SEARCH_REPORT_SIZE = 2048, JVM_HOME_SIZE = 1024 };

// The two invocation entry points of the Java VM's library, and the places
// that were tried before them, one line "    tried PLACE: OUTCOME" each, for
// the message that tells a user why no Java was found; and the Java home
// that the library belongs to, empty when it is not known.
struct JvmEntryPoints {
  CreateJavaVM_t createJavaVM;
  GetDefaultJavaVMInitArgs_t getDefaultJavaVMInitArgs;  // may be null
  char searched[JVM_SEARCH_REPORT_SIZE];
  char home[JVM_HOME_SIZE];
};

// Loads the Java VM's library and looks up its entry points, trying in turn
// the loader's own search, JAVA_HOME, the `java` found on PATH and the
// system's default Java. Returns 1 and fills `out` at the first library that
// has JNI_CreateJavaVM, or 0 when none has. A library, once loaded, is never
// unloaded again.
int LoadJvmLibrary(JvmEntryPoints *out);

// The same search with another last resort than the system's default Java
// home (null for none), so that the order can be checked anywhere.
int LoadJvmLibraryFrom(const char *defaultJavaHome, JvmEntryPoints *out);

// The folder of the file that holds this code (the library, or a program it
// is linked into), without a trailing separator; empty when unknown.
std::string OwnLibraryFolder(void);

// The file of the library or program that holds the code at `address`;
// empty when unknown.
std::string FileOfCode(const void *address);

// Keeps the library in the process until the process ends, whoever unloads
// it: a Java VM binds native methods of several class loaders to it, and
// unloads it when the one loader that loaded it is collected. The Linux
// build is linked -z nodelete, which does the same from the start.
void PinOwnLibrary(void);

// The separator of class path entries, and the folder where the system keeps
// shared jars (null where there is none).
extern const char kClassPathSeparator;
extern const char *const kSharedJarFolder;

// Upper-cases a NUL-terminated text in place, byte by byte, with toupper.
void UpperCaseInPlace(char *text);

#endif
