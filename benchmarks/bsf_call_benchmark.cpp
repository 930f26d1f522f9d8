// What a BSF call costs next to the JNI upcalls it is made of. The process
// creates its Java VM through BsfLoadJava, as a Rexx program would, and then
// calls the same Java method three ways:
//   raw_static_upcall   Math.abs through CallStaticIntMethod: the floor;
//   ref_raw_javaCallBSF javaCallBSF with a prebuilt-per-call string array,
//                       as lean as JNI code can do what BSF does;
//   BSF                 the exported BSF function with Rexx arguments.
// scripts/run-benchmarks.sh prints each time as a multiple of the reference.
#include <benchmark/benchmark.h>
#include <jni.h>

#include "bench_java.h"

namespace {

using bench::BsfCallOnce;

bench::Java java = {};
JNIEnv *env = nullptr;
jclass mathClass = nullptr;
jmethodID mathAbs = nullptr;

// Starts Java from the "Rexx side" and finds the thread's peer the way the
// library does, through the registered Java class.
bool StartJava() {
  if (!bench::StartJava(KELVANE_BENCH_CLASSPATH, &java)) return false;
  java.vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2);
  mathClass =
      static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/Math")));
  mathAbs = env->GetStaticMethodID(mathClass, "abs", "(I)I");
  return mathAbs != nullptr;
}

void raw_static_upcall(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(env->CallStaticIntMethod(mathClass, mathAbs, -5));
}

void RawCallOnce(char (&text)[REXX_RESULT_BUFFER_SIZE]) {
  bench::RawCallOnce(env, java, text);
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

void BSF(benchmark::State &state) { bench::TimeBsfCalls(state); }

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
