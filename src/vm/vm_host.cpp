// BsfLoadJava's options beyond the program's, the VM's exit and abort hooks,
// and the refusal of a VM start that cannot succeed.
#include "vm/vm_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "registry/globals.h"

static const char *const kSignalUsageOptions[] = {
    "-Xrs", "-XX:+ReduceSignalUsage", "-XX:-ReduceSignalUsage"};

static int IsOption(const RXSTRING *argument, const char *option) {
  size_t length = std::strlen(option);
  return argument->strptr != nullptr && argument->strlength == length &&
         std::memcmp(argument->strptr, option, length) == 0;
}

// Whether the program said how the VM is to use signals.
static int SignalUsageGiven(ULONG argc, const RXSTRING *argv) {
  for (ULONG i = 0; i < argc; ++i)
    for (const char *option : kSignalUsageOptions)
      if (IsOption(&argv[i], option)) return 1;
  return 0;
}

static const char *const kStackSizeOptions[] = {"-Xss", "-XX:ThreadStackSize="};

// Whether the program said how large Java's thread stacks are.
static int StackSizeGiven(ULONG argc, const RXSTRING *argv) {
  for (ULONG i = 0; i < argc; ++i) {
    if (argv[i].strptr == nullptr) continue;
    for (const char *option : kStackSizeOptions) {
      size_t length = std::strlen(option);
      if (argv[i].strlength >= length &&
          std::memcmp(argv[i].strptr, option, length) == 0)
        return 1;
    }
  }
  return 0;
}

static const char kNativeAccessOption[] = "--enable-native-access=";

// Whether the program said which modules have native access.
static int NativeAccessGiven(ULONG argc, const RXSTRING *argv) {
  size_t length = sizeof kNativeAccessOption - 1;
  for (ULONG i = 0; i < argc; ++i)
    if (argv[i].strptr != nullptr && argv[i].strlength >= length &&
        std::memcmp(argv[i].strptr, kNativeAccessOption, length) == 0)
      return 1;
  return 0;
}

// --- The VM's version ---

int FeatureVersionOfRelease(const char *release) {
  const char *line = std::strstr(release, "JAVA_VERSION=\"");
  // The start of a line, not IMPLEMENTOR_VERSION or the like.
  while (line != nullptr && line != release && line[-1] != '\n')
    line = std::strstr(line + 1, "JAVA_VERSION=\"");
  if (line == nullptr) return 0;
  const char *digits = line + sizeof "JAVA_VERSION=\"" - 1;
  char *end = nullptr;
  long major = std::strtol(digits, &end, 10);
  if (end == digits || major <= 0) return 0;
  // Releases before 9 are "1.8.0_392".
  if (major == 1 && *end == '.') {
    long minor = std::strtol(end + 1, &end, 10);
    return minor > 0 && minor < 9 ? static_cast<int>(minor) : 0;
  }
  return major < 1000 ? static_cast<int>(major) : 0;
}

// Every Java home since release 9 has the file, jlink's images included;
// without one, the VM is taken to be older.
static int FeatureVersionOfHome(const char *home) {
  if (home[0] == '\0') return 0;
  std::string file = std::string(home) + "/release";
  std::FILE *release = std::fopen(file.c_str(), "rb");
  if (release == nullptr) return 0;
  char text[8192];
  size_t length = std::fread(text, 1, sizeof text - 1, release);
  std::fclose(release);
  text[length] = '\0';
  return FeatureVersionOfRelease(text);
}

int VmFeatureVersion(const JvmEntryPoints *entry) {
  return FeatureVersionOfHome(entry->home);
}

// --- The VM's start ---

// Whether BsfLoadJava's JNI_CreateJavaVM failed in this process, and how.
// The end of a VM that started is vmDestroyed.
static int vmStartFailed = 0;
static jint vmStartFailure = 0;

// The program's options while JNI_CreateJavaVM runs, for the hooks; null
// outside it. HotSpot calls the hooks inside that call when its start
// fails, and the options live until BsfLoadJava returns.
static const RXSTRING *startOptions = nullptr;
static ULONG startOptionCount = 0;
static int startReported = 0;

