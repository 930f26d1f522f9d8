// The codes that a function of the package hands the interpreter as its
// result text when it refuses a call, returning 40 so that the interpreter
// raises its error 40. Regina drops the text when it raises the error, so a
// Rexx program tells the causes apart by the line on standard error; a host
// that calls the functions itself reads the code. Each entry names one cause
// of one function. docs/functions.md shows this table row for row, and a test
// compares the two.
#ifndef KELVANE_RESULT_CODES_H
#define KELVANE_RESULT_CODES_H

#include "platform/rexx_api.h"

// The causes, in the order of kResultCodes.
enum ResultCodeName {
  LOAD_FUNCS_BSF_REGISTERED,
  LOAD_FUNCS_REGISTRATION_FAILED,
  DROP_FUNCS_DEREGISTRATION_FAILED,
  DROP_FUNCS_JAVA_BUSY,
  LOAD_JAVA_VM_EXISTS,
  LOAD_JAVA_VM_FAILED,
  LOAD_JAVA_VM_CANNOT_START,
  LOAD_JAVA_OPTION_WITH_NUL,
  LOAD_JAVA_CLASS_MISSING,
  LOAD_JAVA_METHOD_MISSING,
  LOAD_JAVA_NATIVES_UNBOUND,
  LOAD_JAVA_NO_JVM_LIBRARY,
  UNLOAD_JAVA_NO_VM,
  UNLOAD_JAVA_NOBODY_REGISTERED,
  UNLOAD_JAVA_NOT_ATTACHED,
  UNLOAD_JAVA_BUSY,
  QUERY_ALL_STEM_REFUSED,
  QUERY_REGISTERED_STEM_REFUSED,
};

struct ResultCode {
  ResultCodeName name;
  const char *function;  // as registered
  const char *text;      // the result text
  const char *meaning;   // as docs/functions.md words it
};

inline constexpr ResultCode kResultCodes[] = {
    {LOAD_FUNCS_BSF_REGISTERED, "BsfLoadFuncs", "-999",
     "`BSF` is registered already (also when Java registered its nine); "
     "nothing is registered"},
    {LOAD_FUNCS_REGISTRATION_FAILED, "BsfLoadFuncs", "-998",
     "a registration failed; those that worked stay"},
    {DROP_FUNCS_DEREGISTRATION_FAILED, "BsfDropFuncs", "-998",
     "a deregistration failed; the others and the teardown stand"},
    {DROP_FUNCS_JAVA_BUSY, "BsfDropFuncs", "-996",
     "Java cannot be unloaded yet; nothing was dropped"},
    {LOAD_JAVA_VM_EXISTS, "BsfLoadJava", "-999", "a Java VM exists already"},
    {LOAD_JAVA_VM_FAILED, "BsfLoadJava", "-995", "the VM refused to start"},
    {LOAD_JAVA_VM_CANNOT_START, "BsfLoadJava", "-995",
     "an earlier attempt failed, or the VM was unloaded: this process can "
     "have no VM any more"},
    {LOAD_JAVA_OPTION_WITH_NUL, "BsfLoadJava", "-995",
     "an option contains a NUL character"},
    {LOAD_JAVA_CLASS_MISSING, "BsfLoadJava", "-994",
     "a class of `kelvane.jar` or `bsf.jar` is not on the class path"},
    {LOAD_JAVA_METHOD_MISSING, "BsfLoadJava", "-993",
     "`Java4Rexx.createInterface4Rexx()` is missing: a `kelvane.jar` of "
     "another kind"},
    {LOAD_JAVA_NATIVES_UNBOUND, "BsfLoadJava", "-993",
     "the native methods of `RexxAndJava` or `RexxRun` are not the "
     "library's: a `kelvane.jar` of another version"},
    {LOAD_JAVA_NO_JVM_LIBRARY, "BsfLoadJava", "-992",
     "no Java VM library found"},
    {UNLOAD_JAVA_NO_VM, "BsfUnloadJava", "-999", "no Java VM"},
    {UNLOAD_JAVA_NOBODY_REGISTERED, "BsfUnloadJava", "-998",
     "nobody registered with the VM"},
    {UNLOAD_JAVA_NOT_ATTACHED, "BsfUnloadJava", "-997",
     "the calling thread has no Java context"},
    {UNLOAD_JAVA_BUSY, "BsfUnloadJava", "-996",
     "another thread still uses Java, or the call comes from inside a call "
     "into Java"},
    {QUERY_ALL_STEM_REFUSED, "BsfQueryAllFunctions", "-999",
     "the stem is longer than 244 characters or contains a NUL character"},
    {QUERY_REGISTERED_STEM_REFUSED, "BsfQueryRegisteredFunctions", "-999",
     "the stem is longer than 244 characters or contains a NUL character"},
};

inline constexpr int RESULT_CODE_COUNT =
    static_cast<int>(sizeof kResultCodes / sizeof kResultCodes[0]);

constexpr bool ResultCodesInOrder() {
  for (int i = 0; i < RESULT_CODE_COUNT; ++i)
    if (kResultCodes[i].name != i) return false;
  return true;
}
static_assert(ResultCodesInOrder(),
              "kResultCodes must list the causes in the order of their names");

constexpr const char *ResultCodeText(ResultCodeName name) {
  return kResultCodes[name].text;
}

// Writes the code of `name` into the interpreter's result buffer and returns
// the incorrect-call code, for `return RefuseCall(result, ...);`.
APIRET RefuseCall(PRXSTRING result, ResultCodeName name);

#endif
