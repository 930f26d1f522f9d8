// What the argument cache saves per argument, and what it costs where it
// cannot help:
//   ref_new_string      a Java string made from a name through the codec and
//                       deleted again, as BSF did for every argument;
//   kept_name           the same name through the cache, once it is kept;
//   ref_new_changing    a string from a text that changes on every call
//                       (a loop counter), made and deleted;
//   changing_value      the same texts through the cache, which keeps none
//                       of them: its hash and look-up on top of the string.
// The cache is the linked copy's, on a context of this program's own.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>

#include "bench_java.h"
#include "registry/argument_cache.h"
#include "registry/registry.h"
#include "text/jnu.h"

namespace {

const char kName[] = "java.lang.Math";
const size_t kNameLength = sizeof kName - 1;

bench::Java java = {};
JNIEnv *env = nullptr;
STRUCT_JRST context = {};

bool StartJava() {
  if (!bench::StartJava(KELVANE_BENCH_CLASSPATH, &java)) return false;
  java.vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2);
  context.env = env;
  context.jvm = java.vm;
  return env != nullptr;
}

// Texts "0", "1", ... one per call, never the same twice in a row.
size_t NextValue(char (&text)[24]) {
  static unsigned long counter = 0;
  return static_cast<size_t>(
      std::snprintf(text, sizeof text, "%lu", counter++));
}

void RefNewString(benchmark::State &state) {
  for (auto _ : state) {
    jstring string = JNU_NewStringNative(env, kName, kNameLength);
    benchmark::DoNotOptimize(string);
    env->DeleteLocalRef(string);
  }
}

void KeptName(benchmark::State &state) {
  for (int i = 0; i < 2; ++i) {  // the second sighting keeps it
    LocalRef<jstring> owned;
    ArgumentString(&context, kName, kNameLength, &owned);
  }
  bool kept = false;
  for (auto _ : state) {
    BeginArgumentStrings(&context);
    LocalRef<jstring> owned;
    jstring string = ArgumentString(&context, kName, kNameLength, &owned);
    benchmark::DoNotOptimize(string);
    kept = !owned;
  }
  if (!kept) state.SkipWithError("the name was not kept");
  state.SetLabel("vs=ref_new_string");
}

void RefNewChanging(benchmark::State &state) {
  char text[24];
  for (auto _ : state) {
    jstring string = JNU_NewStringNative(env, text, NextValue(text));
    benchmark::DoNotOptimize(string);
    env->DeleteLocalRef(string);
  }
}

void ChangingValue(benchmark::State &state) {
  char text[24];
  for (auto _ : state) {
    BeginArgumentStrings(&context);
    LocalRef<jstring> owned;
    jstring string = ArgumentString(&context, text, NextValue(text), &owned);
    benchmark::DoNotOptimize(string);
  }
  state.SetLabel("vs=ref_new_changing");
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (!StartJava()) return 1;
  benchmark::RegisterBenchmark("ref_new_string", RefNewString);
  benchmark::RegisterBenchmark("kept_name", KeptName);
  benchmark::RegisterBenchmark("ref_new_changing", RefNewChanging);
  benchmark::RegisterBenchmark("changing_value", ChangingValue);
  benchmark::RunSpecifiedBenchmarks();
  ReleaseArgumentCache(&context);
  benchmark::Shutdown();
  return 0;
}
