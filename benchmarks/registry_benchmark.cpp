// What the thread registry adds to a BSF call, and how that changes with
// the number of threads:
//   BSF/idle:K          BSF from C on the thread that created the VM, while
//                       K other threads sit attached and idle;
//   rexx_loop/idle:K    the same call from a Rexx loop (one RexxStart runs
//                       1000 calls), next to ref_rexx_loop, the same loop
//                       around a Regina built-in;
//   BSF/threads:N       N threads, each attached, calling BSF at once, next
//                       to ref_raw_jni/threads:N, the same Java call made
//                       the lean JNI way on as many threads;
//   registry_call       the registry's part of one call alone (finding the
//                       thread's context, counting, releasing).
// After the usual table it prints the ratios the registry is judged by: the
// idle cases against no idle thread, each case's scaling efficiency
// (throughput on N threads over N times that on one) against raw JNI's, and
// the registry's own nanoseconds per call.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_java.h"
#include "registry/registry.h"
#include "rexx/functions.h"

namespace {

using bench::BsfCallOnce;
using bench::RawCallOnce;
using bench::Text;

bench::Java java = {};
char rootTid[32] = {0};
const int kRexxLoopCalls = 1000;

JNIEnv *EnvOfThisThread() {
  JNIEnv *env = nullptr;
  java.vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2);
  return env;
}

// Creates the VM; this thread gets the root that the others attach to.
bool StartJava() {
  if (!bench::StartJava(KELVANE_BENCH_CLASSPATH, &java)) return false;
  RXSTRING tid{0, rootTid};
  if (BsfGetTID("BsfGetTID", 0, nullptr, nullptr, &tid) != 0) return false;
  rootTid[tid.strlength] = '\0';
  return true;
}

// Attaches the calling thread to the root's context as a Rexx thread does;
// 1 when it did.
int AttachToRoot() {
  char buffer[REXX_RESULT_BUFFER_SIZE];
  RXSTRING result{0, buffer};
  RXSTRING tid = Text(rootTid);
  return BsfAttachToTID("BsfAttachToTID", 1, &tid, nullptr, &result) == 0 &&
         result.strlength == 1 && buffer[0] == '1';
}

void Detach() {
  char buffer[REXX_RESULT_BUFFER_SIZE];
  RXSTRING result{0, buffer};
  BsfDetach("BsfDetach", 0, nullptr, nullptr, &result);
}

// Runs `source` as a Rexx program on this thread; 0 when it ran.
int RunRexx(const char *source) {
  RXSTRING instore[2] = {Text(source), {0, nullptr}};
  RXSTRING result{0, nullptr};
  SHORT returnCode = 0;
  LONG rc = RexxStart(0, nullptr, "registry_benchmark", instore, nullptr,
                      RXSUBROUTINE, nullptr, &returnCode, &result);
  if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  return rc == 0 && returnCode == 0 ? 0 : 1;
}

const char kRexxBsfLoop[] =
    "if RxFuncQuery('BsfLoadFuncs') then call RxFuncAdd 'BsfLoadFuncs', "
    "'Kelvane_OREXX', 'BsfLoadFuncs'\n"
    "if RxFuncQuery('BSF') then call BsfLoadFuncs\n"
    "do i = 1 to 1000; r = BSF('invokeStatic', 'java.lang.Math', 'abs', -5); "
    "end\n"
    "if r \\== 5 then return 1\n"
    "return 0\n";
const char kRexxBuiltinLoop[] =
    "do i = 1 to 1000; r = abs(-5); end\n"
    "return 0\n";

// --- Idle attached threads ---

// Threads that attach to the root and then only wait, so that the registry
// holds their nodes while other threads call.
struct IdlePool {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::thread> threads;
  int attached = 0;
  bool leave = false;

  void Resize(size_t wanted) {
    if (threads.size() == wanted) return;
    Clear();
    for (size_t i = 0; i < wanted; ++i)
      threads.emplace_back([this] {
        int ok = AttachToRoot();
        std::unique_lock<std::mutex> hold(mutex);
        attached += ok;
        changed.notify_all();
        changed.wait(hold, [this] { return leave; });
        hold.unlock();
        if (ok) Detach();
      });
    std::unique_lock<std::mutex> hold(mutex);
    changed.wait(hold, [&] { return attached == static_cast<int>(wanted); });
  }

  void Clear() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      leave = true;
    }
    changed.notify_all();
    for (std::thread &thread : threads) thread.join();
    threads.clear();
    attached = 0;
    leave = false;
  }
};

IdlePool idle;

// --- Cases ---

void BsfWithIdleThreads(benchmark::State &state) {
  idle.Resize(static_cast<size_t>(state.range(0)));
  bench::TimeBsfCalls(state);
  state.SetLabel("vs=ref_raw_jni");
}

