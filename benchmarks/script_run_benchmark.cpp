// What it costs Java to run a Rexx script, next to a bare RexxStart of the
// same script in the same process. The process creates its VM the way a
// Java program's launcher does, loads the library through the Java side and
// then runs "return 1":
//   ref_RexxStart        RexxStart of the source, no exits: the floor;
//   RexxStart_image      RexxStart of Regina's tokenised image of it;
//   jniRexxStart         the peer's native method, with its capture;
//   RexxRun_source       one RexxRun of the source on the calling thread;
//   RexxRun_image        one RexxRun of the tokenised image alone
//                        (RexxRun.ofImage, which copies it);
//   CompiledScript_eval  the javax.script CompiledScript, which reruns its
//                        image together with its source (so the library's
//                        image cache finds it without a copy) on a kept
//                        thread of its own while the caller waits.
// scripts/run-benchmarks.sh prints each time as a multiple of the reference.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <cstring>
#include <string>

#define INCL_REXXSAA
#include <rexxsaa.h>

namespace {

// The same program name goes to the bare RexxStart and, as a Java string, to the peer and RexxRun,
// so the cases differ only in the route they take.
const char kName[] = "bench.rex";
enum { kScripts = 2 };
// Indexed by the benchmark argument, as are the arrays below: entry i of each one belongs to
// scripts[i].
std::string scripts[kScripts];

JavaVM *vm = nullptr;
JNIEnv *env = nullptr;
jobject peer = nullptr;
jmethodID jniRexxStart = nullptr;
jclass runClass = nullptr;
jmethodID runInit = nullptr, runOfImage = nullptr, runRun = nullptr,
          runCompile = nullptr;
jmethodID compiledEval = nullptr;
jstring name = nullptr;
jstring script[kScripts];
jbyteArray image[kScripts];
// Images in Regina's own memory, filled by the first source run of each script in BareRexxStart.
// strptr stays null until then, and the memory is kept until the process ends.
RXSTRING reginaImage[kScripts];
jobject compiled[kScripts];

// Both scripts execute the same single clause. The second carries 200 procedures, r0 to r199,
// behind the return, so they are tokenised or loaded but never run; the gap between argument 0 and
// argument 1 is therefore the price of script size, not of execution.
void MakeScripts() {
  scripts[0] = "return 1";
  scripts[1] = "return 1\n";
  for (int i = 0; i < 200; ++i)
    scripts[1] += "r" + std::to_string(i) +
                  ": procedure; parse arg a, b; if a > b then return a - b; "
                  "do i = 1 to 3; b = b + i; end; return b\n";
}

// Returns false so that StartJava can report and leave in one statement. env is still null while
// libjvm is being opened, hence the test before asking for an exception.
bool Failed(const char *what) {
  if (env != nullptr && env->ExceptionCheck()) env->ExceptionDescribe();
  std::fprintf(stderr, "script_run_benchmark: %s\n", what);
  return false;
}

// Takes over `local`, which the caller must not use afterwards. A null reference comes back as
// null, so StartJava can test the result for a failed Java call.
jobject Global(jobject local) {
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

// The order matters: the VM first, then the native library, then the peer and RexxRun, whose IDs
// and objects the per-script loop uses. It copies `scripts` into Java strings, so MakeScripts must
// have run.
bool StartJava() {
  // RTLD_GLOBAL lets libraries loaded later resolve symbols against libjvm.
  void *jvm = dlopen(KELVANE_BENCH_LIBJVM, RTLD_NOW | RTLD_GLOBAL);
  if (jvm == nullptr) return Failed(dlerror());
  auto create = reinterpret_cast<jint(JNICALL *)(JavaVM **, void **, void *)>(
      dlsym(jvm, "JNI_CreateJavaVM"));
  // The macros must be string literals, as they are joined at compile time. Both strings have to
  // outlive the create call, because the options only point into them.
  std::string classPath = "-Djava.class.path=" KELVANE_BENCH_CLASSPATH;
  std::string libraryPath = "-Djava.library.path=" KELVANE_BENCH_LIBRARY_DIR;
  JavaVMOption options[] = {{const_cast<char *>(classPath.c_str()), nullptr},
                            {const_cast<char *>(libraryPath.c_str()), nullptr},
                            {const_cast<char *>("-Xrs"), nullptr}};
  // The 3 must match the number of entries in `options`. JNI_FALSE makes creation fail on an
  // option the VM does not know instead of ignoring it.
  JavaVMInitArgs args = {JNI_VERSION_1_2, 3, options, JNI_FALSE};
  if (create == nullptr ||
      create(&vm, reinterpret_cast<void **>(&env), &args) != JNI_OK)
    return Failed("no Java VM");
  jclass loader = env->FindClass("org/telvix/bsf/engines/rexx/Java4Rexx");
  if (loader == nullptr) return Failed("no Java4Rexx");
  // Must come before the first call of jniRexxStart: a native method can be linked only once its
  // library is loaded.
  env->CallStaticVoidMethod(
      loader, env->GetStaticMethodID(loader, "loadLibrary", "()V"));
  if (env->ExceptionCheck()) return Failed("loadLibrary failed");
  jclass peerClass = env->FindClass("org/telvix/bsf/engines/rexx/RexxAndJava");
  peer = Global(
      env->NewObject(peerClass, env->GetMethodID(peerClass, "<init>", "()V")));
  // Method IDs hold only while their class stays loaded; the global references to the peer and to
  // runClass see to that.
  jniRexxStart = env->GetMethodID(peerClass, "jniRexxStart",
                                  "(Ljava/lang/String;Ljava/lang/String;[Ljava/"
                                  "lang/String;)Ljava/lang/String;");
  runClass = static_cast<jclass>(
      Global(env->FindClass("org/telvix/bsf/engines/rexx/RexxRun")));
  runInit = env->GetMethodID(runClass, "<init>",
                             "(Lorg/telvix/bsf/engines/rexx/RexxAndJava;Ljava/"
                             "lang/String;Ljava/lang/String;)V");
  runOfImage = env->GetStaticMethodID(
      runClass, "ofImage",
      "(Lorg/telvix/bsf/engines/rexx/RexxAndJava;Ljava/lang/String;[B)"
      "Lorg/telvix/bsf/engines/rexx/RexxRun;");
  runRun = env->GetMethodID(runClass, "run", "()Ljava/lang/String;");
  runCompile = env->GetMethodID(runClass, "compile", "()[B");
  name = static_cast<jstring>(Global(env->NewStringUTF(kName)));
  for (int i = 0; i < kScripts; ++i) {
    script[i] =
        static_cast<jstring>(Global(env->NewStringUTF(scripts[i].c_str())));
    // This RexxRun exists only to be compiled. Its byte array feeds RexxRun_image and is separate
    // from reginaImage, which comes from RexxStart itself.
    jobject compiler = env->NewObject(runClass, runInit, peer, name, script[i]);
    image[i] = static_cast<jbyteArray>(
        Global(env->CallObjectMethod(compiler, runCompile)));
    env->DeleteLocalRef(compiler);
    if (image[i] == nullptr) return Failed("no image");
  }

  // The javax.script side: engine, compiled script and its eval.
  jclass managerClass = env->FindClass("javax/script/ScriptEngineManager");
  jobject manager = env->NewObject(
      managerClass, env->GetMethodID(managerClass, "<init>", "()V"));
  // getEngineByName answers null, without an exception, when no engine has that name.
  jobject engine = env->CallObjectMethod(
      manager,
      env->GetMethodID(managerClass, "getEngineByName",
                       "(Ljava/lang/String;)Ljavax/script/ScriptEngine;"),
      env->NewStringUTF("rexx"));
  if (engine == nullptr) return Failed("no rexx engine");
  jclass compilable = env->FindClass("javax/script/Compilable");
  // The ID is taken from the interface and used on the engine object, which must therefore
  // implement Compilable.
  jmethodID compile =
      env->GetMethodID(compilable, "compile",
                       "(Ljava/lang/String;)Ljavax/script/CompiledScript;");
  for (int i = 0; i < kScripts; ++i) {
    compiled[i] = Global(env->CallObjectMethod(engine, compile, script[i]));
    if (compiled[i] == nullptr) return Failed("no compiled script");
  }
  jclass compiledClass = env->FindClass("javax/script/CompiledScript");
  compiledEval =
      env->GetMethodID(compiledClass, "eval", "()Ljava/lang/Object;");
  return jniRexxStart != nullptr && runRun != nullptr
             ? true
             : Failed("missing methods");
}

// One bare RexxStart of script `which`; of its image when `useImage`.
LONG BareRexxStart(int which, bool useImage) {
  // Entry 0 is the source and entry 1 the image. An empty source with a filled image makes Regina
  // run the image; a source with an empty image makes it hand back a new image in entry 1.
  RXSTRING instore[2];
  if (useImage) {
    instore[0] = {0, nullptr};
    // Copies the pointer only: the memory still belongs to reginaImage, so the cleanup below
    // leaves it alone when `useImage` is set.
    instore[1] = reginaImage[which];
  } else {
    instore[0] = {scripts[which].size(),
                  const_cast<char *>(scripts[which].c_str())};
    instore[1] = {0, nullptr};
  }
  SHORT code = 0;
  // With a null strptr Regina allocates the result itself, which is why it is released with
  // RexxFreeMemory.
  RXSTRING result = {0, nullptr};
  LONG rc = RexxStart(0, nullptr, kName, instore, "BSF", RXFUNCTION, nullptr,
                      &code, &result);
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  // The first source run of a script donates its image to reginaImage; each later one frees its
  // own, and that release is part of the time ref_RexxStart measures.
  if (!useImage && instore[1].strptr != nullptr) {
    if (reginaImage[which].strptr == nullptr)
      reginaImage[which] = instore[1];
    else
      RexxFreeMemory(instore[1].strptr);
  }
  return rc;
}

void ref_RexxStart(benchmark::State &state) {
  int which = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(BareRexxStart(which, false));
}

void RexxStart_image(benchmark::State &state) {
  int which = static_cast<int>(state.range(0));
  // Needs reginaImage[which], which the source run in WarmUp has filled by now.
  for (auto _ : state) benchmark::DoNotOptimize(BareRexxStart(which, true));
}

// Runs `call` for the case's script once per iteration, deleting the local
// reference it returns.
template <typename Call>
void JavaCase(benchmark::State &state, Call call) {
  int which = static_cast<int>(state.range(0));
  for (auto _ : state) {
    jobject answer = call(which);
    // Null means either a pending exception or a Java null; both end the case, since its timings
    // would mean nothing.
    if (answer == nullptr) {
      state.SkipWithError("no result");
      if (env->ExceptionCheck()) env->ExceptionDescribe();
      break;
    }
    // The loop does not return to Java between iterations, so undeleted local references would
    // pile up for the whole run.
    env->DeleteLocalRef(answer);
  }
}

jobject OneJniRexxStart(int which) {
  // The trailing null is the String array of script arguments.
  return env->CallObjectMethod(peer, jniRexxStart, name, script[which],
                               nullptr);
}

// Consumes `run`. Deleting it is allowed even when run() has thrown, as DeleteLocalRef may be
// called with an exception pending.
jobject OneRun(jobject run) {
  jobject answer = env->CallObjectMethod(run, runRun);
  env->DeleteLocalRef(run);
  return answer;
}

jobject OneSourceRun(int which) {
  // A new RexxRun for each call, so its construction is timed too.
  return OneRun(env->NewObject(runClass, runInit, peer, name, script[which]));
}

jobject OneImageRun(int which) {
  return OneRun(env->CallStaticObjectMethod(runClass, runOfImage, peer, name,
                                            image[which]));
}

jobject OneCompiledEval(int which) {
  // The compiled script is reused, so only eval is timed, not compile.
  return env->CallObjectMethod(compiled[which], compiledEval);
}

// The suffix keeps the function apart from the method ID jniRexxStart.
void jniRexxStartCase(benchmark::State &state) {
  JavaCase(state, OneJniRexxStart);
}
void RexxRun_source(benchmark::State &state) { JavaCase(state, OneSourceRun); }
void RexxRun_image(benchmark::State &state) { JavaCase(state, OneImageRun); }
void CompiledScript_eval(benchmark::State &state) {
  JavaCase(state, OneCompiledEval);
}

void WarmUp() {
  for (int which = 0; which < kScripts; ++which) {
    // Has to precede the image runs below, because it fills reginaImage[which].
    BareRexxStart(which, false);
    for (int i = 0; i < 1000; ++i) {
      BareRexxStart(which, true);
      env->DeleteLocalRef(OneJniRexxStart(which));
      env->DeleteLocalRef(OneSourceRun(which));
      env->DeleteLocalRef(OneImageRun(which));
      // Runs for i = 0, 10, ..., 990: 100 evals per script against 1000 of the other calls.
      if (i % 10 == 0) env->DeleteLocalRef(OneCompiledEval(which));
    }
  }
}

}  // namespace

// Everything runs on this thread, which created the VM. `env` is valid only here, so the cases
// must not be registered with several threads.
int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  MakeScripts();
  if (!StartJava()) return 1;
  WarmUp();
  // Arg(0) selects the one-line script and Arg(1) the long one, here and in the cases below.
  benchmark::RegisterBenchmark("ref_RexxStart", ref_RexxStart)->Arg(0)->Arg(1);
  benchmark::RegisterBenchmark("RexxStart_image", RexxStart_image)
      ->Arg(0)
      ->Arg(1);
  benchmark::RegisterBenchmark("jniRexxStart", jniRexxStartCase)
      ->Arg(0)
      ->Arg(1);
  benchmark::RegisterBenchmark("RexxRun_source", RexxRun_source)
      ->Arg(0)
      ->Arg(1);
  benchmark::RegisterBenchmark("RexxRun_image", RexxRun_image)->Arg(0)->Arg(1);
  benchmark::RegisterBenchmark("CompiledScript_eval", CompiledScript_eval)
      ->Arg(0)
      ->Arg(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
