// Windows variant of the platform layer.
#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "kelvane/platform.h"
#include "platform/lock_check.h"

// A critical section has no static initialiser, so it is initialised exactly
// once, by whichever thread reaches it first: a Rexx program that comes first
// takes the lock long before Java loads the library and runs JNI_OnLoad, and
// JNI_OnLoad must not initialise again a lock that another thread may hold.
static CRITICAL_SECTION JRST_lock;
static INIT_ONCE registryLockOnce = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK InitializeRegistryLockOnce(PINIT_ONCE, PVOID, PVOID *) {
  InitializeCriticalSection(&JRST_lock);
  return TRUE;
}

static void EnsureRegistryLock(void) {
  InitOnceExecuteOnce(&registryLockOnce, InitializeRegistryLockOnce, nullptr,
                      nullptr);
}

unsigned long CurrentTid(void) {
  return static_cast<unsigned long>(GetCurrentThreadId());
}

void LockRegistry(void) {
  CheckRegistryLockNotHeld();
  EnsureRegistryLock();
  EnterCriticalSection(&JRST_lock);
  NoteRegistryLockHeld(1);
}

void UnlockRegistry(void) {
  NoteRegistryLockHeld(0);
  LeaveCriticalSection(&JRST_lock);
}

// Initialises the critical section unless some thread already did; it is
// never deleted, so a holder is never disturbed.
void InitRegistryLock(void) { EnsureRegistryLock(); }

// The slot lives in a TLS index of its own, which stays readable inside
// DllMain, where the thread-exit hook runs.
static DWORD threadSlotIndex = TLS_OUT_OF_INDEXES;
static INIT_ONCE threadSlotOnce = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK AllocateThreadSlotIndex(PINIT_ONCE, PVOID, PVOID *) {
  threadSlotIndex = TlsAlloc();
  return TRUE;
}

void *GetThreadSlot(void) {
  if (threadSlotIndex == TLS_OUT_OF_INDEXES) return nullptr;
  return TlsGetValue(threadSlotIndex);
}

int SetThreadSlot(void *slot) {
  InitOnceExecuteOnce(&threadSlotOnce, AllocateThreadSlotIndex, nullptr,
                      nullptr);
  if (threadSlotIndex == TLS_OUT_OF_INDEXES) return 0;
  return TlsSetValue(threadSlotIndex, slot) ? 1 : 0;
}

// Windows tells a DLL about each thread that ends, on that thread.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_DETACH) {
    void *slot = GetThreadSlot();
    if (slot != nullptr) {
      TlsSetValue(threadSlotIndex, nullptr);
      RegistryThreadExit(slot);
    }
  }
  return TRUE;
}

void PauseBriefly(void) { Sleep(1); }

unsigned long long MonotonicMilliseconds(void) { return GetTickCount64(); }

// Fixed global memory: the handle is the address, which GlobalLock returns,
// and GlobalFree takes that address back as the handle.
void *AllocResultMemory(size_t size) {
  HGLOBAL handle = GlobalAlloc(GMEM_FIXED, size);
  if (handle == nullptr) return nullptr;
  return GlobalLock(handle);
}

// Accepts null, as free() does in the Linux build.
void FreeResultMemory(void *memory) {
  if (memory != nullptr) GlobalFree(memory);
}

static int LookUpJvmEntryPoints(HMODULE library, JvmEntryPoints *out) {
  out->createJavaVM = reinterpret_cast<CreateJavaVM_t>(
      reinterpret_cast<void *>(GetProcAddress(library, "JNI_CreateJavaVM")));
  out->getDefaultJavaVMInitArgs = reinterpret_cast<GetDefaultJavaVMInitArgs_t>(
      reinterpret_cast<void *>(
          GetProcAddress(library, "JNI_GetDefaultJavaVMInitArgs")));
  return out->createJavaVM != nullptr;
}

int LoadJvmLibrary(JvmEntryPoints *out) {
  HMODULE library = LoadLibraryA("jvm");
  if (library == nullptr) {
    // The JVM's directory is rarely on the DLL search path, so also look where
    // a JDK or JRE named by JAVA_HOME keeps it: the server VM, or the client
    // VM that 32-bit runtimes often ship alone.
    const char *javaHome = std::getenv("JAVA_HOME");
    if (javaHome != nullptr && *javaHome != '\0') {
      for (const char *vm : {"\\bin\\server\\jvm.dll", "\\bin\\client\\jvm.dll"}) {
        std::string path = std::string(javaHome) + vm;
        library = LoadLibraryA(path.c_str());
        if (library != nullptr) break;
      }
    }
  }
  if (library == nullptr) return 0;
  return LookUpJvmEntryPoints(library, out);
}
