// Kelvane.dll as the interpreter sees it: loaded by name, its functions
// found under their upper-case export names and called with the interpreter's
// convention, its interpreter calls answered by the stand-in rexx.dll and
// REXXAPI.dll (regina.dll on x64). No jvm.dll creates a VM, so everything
// runs without Java.
//
// Usage: kelvane_dll_test CASE. Each case runs in a process of its own,
// since the library keeps process-wide state. The last line is always
// "RESULT: PASS" or "RESULT: FAIL"; the wine wrapper requires it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jni.h>

#include "case_main.h"
#include "standin.h"

namespace {

HMODULE kelvane = nullptr;

RexxFunctionHandler *Export(const char *name) {
  FARPROC address = GetProcAddress(kelvane, name);
  if (address == nullptr) {
    std::printf("FAIL: Kelvane.dll does not export %s\n", name);
    std::printf("RESULT: FAIL\n");
    std::exit(1);
  }
  return reinterpret_cast<RexxFunctionHandler *>(
      reinterpret_cast<void *>(address));
}

// What standard error received while `action` ran. The library writes
// through the same msvcrt.dll as this program, so redirecting descriptor 2
// catches its lines; text mode turns their line ends back into "\n".
std::string CaptureStderr(const std::function<void()> &action) {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  GetTempPathA(sizeof directory, directory);
  GetTempFileNameA(directory, "kvt", 0, path);
  std::fflush(stderr);
  int saved = _dup(2);
  int file = _open(path, _O_WRONLY | _O_TRUNC | _O_TEXT);
  _dup2(file, 2);
  _close(file);
  action();
  std::fflush(stderr);
  _dup2(saved, 2);
  _close(saved);
  return TakeFileText(path);
}

// One argument of a call: a text, or omitted (no text at all).
struct Arg {
  const char *text;
};
const Arg OMITTED = {nullptr};

// The interpreter's argument vector for `args`: counted strings, whose
// pointers are null for omitted arguments.
std::vector<RXSTRING> ArgumentVector(const std::vector<Arg> &args) {
  std::vector<RXSTRING> argv;
  for (const Arg &arg : args)
    argv.push_back({static_cast<ULONG>(arg.text ? std::strlen(arg.text) : 0),
                    const_cast<char *>(arg.text)});
  return argv;
}

struct Outcome {
  ULONG code;
  bool written;        // the result was set
  std::string result;  // its text when it was
  std::string stderrText;
};

const char UNTOUCHED[] = "untouched";

// Calls an external function as the interpreter does: the result points to
// a 256-byte buffer of its own. A result of new memory becomes the caller's,
// so it is released here with GlobalFree.
Outcome CallFunction(RexxFunctionHandler *function, const char *name,
                     const std::vector<Arg> &args) {
  std::vector<RXSTRING> argv = ArgumentVector(args);
  char buffer[256];
  std::strcpy(buffer, UNTOUCHED);
  RXSTRING result = {sizeof buffer, buffer};
  Outcome outcome = {};
  outcome.stderrText = CaptureStderr([&] {
    outcome.code =
        function(name, static_cast<ULONG>(argv.size()),
                 argv.empty() ? nullptr : argv.data(), "SESSION", &result);
  });
  outcome.written =
      !(result.strptr == buffer && result.strlength == sizeof buffer &&
        std::strcmp(buffer, UNTOUCHED) == 0);
  if (outcome.written && result.strptr != nullptr)
    outcome.result.assign(result.strptr, result.strlength);
  if (result.strptr != nullptr && result.strptr != buffer)
    GlobalFree(result.strptr);
  return outcome;
}

Outcome Call(const char *exportName, const std::vector<Arg> &args = {}) {
  return CallFunction(Export(exportName), exportName, args);
}

// "code/result" for a written result, "code/-" for an unwritten one.
std::string Summary(const Outcome &outcome) {
  return std::to_string(outcome.code) + "/" +
         (outcome.written ? outcome.result : std::string("-"));
}

// Runs a registered function by name through the stand-in RexxStart.
std::string RunByName(const char *name, const std::vector<Arg> &args = {}) {
  std::vector<RXSTRING> argv = ArgumentVector(args);
  RXSTRING source[2] = {{0, nullptr}, {0, nullptr}};
  RXSYSEXIT exits[1] = {{nullptr, RXENDLST}};
  SHORT returnCode = 0;
  RXSTRING result = {0, nullptr};
  APIRET rc = RexxStart(static_cast<LONG>(argv.size()),
                        argv.empty() ? nullptr : argv.data(), name, source,
                        "BSF", RXFUNCTION, exits, &returnCode, &result);
  std::string text = "rc=" + std::to_string(static_cast<LONG>(rc));
  if (rc == 0 && result.strptr != nullptr) {
    text.assign(result.strptr, result.strlength);
    GlobalFree(result.strptr);
  }
  return text;
}

std::string Variable(const std::string &name) {
  char value[512];
  size_t length = 0;
  if (!StandInGetVariable(name.c_str(), value, sizeof value, &length))
    return "<unset>";
  return std::string(value, length);
}

// The package as both queries report it, sorted by byte value.
const char *const ORDERED_NAMES[13] = {"BSF",
                                       "BsfAttachToTID",
                                       "BsfDetach",
                                       "BsfDropFuncs",
                                       "BsfGetTID",
                                       "BsfInvokedBy",
                                       "BsfLoadFuncs",
                                       "BsfLoadJava",
                                       "BsfQueryAllFunctions",
                                       "BsfQueryRegisteredFunctions",
                                       "BsfShowErrorMessage",
                                       "BsfUnloadJava",
                                       "BsfVersion"};

const char VERSION_TEXT[] = "280.20080903 org/telvix/bsf/engines/rexx";

// Whether the pool holds exactly stem1..stemN with `names` and stem0 = N.
void CheckStem(const std::string &stem, const char *const *names, int count,
               const std::string &label) {
  for (int i = 1; i <= count; ++i)
    CheckEqual(Variable(stem + std::to_string(i)), names[i - 1],
               label + ": " + stem + std::to_string(i));
  CheckEqual(Variable(stem + "0"), std::to_string(count),
             label + ": " + stem + "0");
  Check(StandInVariableCount() == count + 1,
        label + ": " + std::to_string(StandInVariableCount()) +
            " variables set, expected " + std::to_string(count + 1));
}

void CaseVersion() {
  for (const std::vector<Arg> &args :
       {std::vector<Arg>{}, {{"a"}, OMITTED, {""}}}) {
    Outcome outcome = Call("BSFVERSION", args);
    CheckEqual(Summary(outcome), std::string("0/") + VERSION_TEXT,
               "BsfVersion with " + std::to_string(args.size()) + " arguments");
  }
}

DWORD WINAPI ReportOwnTid(LPVOID out) {
  Outcome outcome = Call("BSFGETTID");
  *static_cast<std::string *>(out) =
      outcome.result + " " + std::to_string(GetCurrentThreadId());
  return 0;
}

void CaseThreadIds() {
  std::string first = Call("BSFGETTID").result;
  std::string second = Call("BSFGETTID").result;
  CheckEqual(first, std::to_string(GetCurrentThreadId()),
             "BsfGetTID is the thread id in decimal");
  CheckEqual(second, first, "BsfGetTID twice on one thread");

  std::string other;
  HANDLE thread = CreateThread(nullptr, 0, ReportOwnTid, &other, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  size_t blank = other.find(' ');
  Check(blank != std::string::npos, "second thread reported");
  CheckEqual(other.substr(0, blank), other.substr(blank + 1),
             "BsfGetTID on the second thread is its own id");
  Check(
      other.substr(0, blank) != first,
      "BsfGetTID differs between two live threads: " + other + " vs " + first);
}

void CaseShowErrorMessage() {
  // In order: each row starts from the setting that the rows above left.
  struct Row {
    std::vector<Arg> args;
    const char *expected;  // code/result
    const char *settingAfter;
  };
  const Row rows[] = {
      {{}, "0/1", "1"},         {{{"0"}}, "0/0", "0"},
      {{{"1"}}, "0/1", "1"},    {{{"2"}}, "40/-", "1"},
      {{{"-1"}}, "40/-", "1"},  {{{"abc"}}, "40/-", "1"},
      {{{""}}, "40/-", "1"},    {{{"   "}}, "40/-", "1"},
      {{OMITTED}, "40/-", "1"}, {{{"0"}, {"1"}}, "40/-", "1"},
      {{{" 0"}}, "0/0", "0"},   {{{"1abc"}}, "0/1", "1"},
      {{{"+0"}}, "0/0", "0"},   {{{"7"}}, "40/-", "0"},
  };
  int index = 0;
  for (const Row &row : rows) {
    std::string label = "BsfShowErrorMessage row " + std::to_string(++index);
    Outcome outcome = Call("BSFSHOWERRORMESSAGE", row.args);
    CheckEqual(Summary(outcome), row.expected, label);
    CheckEqual(outcome.stderrText, "", label + " writes nothing");
    CheckEqual(Call("BSFSHOWERRORMESSAGE").result, row.settingAfter,
               label + " leaves the setting");
  }
}

void CaseQueryAllFunctions() {
  const std::string longStem(244, 'q');
  struct Row {
    std::vector<Arg> args;
    std::string stem;  // as the pool receives it
  };
  const Row rows[] = {
      {{}, "BSFQUERYALLFUNCTIONS."},
      {{{""}}, "BSFQUERYALLFUNCTIONS."},
      {{OMITTED}, "BSFQUERYALLFUNCTIONS."},
      {{{"fn."}, {"ignored"}}, "FN."},
      {{{"fn"}}, "FN"},
      {{{longStem.c_str()}}, std::string(244, 'Q')},
  };
  for (const Row &row : rows) {
    StandInClearVariables();
    Outcome outcome = Call("BSFQUERYALLFUNCTIONS", row.args);
    std::string label = "BsfQueryAllFunctions into " + row.stem.substr(0, 24);
    CheckEqual(Summary(outcome), "0/0", label);
    CheckStem(row.stem, ORDERED_NAMES, 13, label);
  }

  StandInClearVariables();
  const std::string tooLong(245, 'q');
  Outcome outcome = Call("BSFQUERYALLFUNCTIONS", {{tooLong.c_str()}});
  CheckEqual(Summary(outcome), "40/-999", "a stem of 245 characters");
  CheckEqual(outcome.stderrText,
             "BsfQueryAllFunctions(): supplied stem name ('" + tooLong +
                 "') too long ('245' characters exceed the maximum of 244 "
                 "characters), aborting!\n",
             "the too-long message");
  Check(StandInVariableCount() == 0, "a refused stem sets no variable");
}

// Registers BsfLoadFuncs from the library, as a Rexx program does before it
// calls it.
void RegisterLoadFuncs() {
  Check(RexxRegisterFunctionExe("BsfLoadFuncs", Export("BSFLOADFUNCS")) == 0,
        "the program registers BsfLoadFuncs");
}

void CaseLoadAndDropFuncs() {
  RegisterLoadFuncs();
  CheckEqual(RunByName("BsfLoadFuncs"), "0", "BsfLoadFuncs");
  Check(StandInFunctionCount() == 13, "the whole package is registered");
  for (const char *name : ORDERED_NAMES)
    Check(RexxQueryFunction(name) == RXFUNC_OK,
          std::string(name) + " is registered");
  // The entry points, not only the names: each answers under its name.
  CheckEqual(RunByName("BsfVersion"), VERSION_TEXT, "BsfVersion by name");
  CheckEqual(RunByName("BsfShowErrorMessage", {{"0"}}), "0",
             "BsfShowErrorMessage by name");
  CheckEqual(RunByName("BsfInvokedBy"), "0", "BsfInvokedBy by name");

  StandInClearVariables();
  CheckEqual(RunByName("BsfQueryRegisteredFunctions", {{"reg."}}), "0",
             "BsfQueryRegisteredFunctions by name");
  CheckStem("REG.", ORDERED_NAMES, 13, "all thirteen registered");

  Outcome again = Call("BSFLOADFUNCS");
  CheckEqual(Summary(again), "40/-999", "BsfLoadFuncs a second time");
  CheckEqual(again.stderrText,
             "BsfLoadFuncs(): 'BSF' already registered, aborting!\n",
             "the already-registered message");

  Outcome dropped = Call("BSFDROPFUNCS");
  CheckEqual(Summary(dropped), "0/0", "BsfDropFuncs");
  CheckEqual(dropped.stderrText, "", "BsfDropFuncs writes nothing");
  Check(StandInFunctionCount() == 0, "BsfDropFuncs leaves nothing registered");
  CheckEqual(RunByName("BsfVersion"), "rc=-43", "BsfVersion is gone");

  // Only two of the thirteen registered: the other eleven are refused one
  // by one, the two are still removed.
  Check(RexxRegisterFunctionExe("BSF", Export("BSF")) == 0, "register BSF");
  Check(RexxRegisterFunctionExe("BsfVersion", Export("BSFVERSION")) == 0,
        "register BsfVersion");
  Outcome partial = Call("BSFDROPFUNCS");
  CheckEqual(Summary(partial), "40/-998", "BsfDropFuncs with two registered");
  std::string refusals;
  for (const char *name :
       {"BsfDropFuncs", "BsfInvokedBy", "BsfLoadJava", "BsfQueryAllFunctions",
        "BsfQueryRegisteredFunctions", "BsfShowErrorMessage", "BsfUnloadJava",
        "BsfAttachToTID", "BsfDetach", "BsfGetTID", "BsfLoadFuncs"})
    refusals += std::string(
                    "BsfDropFuncs(): error '30' while deregistering "
                    "function '") +
                name + "'\n";
  CheckEqual(partial.stderrText, refusals, "each refused name reported");
  Check(StandInFunctionCount() == 0, "the two registered ones are removed");
}

void CaseLoadFuncsWithOneTaken() {
  // BsfVersion is taken already: the other eleven still get registered.
  Check(RexxRegisterFunctionExe("BsfVersion", Export("BSFVERSION")) == 0,
        "the program registers BsfVersion");
  Outcome outcome = Call("BSFLOADFUNCS");
  CheckEqual(Summary(outcome), "40/-998", "BsfLoadFuncs with one refused");
  CheckEqual(outcome.stderrText,
             "BsfLoadFuncs(): error '10' while registering function "
             "'BsfVersion'\n",
             "the refused name reported");
  Check(StandInFunctionCount() == 12, "twelve registered");
  Check(RexxQueryFunction("BsfLoadFuncs") == RXFUNC_NOTREG,
        "BsfLoadFuncs registers all but itself");
}

void CheckBsfWithoutVm(const std::string &when) {
  for (const std::vector<Arg> &args :
       {std::vector<Arg>{}, {{"invoke"}, OMITTED, {""}}}) {
    StandInClearVariables();
    Outcome outcome = Call("BSF", args);
    std::string label =
        "BSF " + when + " with " + std::to_string(args.size()) + " arguments";
    CheckEqual(Summary(outcome), "40/0", label);
    CheckEqual(outcome.stderrText, "", label + " writes nothing");
    Check(StandInVariableCount() == 0, label + " leaves BSF_ERROR_MESSAGE");
  }
}

void CaseBsfWithoutVm() {
  CheckBsfWithoutVm("before any VM");
  CheckEqual(Summary(Call("BSFINVOKEDBY")), "0/0", "BsfInvokedBy");
}

void CaseLoadHooks() {
  // The lock works before JNI_OnLoad has run, and after it ran twice.
  CheckBsfWithoutVm("before JNI_OnLoad");
  using OnLoad = jint(JNICALL *)(JavaVM *, void *);
  using OnUnload = void(JNICALL *)(JavaVM *, void *);
  // The names that the Java VM looks for: decorated for __stdcall on x86,
  // plain on x64.
#ifdef _WIN64
  const char *onLoadName = "JNI_OnLoad", *onUnloadName = "JNI_OnUnload";
#else
  const char *onLoadName = "_JNI_OnLoad@8", *onUnloadName = "_JNI_OnUnload@8";
#endif
  OnLoad onLoad = reinterpret_cast<OnLoad>(
      reinterpret_cast<void *>(GetProcAddress(kelvane, onLoadName)));
  OnUnload onUnload = reinterpret_cast<OnUnload>(
      reinterpret_cast<void *>(GetProcAddress(kelvane, onUnloadName)));
  Check(onLoad != nullptr && onUnload != nullptr,
        "the load hooks are exported");
  if (onLoad == nullptr || onUnload == nullptr) return;
  Check(onLoad(nullptr, nullptr) == JNI_VERSION_1_2, "JNI_OnLoad's version");
  Check(onLoad(nullptr, nullptr) == JNI_VERSION_1_2, "JNI_OnLoad again");
  CheckBsfWithoutVm("after JNI_OnLoad");
  onUnload(nullptr, nullptr);
  CheckBsfWithoutVm("after JNI_OnUnload");
  // A VM that loaded the library unloads it with its class loader, while
  // other loaders' native methods stay bound to it: it stays mapped.
  FreeLibrary(kelvane);
  Check(GetModuleHandleA("Kelvane.dll") != nullptr,
        "the DLL stays loaded once a VM has loaded it");
}

void CaseAttachDetachArguments() {
  const std::string notSupplied =
      "Kelvane.BsfAttachToTID: TID argument not supplied, aborting...\n";
  const std::string noArgument =
      "Kelvane.BsfDetach: no argument allowed, aborting...\n";
  struct Row {
    const char *function;
    std::vector<Arg> args;
    const char *expected;  // code/result
    std::string stderrText;
  };
  const Row rows[] = {
      {"BSFATTACHTOTID", {}, "40/-", notSupplied},
      {"BSFATTACHTOTID", {{""}}, "40/-", notSupplied},
      {"BSFATTACHTOTID", {OMITTED}, "40/-", notSupplied},
      {"BSFATTACHTOTID", {OMITTED, {"1"}}, "40/-", notSupplied},
      // Without a VM no thread has a context to attach to.
      {"BSFATTACHTOTID", {{"12345"}}, "0/0", ""},
      {"BSFATTACHTOTID", {{"not a number"}}, "0/0", ""},
      {"BSFDETACH", {{"x"}}, "40/-", noArgument},
      {"BSFDETACH", {OMITTED}, "40/-", noArgument},
      {"BSFDETACH", {}, "0/0", ""},
  };
  int index = 0;
  for (const Row &row : rows) {
    std::string label =
        std::string(row.function) + " row " + std::to_string(++index);
    Outcome outcome = Call(row.function, row.args);
    CheckEqual(Summary(outcome), row.expected, label);
    CheckEqual(outcome.stderrText, row.stderrText, label + " message");
  }
}

void CaseLoadJavaWithoutJvm() {
  // No jvm.dll on the search path, no JAVA_HOME and no java.exe that
  // SearchPath finds: the message lists each place.
  _putenv("JAVA_HOME=");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::string label = "BsfLoadJava attempt " + std::to_string(attempt);
    Outcome outcome = Call("BSFLOADJAVA", {{"-Xmx64m"}});
    CheckEqual(Summary(outcome), "40/-992", label);
    CheckEqual(outcome.stderrText,
               "BsfLoadJava(): could not find the Java dynamic link library, "
               "aborting!\n"
               "    tried jvm.dll on the DLL search path: jvm: error 126\n"
               "    tried JAVA_HOME: not set\n"
               "    tried java.exe on PATH: none found\n"
               "    Set JAVA_HOME to the folder of a Java runtime, 17 or "
               "later.\n",
               label + " message");
    CheckEqual(Call("BSFINVOKEDBY").result, "0", label + " leaves no VM");
  }
  Outcome unload = Call("BSFUNLOADJAVA");
  CheckEqual(Summary(unload), "40/-999", "BsfUnloadJava without a VM");
  CheckEqual(unload.stderrText, "BSFUnloadJava(): no JVM loaded, aborting!\n",
             "BsfUnloadJava's message");
}

void CaseLoadJavaWithFailingJvm() {
  // JAVA_HOME names a tree whose bin\server\jvm.dll cannot create a VM.
  _putenv(("JAVA_HOME=" + ProgramDirectory() + "\\fake-jdk").c_str());
  _putenv("CLASSPATH=C:\\classes");
  Outcome outcome =
      Call("BSFLOADJAVA", {{"-Xmx64m"}, {""}, OMITTED, {"-Dkelvane=1"}});
  CheckEqual(Summary(outcome), "40/-995", "BsfLoadJava with a failing VM");
  CheckEqual(outcome.stderrText, "BsfLoadJava(): Can't create Java VM, rc=-1\n",
             "the creation failure message");
  using OfferedOptions = const char *(*)();
  HMODULE jvm = GetModuleHandleA("jvm.dll");
  OfferedOptions offered =
      jvm == nullptr
          ? nullptr
          : reinterpret_cast<OfferedOptions>(reinterpret_cast<void *>(
                GetProcAddress(jvm, "FakeJvmOfferedOptions")));
  Check(offered != nullptr, "jvm.dll was loaded from JAVA_HOME");
  if (offered != nullptr)
    CheckEqual(offered(),
               "-Xmx64m\n-Dkelvane=1\n-Djava.class.path=C:\\classes\n-Xrs\n"
               "exit\nabort\n",
               "the options offered to the VM, then the library's own");
  CheckEqual(Call("BSFINVOKEDBY").result, "2",
             "a failed creation leaves BsfInvokedBy at 2");
}

// Each case finds the library as the interpreter does, loaded by name.
bool LoadKelvane() {
  kelvane = LoadLibraryA("Kelvane.dll");
  if (kelvane == nullptr) {
    std::printf("FAIL: LoadLibrary(Kelvane.dll): error %lu\n", GetLastError());
    return false;
  }
  return true;
}

const Case CASES[] = {
    {"version", CaseVersion},
    {"thread_ids", CaseThreadIds},
    {"show_error_message", CaseShowErrorMessage},
    {"query_all_functions", CaseQueryAllFunctions},
    {"load_and_drop_funcs", CaseLoadAndDropFuncs},
    {"load_funcs_with_one_taken", CaseLoadFuncsWithOneTaken},
    {"bsf_without_vm", CaseBsfWithoutVm},
    {"load_hooks", CaseLoadHooks},
    {"attach_detach_arguments", CaseAttachDetachArguments},
    {"load_java_without_jvm", CaseLoadJavaWithoutJvm},
    {"load_java_with_failing_jvm", CaseLoadJavaWithFailingJvm},
};

}  // namespace

int main(int argc, char **argv) {
  return RunNamedCase(argc, argv, "kelvane_dll_test", CASES, LoadKelvane);
}
