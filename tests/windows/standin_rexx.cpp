// A stand-in for the interpreter's rexx.dll, which the 32-bit Kelvane.dll
// reaches by ordinal (its termination queries: standin_termination.cpp), and
// half of the stand-in regina.dll of the 64-bit one: a variable pool that
// records what the library sets, and a RexxStart that calls a function
// registered with the stand-in REXXAPI by name. The test programs use it
// from one thread at a time.
#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#define KELVANE_STANDIN_REXX
#include "standin.h"

static std::map<std::string, std::string> variables;

extern "C" {

// Only RXSHV_SET requests are served, which is all the library makes.
APIRET APIENTRY RexxVariablePool(PSHVBLOCK requests) {
  APIRET rc = RXSHV_OK;
  for (PSHVBLOCK block = requests; block != nullptr; block = block->shvnext) {
    if (block->shvcode != RXSHV_SET || block->shvname.strptr == nullptr) {
      block->shvret = RXSHV_BADF;
    } else {
      std::string name(block->shvname.strptr, block->shvname.strlength);
      std::string value(
          block->shvvalue.strptr != nullptr ? block->shvvalue.strptr : "",
          block->shvvalue.strptr != nullptr ? block->shvvalue.strlength : 0);
      block->shvret = variables.count(name) ? RXSHV_OK : RXSHV_NEWV;
      variables[name] = value;
    }
    rc |= block->shvret;
  }
  return rc;
}

// Runs "the program" `programName` by calling the function registered under
// that name with the arguments, as a one-line script returning the call's
// value would. A refused call is Rexx error 40, an unknown name error 43,
// returned negated as the interpreter does. The result is fresh global
// memory that the caller releases with GlobalFree.
APIRET APIENTRY RexxStart(LONG argc, PRXSTRING argv, PCSZ programName,
                          PRXSTRING instore, PCSZ envName, LONG callType,
                          PRXSYSEXIT exitList, PSHORT returnCode,
                          PRXSTRING result) {
  RexxFunctionHandler *handler = StandInFindFunction(programName);
  if (handler == nullptr) return static_cast<APIRET>(-43);
  char buffer[256] = {0};
  RXSTRING value = {sizeof buffer, buffer};
  APIRET rc =
      handler(programName, static_cast<ULONG>(argc), argv, "SESSION", &value);
  if (rc != 0) {
    // A long result that a refused call left behind is the interpreter's.
    if (value.strptr != buffer) GlobalFree(value.strptr);
    return static_cast<APIRET>(-40);
  }
  if (returnCode != nullptr) *returnCode = 0;
  if (result != nullptr) {
    if (value.strptr == nullptr) {
      *result = {0, nullptr};
    } else if (value.strptr != buffer) {
      *result = value;
    } else {
      char *copy =
          static_cast<char *>(GlobalAlloc(GMEM_FIXED, value.strlength + 1));
      std::memcpy(copy, value.strptr, value.strlength);
      copy[value.strlength] = '\0';
      *result = {value.strlength, copy};
    }
  } else if (value.strptr != buffer) {
    GlobalFree(value.strptr);
  }
  return 0;
}

int StandInGetVariable(const char *name, char *value, size_t valueSize,
                       size_t *valueLength) {
  auto it = variables.find(name);
  if (it == variables.end()) return 0;
  *valueLength = it->second.size();
  size_t copied =
      it->second.size() < valueSize ? it->second.size() : valueSize - 1;
  std::memcpy(value, it->second.data(), copied);
  value[copied] = '\0';
  return 1;
}

int StandInVariableCount(void) { return static_cast<int>(variables.size()); }

void StandInClearVariables(void) { variables.clear(); }
}
