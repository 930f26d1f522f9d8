// A test-only external function library. Error 40 hides from a Rexx program
// both the result text and the return code of a failing call; ProbeCall
// calls the library's export itself and reports both. ProbeRss reports the
// process's resident memory, so that a Rexx loop can watch its own growth.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define INCL_REXXSAA
#include <rexxsaa.h>

#include "rexx_call.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT APIRET APIENTRY ProbeCall(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING);
PROBE_EXPORT APIRET APIENTRY ProbeRss(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING);

namespace {

// Hands a text of any length back to the interpreter.
void ReturnText(const std::string &text, PRXSTRING result) {
  char *target = result->strptr;
  if (text.size() >= RXAUTOBUFLEN || target == nullptr)
    target = static_cast<char *>(RexxAllocateMemory(text.size() + 1));
  std::memcpy(target, text.c_str(), text.size() + 1);
  result->strptr = target;
  result->strlength = text.size();
}

// The library that Regina loaded for the program's RxFuncAdd calls, or the
// same file when the program has not loaded it yet.
RexxFunctionHandler *FindHandler(const std::string &name) {
  void *library = dlopen("libKelvane_OREXX.so", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) library = dlopen("libKelvane_OREXX.so", RTLD_LAZY);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<RexxFunctionHandler *>(dlsym(library, name.c_str()));
}

}  // namespace

// ProbeCall(name, arg...) calls the export `name` with the remaining
// arguments, omitted ones included, and returns "<code> <outcome>": the
// outcome is "unwritten" when the function left the result as it came,
// "novalue" when it set no value, else "=" and the result text.
APIRET APIENTRY ProbeCall(PCSZ, ULONG argc, PRXSTRING argv, PCSZ queueName,
                          PRXSTRING result) {
  if (argc < 1 || argv[0].strptr == nullptr) return 40;
  std::string name(argv[0].strptr, argv[0].strlength);
  RexxFunctionHandler *handler = FindHandler(name);
  if (handler == nullptr) return 40;

  // A long result comes in memory that the caller owns; freeing it is the
  // interpreter's part, which this function plays here.
  RexxCallOutcome outcome = CallRexxFunction(handler, name.c_str(), argc - 1,
                                             argv + 1, queueName, std::free);
  std::string report = std::to_string(outcome.rc) + " ";
  switch (outcome.kind) {
    case RexxResultKind::kUnwritten:
      report += "unwritten";
      break;
    case RexxResultKind::kNoValue:
      report += "novalue";
      break;
    case RexxResultKind::kText:
      report += "=" + outcome.text;
      break;
  }
  ReturnText(report, result);
  return 0;
}

// ProbeRss() returns the resident set size in kB, from /proc/self/status.
APIRET APIENTRY ProbeRss(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 40;
  char line[256];
  long kilobytes = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) break;
  std::fclose(status);
  if (kilobytes < 0) return 40;
  ReturnText(std::to_string(kilobytes), result);
  return 0;
}
