// What a BSF call costs next to the JNI upcalls it is made of. The process
// creates its Java VM through BsfLoadJava, as a Rexx program would, and then
// calls the same Java method three ways:
//   raw_static_upcall   Math.abs through CallStaticIntMethod: the floor;
//   ref_raw_javaCallBSF javaCallBSF with a prebuilt-per-call string array,
//                       as lean as JNI code can do what BSF does;
//   BSF                 the exported BSF function with Rexx arguments.
// scripts/run-benchmarks.sh prints each time as a multiple of the reference.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <cstring>

#include "kelvane/functions.h"

namespace {

JavaVM *vm = nullptr;
JNIEnv *env = nullptr;
jobject peer = nullptr;
jmethodID javaCallBSF = nullptr;
jclass stringClass = nullptr;
jclass mathClass = nullptr;
jmethodID mathAbs = nullptr;

const char *const kArguments[] = {"invokeStatic", "java.lang.Math", "abs",
                                  "-5"};
const int kArgumentCount = 4;

RXSTRING Text(const char *text) {
  return RXSTRING{std::strlen(text), const_cast<char *>(text)};
}

// Starts Java from the "Rexx side" and finds the thread's peer the way the
// library does, through the registered Java class.
bool StartJava() {
  char buffer[REXX_RESULT_BUFFER_SIZE];
  RXSTRING result{0, buffer};
  RXSTRING options[] = {Text("-Djava.class.path=" KELVANE_BENCH_CLASSPATH),
                        Text("-Xrs")};
  if (BsfLoadJava("BsfLoadJava", 2, options, nullptr, &result) != 0) {
    std::fprintf(stderr, "BsfLoadJava failed: %.*s\n",
                 static_cast<int>(result.strlength), buffer);
    return false;
  }
  // libjvm is loaded at run time, with global symbols; it is not linked.
  auto getCreatedVMs = reinterpret_cast<jint(JNICALL *)(JavaVM **, jsize, jsize *)>(
      dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
  jsize count = 0;
  if (getCreatedVMs == nullptr || getCreatedVMs(&vm, 1, &count) != JNI_OK ||
      count != 1)
    return false;
  vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2);
  jclass peerClass = env->FindClass("org/telvix/bsf/engines/rexx/RexxAndJava");
  if (peerClass == nullptr) return false;
  jmethodID init = env->GetMethodID(peerClass, "<init>", "()V");
  peer = env->NewGlobalRef(env->NewObject(peerClass, init));
  javaCallBSF = env->GetMethodID(peerClass, "javaCallBSF",
                                 "([Ljava/lang/String;)Ljava/lang/String;");
  stringClass =
      static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/String")));
  mathClass =
      static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/Math")));
  mathAbs = env->GetStaticMethodID(mathClass, "abs", "(I)I");
  return peer != nullptr && javaCallBSF != nullptr && mathAbs != nullptr;
}

void raw_static_upcall(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(env->CallStaticIntMethod(mathClass, mathAbs, -5));
}

// One javaCallBSF call the lean JNI way: build the array, call, copy the
// answer out, delete every local reference.
void RawCallOnce(char (&text)[REXX_RESULT_BUFFER_SIZE]) {
  jobjectArray array = env->NewObjectArray(kArgumentCount, stringClass, nullptr);
  for (int i = 0; i < kArgumentCount; ++i) {
    jstring element = env->NewStringUTF(kArguments[i]);
    env->SetObjectArrayElement(array, i, element);
    env->DeleteLocalRef(element);
  }
  jstring answer =
      static_cast<jstring>(env->CallObjectMethod(peer, javaCallBSF, array));
  const char *chars = env->GetStringUTFChars(answer, nullptr);
  std::strncpy(text, chars, sizeof text - 1);
  env->ReleaseStringUTFChars(answer, chars);
  env->DeleteLocalRef(answer);
  env->DeleteLocalRef(array);
}

// One BSF call through the exported function; its return code.
APIRET BsfCallOnce(char (&buffer)[REXX_RESULT_BUFFER_SIZE]) {
  RXSTRING argv[kArgumentCount];
  for (int i = 0; i < kArgumentCount; ++i) argv[i] = Text(kArguments[i]);
  RXSTRING result{0, buffer};
  return ::BSF("BSF", kArgumentCount, argv, nullptr, &result);
}

// Both paths reach the same Java code; running it first lets the JIT settle
// so that neither case pays for the other's warm-up.
void WarmUp() {
  char text[REXX_RESULT_BUFFER_SIZE];
  for (int i = 0; i < 20000; ++i) {
    RawCallOnce(text);
    BsfCallOnce(text);
  }
}

void ref_raw_javaCallBSF(benchmark::State &state) {
  char text[REXX_RESULT_BUFFER_SIZE];
  for (auto _ : state) {
    RawCallOnce(text);
    benchmark::DoNotOptimize(text);
  }
}

void BSF(benchmark::State &state) {
  char buffer[REXX_RESULT_BUFFER_SIZE];
  for (auto _ : state) {
    if (BsfCallOnce(buffer) != 0) {
      state.SkipWithError("BSF returned 40");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (!StartJava()) return 1;
  WarmUp();
  benchmark::RegisterBenchmark("raw_static_upcall", raw_static_upcall);
  benchmark::RegisterBenchmark("ref_raw_javaCallBSF", ref_raw_javaCallBSF);
  benchmark::RegisterBenchmark("BSF", BSF);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
