// BsfLoadJava and BsfUnloadJava: a Rexx program that comes first creates the
// Java VM in its own process, and destroys it again.
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "rexx/functions.h"
#include "rexx/result_codes.h"
#include "text/contract.h"
#include "text/local_ref.h"
#include "vm/class_path.h"
#include "vm/java_side.h"
#include "vm/teardown.h"
#include "vm/vm_host.h"

static const char kClassPathPrefix[] = KELVANE_CLASS_PATH_OPTION;
enum { CLASS_PATH_PREFIX_LENGTH = sizeof kClassPathPrefix - 1 };

// The VM options made from the program's arguments. The texts are owned
// here and released with FreeVmOptions once JNI_CreateJavaVM has returned:
// the VM keeps copies of what it needs.
struct VmOptions {
  JavaVMOption *options;
  int count;
};

static void FreeVmOptions(VmOptions *vm) {
  for (int i = 0; i < vm->count; ++i) std::free(vm->options[i].optionString);
  std::free(vm->options);
  vm->options = nullptr;
  vm->count = 0;
}

// Appends one option, taking over `text`. The vector has room for every
// argument plus the class path, so appending never overflows it.
static void AppendVmOption(VmOptions *vm, char *text) {
  vm->options[vm->count].optionString = text;
  vm->options[vm->count].extraInfo = nullptr;
  ++vm->count;
}

static int StartsWithClassPath(const RXSTRING *argument) {
  return argument->strlength >= CLASS_PATH_PREFIX_LENGTH &&
         std::memcmp(argument->strptr, kClassPathPrefix,
                     CLASS_PATH_PREFIX_LENGTH) == 0;
}

// Builds the options from the non-empty arguments, in order, then appends
// the class path from CLASSPATH unless an argument gave one, and completes
// it with our jars (`used` receives the result), then the library's own
// options for a VM of `featureVersion` (AppendHostVmOptions). Returns 0,
// with nothing left allocated, when memory runs out. Arguments are counted
// strings, so each is copied by its length and terminated here.
static int BuildVmOptions(ULONG argc, const RXSTRING *argv,
                          const char *classPath, int featureVersion,
                          VmOptions *vm, std::string *used) {
  vm->count = 0;
  vm->options = static_cast<JavaVMOption *>(
      std::calloc(static_cast<size_t>(argc) + 1 + HOST_VM_OPTION_COUNT,
                  sizeof(JavaVMOption)));
  if (vm->options == nullptr) return 0;
  int classPathGiven = 0;
  for (ULONG i = 0; i < argc; ++i) {
    const RXSTRING *argument = &argv[i];
    if (argument->strptr == nullptr || argument->strlength == 0) continue;
    if (!classPathGiven && StartsWithClassPath(argument)) classPathGiven = 1;
    char *text = static_cast<char *>(std::malloc(argument->strlength + 1));
    if (text == nullptr) {
      FreeVmOptions(vm);
      return 0;
    }
    std::memcpy(text, argument->strptr, argument->strlength);
    text[argument->strlength] = '\0';
    AppendVmOption(vm, text);
  }
  if (!classPathGiven && classPath != nullptr) {
    size_t size = CLASS_PATH_PREFIX_LENGTH + std::strlen(classPath) + 1;
    char *text = static_cast<char *>(std::malloc(size));
    if (text == nullptr) {
      FreeVmOptions(vm);
      return 0;
    }
    std::snprintf(text, size, "%s%s", kClassPathPrefix, classPath);
    AppendVmOption(vm, text);
  }
  if (!CompleteClassPath(vm->options, &vm->count, used) ||
      !AppendHostVmOptions(argc, argv, featureVersion, vm->options,
                           &vm->count)) {
    FreeVmOptions(vm);
    return 0;
  }
  return 1;
}

