// The Windows variant of the platform layer, linked in from kelvane_static:
// the registry lock before and after InitRegistryLock, the debug check
// against taking it twice, fixed global memory, and the threads' registry
// slots with the thread-exit hook of the DLL's entry.
//
// Usage: platform_windows_test CASE. The last line is always "RESULT: PASS"
// or "RESULT: FAIL"; the wine wrapper requires it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "case_main.h"
#include "platform/platform.h"
#include "registry/registry.h"

// The DLL's entry, which Windows calls for each ending thread; linked in
// here, it is called by hand.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID);

namespace {

struct Crowd {
  long counter;
  int heldInside;  // times RegistryLockHeldByCaller answered 1 under the lock
};

enum { ROUNDS = 20000 };

// A read, a yield and a write: without exclusion the threads lose updates.
DWORD WINAPI CountUnderLock(LPVOID data) {
  Crowd *crowd = static_cast<Crowd *>(data);
  for (int i = 0; i < ROUNDS; ++i) {
    LockRegistry();
    long seen = crowd->counter;
    if (i % 64 == 0) SwitchToThread();
    crowd->counter = seen + 1;
    crowd->heldInside += RegistryLockHeldByCaller();
    UnlockRegistry();
  }
  return 0;
}

// The lock is taken first without InitRegistryLock, as a Rexx program that
// comes before Java takes it, and JNI_OnLoad's InitRegistryLock comes in the
// middle of the crowd.
void CaseLockExcludes() {
  Crowd crowd = {0, 0};
  HANDLE threads[3];
  for (HANDLE &thread : threads)
    thread = CreateThread(nullptr, 0, CountUnderLock, &crowd, 0, nullptr);
  InitRegistryLock();
  WaitForMultipleObjects(3, threads, TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  Check(crowd.counter == 3L * ROUNDS,
        "three threads counted " + std::to_string(crowd.counter) +
            " under the lock, expected " + std::to_string(3L * ROUNDS));
  Check(crowd.heldInside == 3 * ROUNDS,
        "RegistryLockHeldByCaller under the lock");
#ifndef NDEBUG
  Check(RegistryLockHeldByCaller() == 0,
        "RegistryLockHeldByCaller outside the lock");
#endif
}

struct Handoff {
  HANDLE holding;  // set once the holder has the lock
  HANDLE release;  // set to make the holder let go
  volatile LONG waiterEntered;
};

DWORD WINAPI HoldLock(LPVOID data) {
  Handoff *handoff = static_cast<Handoff *>(data);
  LockRegistry();
  SetEvent(handoff->holding);
  WaitForSingleObject(handoff->release, INFINITE);
  UnlockRegistry();
  return 0;
}

DWORD WINAPI WaitForLock(LPVOID data) {
  Handoff *handoff = static_cast<Handoff *>(data);
  LockRegistry();
  InterlockedExchange(&handoff->waiterEntered, 1);
  UnlockRegistry();
  return 0;
}

// InitRegistryLock while another thread holds the lock must leave it held:
// initialising the critical section again would let the waiter in at once.
void CaseInitWhileHeld() {
  Handoff handoff = {CreateEventA(nullptr, TRUE, FALSE, nullptr),
                     CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
  HANDLE holder = CreateThread(nullptr, 0, HoldLock, &handoff, 0, nullptr);
  WaitForSingleObject(handoff.holding, INFINITE);
  InitRegistryLock();
  HANDLE waiter = CreateThread(nullptr, 0, WaitForLock, &handoff, 0, nullptr);
  // However long the waiter gets, it must not get past a held lock.
  WaitForSingleObject(waiter, 200);
  Check(InterlockedCompareExchange(&handoff.waiterEntered, 0, 0) == 0,
        "a waiter got past the lock that another thread holds");
  SetEvent(handoff.release);
  HANDLE both[2] = {holder, waiter};
  WaitForMultipleObjects(2, both, TRUE, INFINITE);
  Check(handoff.waiterEntered == 1, "the waiter gets the lock once it is free");
  for (HANDLE handle : {holder, waiter, handoff.holding, handoff.release})
    CloseHandle(handle);
}

// Runs this program again with `childCase`, its output and standard error
// into a file, and returns that text; `exitCode` receives the child's exit
// code.
std::string RunChild(const char *childCase, DWORD *exitCode) {
  char program[MAX_PATH];
  char directory[MAX_PATH];
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  GetTempPathA(sizeof directory, directory);
  GetTempFileNameA(directory, "kvp", 0, path);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE errors = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = errors;
  startup.hStdError = errors;
  std::string commandLine = std::string("\"") + program + "\" " + childCase;
  PROCESS_INFORMATION child = {};
  *exitCode = 0;
  if (CreateProcessA(program, &commandLine[0], nullptr, nullptr, TRUE, 0,
                     nullptr, nullptr, &startup, &child)) {
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, exitCode);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
  } else {
    Check(false, "the child process starts");
  }
  CloseHandle(errors);
  return TakeFileText(path);
}

// The child: takes the lock twice on one thread. The critical section would
// let it through; the debug check must stop the process instead.
void CaseLockTwiceChild() {
  std::printf("child thread %lu\n", CurrentTid());
  LockRegistry();
  LockRegistry();
  UnlockRegistry();
  UnlockRegistry();
  Check(false, "a second LockRegistry on the same thread returned");
}

void CaseLockTwice() {
  DWORD exitCode = 0;
  std::string errors = RunChild("lock_twice_child", &exitCode);
  Check(exitCode != 0, "the child that locked twice exited with 0");
  Check(errors.find("RESULT:") == std::string::npos,
        "the child must stop inside the second LockRegistry");
  const std::string head = "Kelvane: JRST_lock taken by thread [";
  const std::string tail = "], which already holds it\n";
  size_t start = errors.find(head);
  size_t end = start == std::string::npos ? start : errors.find(tail, start);
  Check(end != std::string::npos,
        "the child's standard error names the fault: \"" + errors + "\"");
}

void CaseResultMemory() {
  const size_t size = 300;
  char *memory = static_cast<char *>(AllocResultMemory(size));
  Check(memory != nullptr, "AllocResultMemory(300)");
  if (memory == nullptr) return;
  // Fixed memory: the address is its own handle, as GlobalFree expects from
  // whoever releases a result, the library or the interpreter.
  Check(GlobalHandle(memory) == memory, "the address is its own handle");
  Check(GlobalSize(memory) >= size, "the block has the size asked for");
  std::memset(memory, 0x5a, size);
  FreeResultMemory(memory);

  char *result = static_cast<char *>(AllocResultMemory(size));
  Check(result != nullptr, "a second block");
  if (result != nullptr)
    Check(GlobalFree(result) == nullptr,
          "the interpreter can release a result block with GlobalFree");

  FreeResultMemory(nullptr);
  // Nearly all of a 32-bit process's address space; a quarter of a 64-bit
  // one.
#ifdef _WIN64
  const size_t impossible = size_t{1} << 62;
#else
  const size_t impossible = 0x7ff00000u;
#endif
  Check(AllocResultMemory(impossible) == nullptr,
        "an impossible size gives null");
}

// The fake Java home beside this program holds fake-jdk\bin\server\jvm.dll
// and a copy of this program as fake-jdk\bin\java.exe.
// Once a jvm.dll is loaded, LoadLibrary("jvm") finds it in the process, so
// each search runs in a process of its own.
void CaseJvmSearchJavaHome() {
  _putenv(("JAVA_HOME=" + ProgramDirectory() + "\\fake-jdk").c_str());
  JvmEntryPoints entry = {};
  Check(LoadJvmLibraryFrom(nullptr, &entry) == 1, "found through JAVA_HOME");
  CheckEqual(entry.searched,
             "    tried jvm.dll on the DLL search path: jvm: error 126\n",
             "only the DLL search path failed before JAVA_HOME");
  CheckEqual(OwnLibraryFolder(), ProgramDirectory(),
             "the code linked into this program lives in its folder");
}

void CaseJvmSearchPath() {
  _putenv("JAVA_HOME=");
  _putenv(("PATH=" + ProgramDirectory() + "\\fake-jdk\\bin").c_str());
  JvmEntryPoints entry = {};
  Check(LoadJvmLibraryFrom(nullptr, &entry) == 1, "found through PATH");
  CheckEqual(entry.searched,
             "    tried jvm.dll on the DLL search path: jvm: error 126\n"
             "    tried JAVA_HOME: not set\n",
             "JAVA_HOME was tried before PATH");
  Check(entry.createJavaVM != nullptr, "JNI_CreateJavaVM");
}

// What one thread saw of its registry slot: none at its start, one once it
// had used the registry, none again after the DLL was told it ends.
struct SlotSightings {
  int noneAtStart;
  int tracked;
  int oneAfterUse;
  int noneAfterDetach;
};

DWORD WINAPI UseRegistryThenEnd(LPVOID data) {
  SlotSightings *seen = static_cast<SlotSightings *>(data);
  seen->noneAtStart = GetThreadSlot() == nullptr;
  seen->tracked = EnterRegistryCall();
  LeaveRegistryCall();
  seen->oneAfterUse = GetThreadSlot() != nullptr;
  DllMain(nullptr, DLL_THREAD_DETACH, nullptr);
  seen->noneAfterDetach = GetThreadSlot() == nullptr;
  return 0;
}

// Each thread has a slot of its own, and the thread-exit hook that the
// DLL's entry runs gives it up.
void CaseThreadExitHook() {
  Check(EnterRegistryCall() == 1, "this thread is tracked");
  LeaveRegistryCall();
  void *mine = GetThreadSlot();
  Check(mine != nullptr, "this thread has a slot");
  SlotSightings seen = {0, 0, 0, 0};
  HANDLE thread =
      CreateThread(nullptr, 0, UseRegistryThenEnd, &seen, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  Check(seen.noneAtStart == 1, "a new thread starts without a slot");
  Check(seen.tracked == 1, "the new thread is tracked");
  Check(seen.oneAfterUse == 1, "the new thread has a slot of its own");
  Check(seen.noneAfterDetach == 1, "DLL_THREAD_DETACH gives the slot up");
  Check(GetThreadSlot() == mine, "this thread keeps its slot");
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  Check(GetThreadSlot() == mine, "only an ending thread gives its slot up");
}

const Case CASES[] = {
    {"jvm_search_java_home", CaseJvmSearchJavaHome},
    {"jvm_search_path", CaseJvmSearchPath},
    {"lock_excludes", CaseLockExcludes},
    {"init_while_held", CaseInitWhileHeld},
    {"lock_twice", CaseLockTwice},
    {"lock_twice_child", CaseLockTwiceChild},
    {"result_memory", CaseResultMemory},
    {"thread_exit_hook", CaseThreadExitHook},
};

}  // namespace

int main(int argc, char **argv) {
  return RunNamedCase(argc, argv, "platform_windows_test", CASES);
}
