// The stress from Java first. The program creates the VM itself, as any
// Java host would, and hands the run to the Java class JavaFirstStress,
// whose threads load the library through Java4Rexx.loadLibrary (which binds
// to this program's copy, builtin_library.h) and run scripts. Once it has
// returned, every run has ended: the registry must hold no node and no
// entry set aside, and the VM's teardown must find no thread inside a call.
#include <jni.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builtin_library.h"
#include "platform/platform.h"
#include "registry/globals.h"
#include "registry_checks.h"
#include "stress.h"
#include "stress_trace.h"
#include "vm/teardown.h"

namespace {

JNIEnv *CreateVm(const StressOptions &options) {
  JvmEntryPoints entry = {};
  if (!LoadJvmLibrary(&entry))
    StressFail(options, "no Java VM library (is JAVA_HOME set?)");
  const char *classPath = std::getenv("CLASSPATH");
  std::string classPathOption =
      std::string("-Djava.class.path=") + KELVANE_STRESS_JAR +
      (classPath != nullptr ? std::string(":") + classPath : "");
  std::vector<std::string> texts = {"-Xcheck:jni", classPathOption};
  std::vector<JavaVMOption> vmOptions(texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    vmOptions[i].optionString = const_cast<char *>(texts[i].c_str());
  JavaVMInitArgs args = {};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(vmOptions.size());
  args.options = vmOptions.data();
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  if (entry.createJavaVM(&vm, reinterpret_cast<void **>(&env), &args) != JNI_OK)
    StressFail(options, "JNI_CreateJavaVM failed");
  return env;
}

// The Java exception pending on `env` as its stack trace, cleared.
std::string TakeException(JNIEnv *env) {
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  jclass stress =
      env->FindClass("org/telvix/bsf/engines/rexx/stress/JavaFirstStress");
  jmethodID describe =
      stress == nullptr
          ? nullptr
          : env->GetStaticMethodID(stress, "describe",
                                   "(Ljava/lang/Throwable;)Ljava/lang/String;");
  jstring text = describe == nullptr
                     ? nullptr
                     : static_cast<jstring>(env->CallStaticObjectMethod(
                           stress, describe, thrown));
  env->ExceptionClear();
  if (text == nullptr) return "a Java exception (not describable)";
  const char *chars = env->GetStringUTFChars(text, nullptr);
  std::string result = chars != nullptr ? chars : "";
  if (chars != nullptr) env->ReleaseStringUTFChars(text, chars);
  return result;
}

}  // namespace

std::string RunJavaFirst(const StressOptions &options) {
  JNIEnv *env = CreateVm(options);
  jclass stress =
      env->FindClass("org/telvix/bsf/engines/rexx/stress/JavaFirstStress");
  if (stress == nullptr)
    StressFail(options, "no JavaFirstStress: " + TakeException(env));
  jmethodID run =
      env->GetStaticMethodID(stress, "run", "(JIJIZZ)Ljava/lang/String;");
  if (run == nullptr)
    StressFail(options, "no JavaFirstStress.run: " + TakeException(env));
  jstring report = static_cast<jstring>(
      env->CallStaticObjectMethod(stress, run, static_cast<jlong>(options.seed),
                                  static_cast<jint>(options.seconds),
                                  static_cast<jlong>(options.iterations),
                                  static_cast<jint>(options.threads),
                                  static_cast<jboolean>(options.nestedRuns),
                                  static_cast<jboolean>(StressTracing())));
  if (env->ExceptionCheck()) StressFail(options, TakeException(env));
  if (SharedLibraryLoaded())
    StressFail(options,
               "Java loaded libKelvane_OREXX.so, not the program's own copy");
  const char *chars = env->GetStringUTFChars(report, nullptr);
  std::string line = chars != nullptr ? chars : "";
  if (chars != nullptr) env->ReleaseStringUTFChars(report, chars);
  env->DeleteLocalRef(report);
  env->DeleteLocalRef(stress);

  if (RegistryNodeCount() != 0 || SavedNodeCount() != 0)
    StressFail(options, "once every run ended, the registry is not empty\n" +
                            RegistryPicture());
  if (bsfInvokedBy != 1)
    StressFail(options, "Java came first, yet BsfInvokedBy is not 1");
  jint destroyed = 0;
  int teardown = TearDownJavaWhenIdle(&destroyed);
  if (teardown != TEARDOWN_DONE)
    StressFail(options, "teardown found a thread inside a call: " +
                            std::to_string(teardown));
  if (currentJVM != nullptr) StressFail(options, "teardown left the VM");
  return line;
}