// Creates the VM into currentJVM. Returns JNI_CreateJavaVM's code.
static jint CreateJavaVM(const JvmEntryPoints *entry, VmOptions *vm,
                         JNIEnv **env) {
  JavaVMInitArgs args;
  std::memset(&args, 0, sizeof args);
  args.version = JNI_VERSION_1_2;
  // Only primes the record, which is reset right after; a library without
  // this entry point loses nothing.
  if (entry->getDefaultJavaVMInitArgs != nullptr)
    entry->getDefaultJavaVMInitArgs(&args);
  args.version = JNI_VERSION_1_2;
  args.options = vm->options;
  args.nOptions = vm->count;
  args.ignoreUnrecognized = JNI_FALSE;
  return entry->createJavaVM(&currentJVM, reinterpret_cast<void **>(env),
                             &args);
}

// Writes why the Java side's native methods could not be bound, and returns
// the cause: a class the Java side lacks, or native methods that do not
// match the library's (or a VM that refuses the binding class).
static ResultCodeName ReportBindFailure(const JavaSideBindFailure *failure,
                                        const std::string &classPath) {
  std::fprintf(stderr,
               "BsfLoadJava(): initialization error, can't %s: \n    '%s'\n",
               failure->what, failure->className);
  if (failure->detail[0] != '\0')
    std::fprintf(stderr, "    (%s)\n", failure->detail);
  if (std::strcmp(failure->what, "find class") != 0)
    return LOAD_JAVA_NATIVES_UNBOUND;
  ReportClassPath(KELVANE_JAR, classPath);
  return LOAD_JAVA_CLASS_MISSING;
}

// Binds the Java side's native methods into the new VM (vm/java_side.h), then
// lets the Java side set itself up on this thread: it registers its
// RexxAndJava peer through jniRegisterBSF. Returns 1 once the method has
// been called, else 0 with `*refusal` set to the cause. `classPath` is the
// class path the VM was given, for the messages.
static int StartJavaSide(JNIEnv *env, const std::string &classPath,
                         ResultCodeName *refusal) {
  LocalRef<jclass> java4Rexx(env, env->FindClass(KELVANE_CLASS_JAVA4REXX));
  if (!java4Rexx) {
    // This thread has no Java frame to return to, so nothing else would
    // ever clear the pending error.
    env->ExceptionClear();
    std::fprintf(stderr,
                 "BsfLoadJava(): initialization error, can't find class: \n"
                 "    '%s'\n",
                 KELVANE_CLASS_JAVA4REXX);
    ReportClassPath(KELVANE_JAR, classPath);
    *refusal = LOAD_JAVA_CLASS_MISSING;
    return 0;
  }
  if (!FindBsfClasses(env, classPath)) {
    *refusal = LOAD_JAVA_CLASS_MISSING;
    return 0;
  }
  jmethodID create =
      env->GetStaticMethodID(java4Rexx.get(), KELVANE_METHOD_CREATE_INTERFACE,
                             KELVANE_SIG_CREATE_INTERFACE);
  if (create == nullptr) {
    env->ExceptionClear();
    std::fprintf(stderr,
                 "BsfLoadJava(): initialization error, can't find method: \n"
                 "    'Java4Rexx.createInterface4Rexx()'\n");
    *refusal = LOAD_JAVA_METHOD_MISSING;
    return 0;
  }
  JavaSideBindFailure failure;
  if (!BindJavaSide(env, java4Rexx.get(), &failure)) {
    *refusal = ReportBindFailure(&failure, classPath);
    return 0;
  }
  env->CallStaticVoidMethod(java4Rexx.get(), create);
  // A failure here (a Java side that throws while it sets up) leaves this
  // thread without a peer, and BSF then says so. The exception is shown
  // because nobody else will see it, and cleared because a pending
  // exception would poison every later JNI call on this thread.
  if (env->ExceptionCheck()) env->ExceptionDescribe();
  return 1;
}