// Times one Rexx program of kRexxLoopCalls calls per iteration.
void RunRexxLoop(benchmark::State &state, const char *source) {
  for (auto _ : state) {
    if (RunRexx(source) != 0) {
      state.SkipWithError("the Rexx loop failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRexxLoopCalls);
}

void RexxLoopWithIdleThreads(benchmark::State &state) {
  idle.Resize(static_cast<size_t>(state.range(0)));
  RunRexxLoop(state, kRexxBsfLoop);
  state.SetLabel("vs=ref_rexx_loop");
}

void RefRexxLoop(benchmark::State &state) {
  RunRexxLoop(state, kRexxBuiltinLoop);
}

void RefRawJni(benchmark::State &state) {
  idle.Resize(0);
  JNIEnv *env = EnvOfThisThread();
  bool attachedHere = false;
  if (env == nullptr) {
    java.vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void **>(&env),
                                         nullptr);
    attachedHere = true;
  }
  char text[REXX_RESULT_BUFFER_SIZE];
  for (auto _ : state) {
    RawCallOnce(env, java, text);
    benchmark::DoNotOptimize(text);
  }
  if (attachedHere) java.vm->DetachCurrentThread();
  state.SetItemsProcessed(state.iterations());
}

void BsfOnThreads(benchmark::State &state) {
  idle.Resize(0);
  if (!AttachToRoot()) {
    state.SkipWithError("BsfAttachToTID failed");
    return;
  }
  bench::TimeBsfCalls(state);
  Detach();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("vs=ref_raw_jni");
}

// The registry's own work, measured on a copy of the registry linked into
// this program (the shared library's is out of reach): a root for this
// thread, then acquisition and release as BSF makes them.
void RegistryCall(benchmark::State &state) {
  static STRUCT_JRST *root = nullptr;
  if (root == nullptr) {
    JNIEnv *env = EnvOfThisThread();
    jobject local = env->NewLocalRef(java.peer);
    root = GetOrCreateRootJrst(0, env, local);
    env->DeleteLocalRef(local);
  }
  for (auto _ : state) {
    ThreadSlot *slot = nullptr;
    STRUCT_JRST *jrst = AcquireCallJrst(&slot);
    benchmark::DoNotOptimize(jrst);
    if (jrst != nullptr) ReleaseCallJrst(slot);
  }
  if (root == nullptr) state.SkipWithError("no root context");
  state.SetLabel("vs=ref_raw_jni");
}

void WarmUp() {
  char text[REXX_RESULT_BUFFER_SIZE];
  JNIEnv *env = EnvOfThisThread();
  for (int i = 0; i < 20000; ++i) {
    RawCallOnce(env, java, text);
    BsfCallOnce(text);
  }
  RunRexx(kRexxBsfLoop);
}

// --- The ratio table ---

// Prints the usual table, then the registry's ratios from the same runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      // With repetitions only the median stands for the case.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
        continue;
      std::string name = run.run_name.str();
      nanos_[name] = run.GetAdjustedRealTime();
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_[name] = rate->second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nIdle attached threads (time per call, x none idle):\n");
    std::printf("%-8s %14s %8s %16s %8s\n", "idle", "BSF from C", "x",
                "Rexx loop/call", "x");
    double c0 = Nanos("BSF/idle:0");
    double r0 = Nanos("rexx_loop/idle:0") / kRexxLoopCalls;
    for (const char *count : {"0", "1", "100", "1000"}) {
      double c = Nanos(std::string("BSF/idle:") + count);
      double r = Nanos(std::string("rexx_loop/idle:") + count) / kRexxLoopCalls;
      if (c > 0 && c0 > 0 && r > 0 && r0 > 0)
        std::printf("%-8s %12.1fns %8.2f %14.1fns %8.2f\n", count, c, c / c0, r,
                    r / r0);
    }
    std::printf("\nCalling threads (calls/s, scaling efficiency):\n");
    std::printf("%-8s %12s %8s %12s %8s %12s\n", "threads", "raw JNI", "eff",
                "BSF", "eff", "BSF eff/raw");
    double raw1 = Rate("ref_raw_jni/real_time/threads:1");
    double bsf1 = Rate("BSF/real_time/threads:1");
    for (int n : {1, 2, 4, 8}) {
      std::string suffix = "/real_time/threads:" + std::to_string(n);
      double raw = Rate("ref_raw_jni" + suffix);
      double bsf = Rate("BSF" + suffix);
      if (raw1 <= 0 || bsf1 <= 0 || raw <= 0 || bsf <= 0) continue;
      double rawEff = raw / (n * raw1);
      double bsfEff = bsf / (n * bsf1);
      std::printf("%-8d %12.0f %8.2f %12.0f %8.2f %12.2f\n", n, raw, rawEff,
                  bsf, bsfEff, bsfEff / rawEff);
    }
    if (Nanos("registry_call") > 0)
      std::printf(
          "\nRegistry work of one call (find, count, release): %.1f ns\n",
          Nanos("registry_call"));
  }

 private:
  double Nanos(const std::string &name) const {
    auto found = nanos_.find(name);
    return found == nanos_.end() ? 0.0 : found->second;
  }
  double Rate(const std::string &name) const {
    auto found = rates_.find(name);
    return found == rates_.end() ? 0.0 : found->second;
  }

  std::map<std::string, double> nanos_;
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (!StartJava()) return 1;
  WarmUp();
  benchmark::RegisterBenchmark("registry_call", RegistryCall);
  benchmark::RegisterBenchmark("BSF", BsfWithIdleThreads)
      ->ArgName("idle")
      ->Arg(0)
      ->Arg(1)
      ->Arg(100)
      ->Arg(1000);
  benchmark::RegisterBenchmark("ref_rexx_loop", RefRexxLoop);
  benchmark::RegisterBenchmark("rexx_loop", RexxLoopWithIdleThreads)
      ->ArgName("idle")
      ->Arg(0)
      ->Arg(1)
      ->Arg(100)
      ->Arg(1000);
  for (int n : {1, 2, 4, 8}) {
    benchmark::RegisterBenchmark("ref_raw_jni", RefRawJni)
        ->Threads(n)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BSF", BsfOnThreads)
        ->Threads(n)
        ->UseRealTime();
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  idle.Clear();
  benchmark::Shutdown();
  return 0;
}