// One line, once, before the VM ends the process during its start.
static void ReportVmEndingProcess(const char *how) {
  if (startOptions == nullptr || startReported) return;
  startReported = 1;
  std::fprintf(stderr,
               "Kelvane.BsfLoadJava: the Java VM could not start with the "
               "options");
  for (ULONG i = 0; i < startOptionCount; ++i) {
    const RXSTRING *option = &startOptions[i];
    if (option->strptr == nullptr || option->strlength == 0) continue;
    int shown = option->strlength > 0x7fffffffUL
                    ? 0x7fffffff
                    : static_cast<int>(option->strlength);
    std::fprintf(stderr, " '%.*s'", shown, option->strptr);
  }
  std::fprintf(stderr, " and %s\n", how);
  std::fflush(stderr);
}

// The VM calls these instead of returning a failure when it decides the
// process cannot go on; both return, and the VM then ends the process.
static void JNICALL VmExitHook(jint code) {
  char how[64];
  std::snprintf(how, sizeof how, "ends the process (exit code %d)",
                static_cast<int>(code));
  ReportVmEndingProcess(how);
}

static void JNICALL VmAbortHook(void) {
  ReportVmEndingProcess("aborts the process");
}

static int AppendOption(JavaVMOption *options, int *count, const char *text,
                        void *extraInfo) {
  size_t size = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(size));
  if (copy == nullptr) return 0;
  std::memcpy(copy, text, size);
  options[*count].optionString = copy;
  options[*count].extraInfo = extraInfo;
  ++*count;
  return 1;
}

int AppendHostVmOptions(ULONG argc, const RXSTRING *argv, int featureVersion,
                        JavaVMOption *options, int *count) {
  // With -Xrs the VM leaves SIGINT, SIGTERM, SIGHUP and SIGQUIT to the Rexx
  // program, whose interpreter turns the first two into HALT.
  if (!SignalUsageGiven(argc, argv) &&
      !AppendOption(options, count, "-Xrs", nullptr))
    return 0;
  // The Rexx program owns this VM as a launcher owns its application's: its
  // classes, ours among them, are on the class path, whose unnamed modules
  // get the native access that kelvane.jar's manifest asks for, so that
  // native code a script reaches through BSF draws no warning.
  if (featureVersion >= NATIVE_ACCESS_WARNING_VERSION &&
      !NativeAccessGiven(argc, argv) &&
      !AppendOption(options, count, "--enable-native-access=ALL-UNNAMED",
                    nullptr))
    return 0;
  // On a Linux main thread HotSpot uses no more of the stack than -Xss
  // allows (1 MB by default), however large the stack limit: a recursion
  // through Rexx callbacks would end after some 90 levels. -Xss0 lets it
  // use the whole stack (up to 8 MB) there, while the threads Java makes
  // keep their default stack.
  if (IsGrowingMainThread() && !StackSizeGiven(argc, argv) &&
      !AppendOption(options, count, "-Xss0", nullptr))
    return 0;
  return AppendOption(options, count, "exit",
                      reinterpret_cast<void *>(VmExitHook)) &&
         AppendOption(options, count, "abort",
                      reinterpret_cast<void *>(VmAbortHook));
}

int VmStartRefused(void) {
  // HotSpot creates one VM per process. After a failed attempt it accepts
  // another but builds it from the first attempt's half-parsed state (the
  // class path, for one, is lost), and after a destroyed VM it refuses,
  // also when Java created that VM.
  if (vmStartFailed) {
    std::fprintf(stderr,
                 "BsfLoadJava(): Can't create Java VM, an earlier attempt in "
                 "this process failed (rc=%d) and the JVM cannot be started "
                 "again, aborting!\n",
                 static_cast<int>(vmStartFailure));
    return 1;
  }
  if (vmDestroyed && currentJVM == nullptr) {
    std::fprintf(stderr,
                 "BsfLoadJava(): Can't create Java VM, the JVM of this process "
                 "was unloaded and cannot be restarted, aborting!\n");
    return 1;
  }
  return 0;
}

void BeginVmStart(ULONG argc, const RXSTRING *argv) {
  startOptions = argv;
  startOptionCount = argc;
}

void EndVmStart(jint rc) {
  startOptions = nullptr;
  startOptionCount = 0;
  if (rc < 0) {
    vmStartFailed = 1;
    vmStartFailure = rc;
  }
}
