// What the benchmarks that call Java through the library share: starting the
// VM from the "Rexx side" as a Rexx program would, one javaCallBSF call the
// lean JNI way, and one call of the exported BSF function, both with the
// same four arguments.
#ifndef KELVANE_BENCHMARKS_BENCH_JAVA_H
#define KELVANE_BENCHMARKS_BENCH_JAVA_H

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "rexx/functions.h"

namespace bench {

const char *const kArguments[] = {"invokeStatic", "java.lang.Math", "abs",
                                  "-5"};
const int kArgumentCount = 4;

inline RXSTRING Text(const char *text) {
  return RXSTRING{std::strlen(text), const_cast<char *>(text)};
}

// The VM and a peer for raw calls; the global references live as long as
// the process.
struct Java {
  JavaVM *vm;
  jobject peer;
  jmethodID javaCallBSF;
  jclass stringClass;
};

// Creates the VM through BsfLoadJava with `classPath`, which gives the
// calling thread its root context, and makes a peer of its own for the raw
// calls. The VM is found through JNI_GetCreatedJavaVMs: libjvm is loaded at
// run time, with global symbols, and not linked.
inline bool StartJava(const char *classPath, Java *java) {
  char buffer[REXX_RESULT_BUFFER_SIZE];
  RXSTRING result{0, buffer};
  std::string option = std::string("-Djava.class.path=") + classPath;
  RXSTRING options[] = {Text(option.c_str()), Text("-Xrs")};
  if (BsfLoadJava("BsfLoadJava", 2, options, nullptr, &result) != 0) {
    std::fprintf(stderr, "BsfLoadJava failed: %.*s\n",
                 static_cast<int>(result.strlength), buffer);
    return false;
  }
  auto getCreatedVMs =
      reinterpret_cast<jint(JNICALL *)(JavaVM **, jsize, jsize *)>(
          dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
  jsize count = 0;
  if (getCreatedVMs == nullptr ||
      getCreatedVMs(&java->vm, 1, &count) != JNI_OK || count != 1)
    return false;
  JNIEnv *env = nullptr;
  java->vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2);
  jclass peerClass = env->FindClass("org/telvix/bsf/engines/rexx/RexxAndJava");
  if (peerClass == nullptr) return false;
  jmethodID init = env->GetMethodID(peerClass, "<init>", "()V");
  jobject local = env->NewObject(peerClass, init);
  java->peer = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  java->javaCallBSF = env->GetMethodID(
      peerClass, "javaCallBSF", "([Ljava/lang/String;)Ljava/lang/String;");
  env->DeleteLocalRef(peerClass);
  jclass localString = env->FindClass("java/lang/String");
  java->stringClass = static_cast<jclass>(env->NewGlobalRef(localString));
  env->DeleteLocalRef(localString);
  return java->peer != nullptr && java->javaCallBSF != nullptr;
}

// One javaCallBSF call the lean JNI way, on the thread that owns `env`:
// build the array, call, copy the answer out, delete every local reference.
inline void RawCallOnce(JNIEnv *env, const Java &java,
                        char (&text)[REXX_RESULT_BUFFER_SIZE]) {
  jobjectArray array =
      env->NewObjectArray(kArgumentCount, java.stringClass, nullptr);
  for (int i = 0; i < kArgumentCount; ++i) {
    jstring element = env->NewStringUTF(kArguments[i]);
    env->SetObjectArrayElement(array, i, element);
    env->DeleteLocalRef(element);
  }
  jstring answer = static_cast<jstring>(
      env->CallObjectMethod(java.peer, java.javaCallBSF, array));
  const char *chars = env->GetStringUTFChars(answer, nullptr);
  std::strncpy(text, chars, sizeof text - 1);
  env->ReleaseStringUTFChars(answer, chars);
  env->DeleteLocalRef(answer);
  env->DeleteLocalRef(array);
}

// One BSF call through the exported function; its return code.
inline APIRET BsfCallOnce(char (&buffer)[REXX_RESULT_BUFFER_SIZE]) {
  RXSTRING argv[kArgumentCount];
  for (int i = 0; i < kArgumentCount; ++i) argv[i] = Text(kArguments[i]);
  RXSTRING result{0, buffer};
  return ::BSF("BSF", kArgumentCount, argv, nullptr, &result);
}

// Times one BsfCallOnce per iteration; a call that fails stops the case.
inline void TimeBsfCalls(benchmark::State &state) {
  char buffer[REXX_RESULT_BUFFER_SIZE];
  for (auto _ : state) {
    if (BsfCallOnce(buffer) != 0) {
      state.SkipWithError("BSF returned 40");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
}

}  // namespace bench

#endif
