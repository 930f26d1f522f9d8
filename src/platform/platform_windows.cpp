// Windows variant of the platform layer.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/jvm_search.h"
#include "platform/lock_check.h"
#include "platform/platform.h"

// A critical section has no static initialiser, so it is initialised exactly
// once, by whichever thread reaches it first: a Rexx program that comes first
// takes JRST_lock long before Java loads the library and runs JNI_OnLoad,
// and JNI_OnLoad must not initialise it again while another thread may hold
// it.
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

// A thread's stack is one reservation, committed downwards as it is used;
// its lowest pages are the guard that Windows moves down and the last one
// it never commits.
static const size_t kStackEndPages = 3 * 4096;

int StackRoom(size_t *room) {
  char here = 0;
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(&here, &region, sizeof region) == 0 ||
      region.AllocationBase == nullptr)
    return 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(&here);
  uintptr_t lowest =
      reinterpret_cast<uintptr_t>(region.AllocationBase) + kStackEndPages;
  *room = at > lowest ? at - lowest : 0;
  return 1;
}

int IsGrowingMainThread(void) { return 0; }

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

static void *OpenJvmLibrary(const std::string &file, std::string *why) {
  HMODULE library = LoadLibraryA(file.c_str());
  if (library == nullptr)
    *why = file + ": error " +
           std::to_string(static_cast<unsigned long>(GetLastError()));
  return reinterpret_cast<void *>(library);
}

static void *FindJvmSymbol(void *library, const char *name) {
  return reinterpret_cast<void *>(
      GetProcAddress(static_cast<HMODULE>(library), name));
}

// A Java home keeps the server VM, or the client VM that 32-bit runtimes
// often ship alone.
static const char *const kJvmFilesInHome[] = {
    "\\bin\\server\\jvm.dll", "\\bin\\client\\jvm.dll", nullptr};

// The home of the java.exe that SearchPath finds (the program's folder, the
// system folders, then PATH): HOME\bin\java.exe. Empty when there is none.
static std::string JavaHomeOnPath(std::string *java) {
  char found[MAX_PATH];
  DWORD length =
      SearchPathA(nullptr, "java.exe", nullptr, MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) return "";
  *java = found;
  std::string home = found;
  size_t slash = home.find_last_of("\\/");
  if (slash == std::string::npos) return "";
  slash = home.find_last_of("\\/", slash - 1);
  if (slash == std::string::npos) return "";
  return home.substr(0, slash);
}

// The Windows registry's list of Java installations is not read: it would
// make the DLL import ADVAPI32, and JAVA_HOME or PATH name a Java as well.
const JvmSearchSteps kJvmSearchSteps = {"jvm",
                                        "jvm.dll on the DLL search path",
                                        "java.exe on PATH",
                                        kJvmFilesInHome,
                                        OpenJvmLibrary,
                                        FindJvmSymbol,
                                        JavaHomeOnPath};

// Windows has no fixed folder for the default Java.
const char *const kDefaultJavaHome = nullptr;

std::string FileOfCode(const void *address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return "";
  char file[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, file, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  return std::string(file, length);
}

std::string OwnLibraryFolder(void) {
  std::string path =
      FileOfCode(reinterpret_cast<const void *>(&OwnLibraryFolder));
  if (path.empty()) return "";
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A pinned DLL stays mapped until the process ends, whatever FreeLibrary
// calls follow.
void PinOwnLibrary(void) {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
      reinterpret_cast<LPCSTR>(&PinOwnLibrary), &module);
}

const char kClassPathSeparator = ';';
const char *const kSharedJarFolder = nullptr;
