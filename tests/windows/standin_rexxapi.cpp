// A stand-in for the interpreter's REXXAPI.dll of the 32-bit Kelvane.dll,
// and the other half of the stand-in regina.dll of the 64-bit one: a
// function table for register, deregister and query, an exit table for the
// system exits, and the release of memory that the interpreter handed out,
// just enough to run Kelvane.dll without an interpreter. The test programs
// use it from one thread at a time, so it takes no lock.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#define KELVANE_STANDIN_REXXAPI
#include "standin.h"

struct RegisteredFunction {
  std::string name;
  RexxFunctionHandler *handler;
};

struct RegisteredExit {
  std::string name;
  RexxExitHandler *handler;
  unsigned char userArea[8];
};

static std::vector<RegisteredFunction> functions;
static std::vector<RegisteredExit> exits;

// The interpreter finds function names without regard to case.
static RegisteredFunction *FindFunction(const char *name) {
  for (RegisteredFunction &function : functions)
    if (_stricmp(function.name.c_str(), name) == 0) return &function;
  return nullptr;
}

static std::vector<RegisteredExit>::iterator FindExit(const char *name) {
  for (auto it = exits.begin(); it != exits.end(); ++it)
    if (it->name == name) return it;
  return exits.end();
}

extern "C" {

APIRET APIENTRY RexxRegisterFunctionExe(PCSZ name,
                                        RexxFunctionHandler *entryPoint) {
  if (name == nullptr || entryPoint == nullptr) return RXFUNC_BADTYPE;
  if (FindFunction(name) != nullptr) return RXFUNC_DEFINED;
  functions.push_back({name, entryPoint});
  return RXFUNC_OK;
}

APIRET APIENTRY RexxDeregisterFunction(PCSZ name) {
  RegisteredFunction *function = FindFunction(name);
  if (function == nullptr) return RXFUNC_NOTREG;
  functions.erase(functions.begin() + (function - functions.data()));
  return RXFUNC_OK;
}

APIRET APIENTRY RexxQueryFunction(PCSZ name) {
  return FindFunction(name) != nullptr ? RXFUNC_OK : RXFUNC_NOTREG;
}

APIRET APIENTRY RexxRegisterExitExe(PCSZ name, RexxExitHandler *entryPoint,
                                    PUCHAR userArea) {
  // Like Regina: a second registration under a name keeps the first.
  if (FindExit(name) != exits.end()) return RXEXIT_NOTREG;
  RegisteredExit exit = {name, entryPoint, {}};
  if (userArea != nullptr) std::memcpy(exit.userArea, userArea, 8);
  exits.push_back(exit);
  return RXEXIT_OK;
}

APIRET APIENTRY RexxQueryExit(PCSZ name, PCSZ moduleName, PUSHORT flag,
                              PUCHAR userArea) {
  auto it = FindExit(name);
  if (it == exits.end()) {
    if (flag != nullptr) *flag = 0;
    return RXEXIT_NOTREG;
  }
  if (flag != nullptr) *flag = RXEXIT_ISREG;
  if (userArea != nullptr) std::memcpy(userArea, it->userArea, 8);
  return RXEXIT_OK;
}

APIRET APIENTRY RexxDeregisterExit(PCSZ name, PCSZ moduleName) {
  auto it = FindExit(name);
  if (it == exits.end()) return RXEXIT_NOTREG;
  exits.erase(it);
  return RXEXIT_OK;
}

// The stand-in rexx.dll hands out fixed global memory.
APIRET APIENTRY RexxFreeMemory(PVOID memory) {
  if (memory != nullptr) GlobalFree(memory);
  return 0;
}

PVOID APIENTRY RexxAllocateMemory(ULONG size) {
  return GlobalAlloc(GMEM_FIXED, size);
}

// The stand-in's RexxStart runs no host command, so the handler of a
// command environment is only taken note of.
APIRET APIENTRY RexxRegisterSubcomExe(PCSZ, RexxSubcomHandler *, PUCHAR) {
  return RXSUBCOM_OK;
}

// No script ever runs in the stand-in, so there is nothing to halt.
APIRET APIENTRY RexxSetHalt(LONG, LONG) { return 0; }

RexxFunctionHandler *StandInFindFunction(const char *name) {
  RegisteredFunction *function = FindFunction(name);
  return function != nullptr ? function->handler : nullptr;
}

int StandInFunctionCount(void) { return static_cast<int>(functions.size()); }
}