// Options go to the VM as C strings, so a NUL inside one would cut it
// silently: such an option is refused, saying where. Returns 1 when one is.
static int RefuseOptionWithNul(ULONG argc, const RXSTRING *argv) {
  for (ULONG i = 0; i < argc; ++i) {
    if (argv[i].strptr == nullptr) continue;
    const void *nul = std::memchr(argv[i].strptr, '\0', argv[i].strlength);
    if (nul == nullptr) continue;
    std::fprintf(stderr,
                 "BsfLoadJava(): option %lu contains a NUL character (at "
                 "position %lu), aborting!\n",
                 static_cast<unsigned long>(i + 1),
                 static_cast<unsigned long>(static_cast<const char *>(nul) -
                                            argv[i].strptr + 1));
    return 1;
  }
  return 0;
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfLoadJava(PCSZ name, ULONG argc,
                                              PRXSTRING argv, PCSZ queue,
                                              PRXSTRING result) {
  if (currentJVM != nullptr) return RefuseCall(result, LOAD_JAVA_VM_EXISTS);
  if (VmStartRefused()) return RefuseCall(result, LOAD_JAVA_VM_CANNOT_START);
  if (RefuseOptionWithNul(argc, argv))
    return RefuseCall(result, LOAD_JAVA_OPTION_WITH_NUL);
  const char *classPath = std::getenv("CLASSPATH");
  JvmEntryPoints entry = {};
  if (!LoadJvmLibrary(&entry)) {
    std::fprintf(stderr,
                 "BsfLoadJava(): could not find the Java dynamic link library, "
                 "aborting!\n%s"
                 "    Set JAVA_HOME to the folder of a Java runtime, 17 or "
                 "later.\n",
                 entry.searched);
    return RefuseCall(result, LOAD_JAVA_NO_JVM_LIBRARY);
  }
  VmOptions vm;
  std::string classPathUsed;
  if (!BuildVmOptions(argc, argv, classPath, VmFeatureVersion(&entry), &vm,
                      &classPathUsed))
    return REXX_CALL_INCORRECT;
  JNIEnv *env = nullptr;
  BeginVmStart(argc, argv);
  jint rc = CreateJavaVM(&entry, &vm, &env);
  EndVmStart(rc);
  bsfInvokedBy = BSF_INVOKED_BY_REXX;
  FreeVmOptions(&vm);
  if (rc < 0) {
    std::fprintf(stderr, "BsfLoadJava(): Can't create Java VM, rc=%d\n",
                 static_cast<int>(rc));
    return RefuseCall(result, LOAD_JAVA_VM_FAILED);
  }
  ResultCodeName refusal = LOAD_JAVA_CLASS_MISSING;
  if (!StartJavaSide(env, classPathUsed, &refusal))
    return RefuseCall(result, refusal);
  SetShortResult(result, "0");
  return REXX_CALL_OK;
}

void ReportTeardownRefused(const char *function, int teardown) {
  if (teardown == TEARDOWN_CALLER_IN_CALL)
    std::fprintf(stderr,
                 "%s(): cannot unload Java from inside a call into Java, "
                 "aborting!\n",
                 function);
  else
    std::fprintf(stderr,
                 "%s(): other threads are still using Java, aborting!\n",
                 function);
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfUnloadJava(PCSZ name, ULONG argc,
                                                PRXSTRING argv, PCSZ queue,
                                                PRXSTRING result) {
  if (currentJVM == nullptr) {
    std::fprintf(stderr, "BSFUnloadJava(): no JVM loaded, aborting!\n");
    return RefuseCall(result, UNLOAD_JAVA_NO_VM);
  }
  if (RegistryIsEmpty()) {
    std::fprintf(stderr, "BSFUnloadJava(): no JVM to unload, aborting!\n");
    return RefuseCall(result, UNLOAD_JAVA_NOBODY_REGISTERED);
  }
  if (LookupOwnJrst() == nullptr) {
    std::fprintf(stderr,
                 "BSFUnloadJava(): this thread cannot attach to Java, "
                 "aborting!\n");
    return RefuseCall(result, UNLOAD_JAVA_NOT_ATTACHED);
  }
  // Teardown frees this thread's context with all others.
  jint destroyed = 0;
  int teardown = TearDownJavaWhenIdle(&destroyed);
  if (teardown != TEARDOWN_DONE) {
    ReportTeardownRefused("BSFUnloadJava", teardown);
    return RefuseCall(result, UNLOAD_JAVA_BUSY);
  }
  char text[32] = {0};
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(destroyed));
  SetShortResult(result, text);
  return REXX_CALL_OK;
}
