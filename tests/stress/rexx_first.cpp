// The stress from Rexx first. The program's main thread runs a Rexx program
// that creates the VM with BsfLoadJava; then it and the worker threads run
// random programs (rexx_scripts.h) through RexxStart, each on its own
// thread, while a halter thread sends halts to threads inside RexxStart. A
// worker thread runs a few programs and ends, attached or not, and a new
// one takes its place, so that threads come and go all the time.
//
// After every step the running thread checks its own outcome: the program's
// own checks all passed, it ended as planned (or halted), its node's counter
// is the number of attachments the program says it holds, and the thread has
// no Java exception pending and, holding nothing, is no longer attached to
// the VM. After each thread's end, its node is gone. At the end only the
// main thread's root is left; BsfUnloadJava then empties the registry.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "builtin_library.h"
#include "platform/platform.h"
#include "registry/globals.h"
#include "registry_checks.h"
#include "rexx/functions.h"
#include "rexx_call.h"
#include "rexx_scripts.h"
#include "stress.h"
#include "stress_trace.h"

namespace {

// Regina takes a halt only on the thread that runs the program, as
// RexxSetHalt on that thread, so the halter interrupts the thread with a
// signal of its own (the library's own halt signal is SIGRTMIN + 5).
int HaltSignal(void) { return SIGRTMIN + 6; }

void OnHaltSignal(int) {
  int saved = errno;
  RexxSetHalt(0, 0);
  errno = saved;
}

struct RexxOutcome {
  long rc;
  bool hasResult;
  std::string result;
};

RexxOutcome RunRexx(const std::string &name, const std::string &source,
                    const std::vector<ScriptArgument> &arguments) {
  std::vector<RXSTRING> argv(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    argv[i].strptr = arguments[i].omitted
                         ? nullptr
                         : const_cast<char *>(arguments[i].bytes.data());
    argv[i].strlength = arguments[i].omitted ? 0 : arguments[i].bytes.size();
  }
  RXSTRING instore[2] = {{source.size(), const_cast<char *>(source.data())},
                         {0, nullptr}};
  SHORT returnCode = 0;
  RXSTRING result = {0, nullptr};
  APIRET rc =
      RexxStart(static_cast<LONG>(argv.size()), argv.data(), name.c_str(),
                instore, nullptr, RXSUBROUTINE, nullptr, &returnCode, &result);
  RexxOutcome outcome{static_cast<long>(rc), result.strptr != nullptr, ""};
  if (result.strptr != nullptr) {
    outcome.result.assign(result.strptr, result.strlength);
    RexxFreeMemory(result.strptr);
  }
  if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
  return outcome;
}

struct Slot {
  std::mutex mutex;  // guards the fields below
  pthread_t thread{};
  unsigned long tid = 0;
  bool alive = false;
  bool inRexx = false;  // the halter may send now
  long steps = 0;       // steps started by the slot's threads so far
};

struct Run {
  explicit Run(const StressOptions &given)
      : options(given), deadline(given.seconds) {}
  const StressOptions &options;
  Deadline deadline;
  std::string rootTid;
  std::vector<std::unique_ptr<Slot>> slots;  // 0: the main thread
  // Held while a worker thread is made and while the node of one that has
  // ended is looked for, so that no new thread can take its id meanwhile.
  std::mutex lifeLock;
  std::atomic<bool> stop{false};
  std::atomic<long> started{0}, scripts{0}, halted{0}, errors{0}, calls{0},
      haltsSent{0}, lives{0};
};

// The first `count` space-separated words of `text`, and what follows.
std::vector<std::string> Words(const std::string &text, size_t count,
                               std::string *rest) {
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < count && at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  *rest = at < text.size() ? text.substr(at) : "";
  return words;
}

long Number(const std::string &word) {
  char *end = nullptr;
  long value = std::strtol(word.c_str(), &end, 10);
  return end != nullptr && *end == '\0' && !word.empty() ? value : -99999;
}

std::string Peers(Run &run, int self) {
  std::string peers;
  for (size_t i = 0; i < run.slots.size(); ++i) {
    if (static_cast<int>(i) == self) continue;
    std::lock_guard<std::mutex> hold(run.slots[i]->mutex);
    if (run.slots[i]->alive) peers += std::to_string(run.slots[i]->tid) + " ";
  }
  return peers;
}

// Whether another step may start: the run ends at its deadline or once
// its steps are all started.
bool TakeStep(Run &run) {
  if (run.stop.load()) return false;
  long started = run.started.fetch_add(1) + 1;
  if (run.deadline.Passed() ||
      (run.options.iterations > 0 && started > run.options.iterations)) {
    run.stop.store(true);
    return false;
  }
  return true;
}

// Checks how one step ended and brings `held` up to date.
void CheckStep(Run &run, int slotIndex, long step, const RexxStep &script,
               const RexxOutcome &outcome, long *held) {
  bool root = slotIndex == 0;
  auto fail = [&](const std::string &what) {
    StressFail(run.options, "thread " + std::to_string(slotIndex) + " step " +
                                std::to_string(step) + ": " + what +
                                "\nprogram:\n" + script.source + "\n" +
                                RegistryPicture());
  };
  long reported = -1;  // the attachments the program says it holds
  if (outcome.rc == 0) {
    if (!outcome.hasResult) fail("the program gave no result");
    std::string firstFail;
    std::vector<std::string> words = Words(outcome.result, 4, &firstFail);
    std::string kind = words.empty() ? "" : words[0];
    size_t at = 1;  // where HELD stands
    if (kind == "error") {
      long number = words.size() > 1 ? Number(words[1]) : -1;
      if (number != script.plannedError || script.parseError)
        fail("the program ended with error " + std::to_string(number) +
             ", planned " + std::to_string(script.plannedError));
      ++run.errors;
      words = Words(outcome.result, 5, &firstFail);
      at = 2;
    } else if (kind == "halted") {
      ++run.halted;
      words = Words(outcome.result, 3, &firstFail);
    } else if (kind == "ok") {
      if (words.size() > 2) run.calls += Number(words[2]);
      at = 1;
    } else {
      fail("unexpected result: " + outcome.result.substr(0, 200));
    }
    size_t failsAt = kind == "ok" ? 3 : at + 1;
    if (words.size() <= failsAt)
      fail("short result: " + outcome.result.substr(0, 200));
    if (words[failsAt] != "0")
      fail("the program's checks failed " + words[failsAt] +
           " times, first: " + firstFail.substr(0, 400));
    reported = Number(words[at]);
  } else if (outcome.rc < 0) {
    long number = -outcome.rc;
    if (number == 4) {
      ++run.halted;
    } else if (number == script.plannedError && script.parseError) {
      ++run.errors;
    } else {
      fail("RexxStart ended with error " + std::to_string(number));
    }
  } else {
    fail("RexxStart returned " + std::to_string(outcome.rc));
  }

  unsigned long tid = CurrentTid();
  int counter = NodeCounter(tid);
  if (root) {
    if (counter < 0) fail("the thread that created the VM lost its root");
  } else {
    if (reported >= 0 && counter != (reported == 0 ? -1 : reported))
      fail("the program holds " + std::to_string(reported) +
           " attachments, the registry counts " + std::to_string(counter));
    *held = counter < 0 ? 0 : counter;
  }
  std::string problem = JavaStateProblem(root || *held > 0);
  if (!problem.empty()) fail(problem);
}

// One step on the calling thread: returns false once the run is over.
bool RunStep(Run &run, int slotIndex, bool firstOfThread, long *held) {
  if (!TakeStep(run)) return false;
  Slot &slot = *run.slots[slotIndex];
  long step;
  {
    std::lock_guard<std::mutex> hold(slot.mutex);
    step = slot.steps++;
  }
  std::mt19937_64 random = StepRandom(run.options.seed, slotIndex, step);
  std::string name = std::to_string(slotIndex) + "x" + std::to_string(step);
  RexxStepShape shape = {slotIndex == 0, run.options.nestedRuns,
                         firstOfThread || run.options.parseErrorsAnywhere};
  RexxStep script = MakeRexxStep(random, "b" + name + "y", shape);
  std::vector<ScriptArgument> arguments = {
      {false, run.rootTid},
      {false, std::to_string(slotIndex == 0 ? 1 : *held)},
      {false, Peers(run, slotIndex)}};
  arguments.insert(arguments.end(), script.arguments.begin(),
                   script.arguments.end());

  NoteStepStarted(slotIndex, step, script.source);
  {
    std::lock_guard<std::mutex> hold(slot.mutex);
    slot.inRexx = true;
  }
  RexxOutcome outcome = RunRexx("stress_" + name, script.source, arguments);
  {
    std::lock_guard<std::mutex> hold(slot.mutex);
    slot.inRexx = false;
  }
  CheckStep(run, slotIndex, step, script, outcome, held);
  NoteStepEnded(slotIndex);
  ++run.scripts;
  return true;
}

// Registers the package for the calling thread, as a program does with
// RxFuncAdd and BsfLoadFuncs: Regina keeps registrations per thread.
void LoadFunctions(Run &run) {
  RexxRegisterFunctionExe("BsfLoadFuncs", BsfLoadFuncs);
  RexxOutcomeText loaded = AsText(CallRexxFunction(
      BsfLoadFuncs, "BsfLoadFuncs", 0, nullptr, nullptr, FreeResultMemory));
  if (loaded.rc != 0 || loaded.result != "0")
    StressFail(run.options, "BsfLoadFuncs gave " + std::to_string(loaded.rc) +
                                " " + loaded.result);
}

void WorkerLife(Run &run, int slotIndex, int steps) {
  LoadFunctions(run);
  long held = 0;
  for (int i = 0; i < steps && RunStep(run, slotIndex, i == 0, &held); ++i) {
  }
  // The thread ends holding whatever it holds: its exit gives it back. A
  // halt still on its way is not delivered any more.
  Slot &slot = *run.slots[slotIndex];
  std::lock_guard<std::mutex> hold(slot.mutex);
  sigset_t halt;
  sigemptyset(&halt);
  sigaddset(&halt, HaltSignal());
  pthread_sigmask(SIG_BLOCK, &halt, nullptr);
  slot.alive = false;
}

void ManageSlot(Run &run, int slotIndex) {
  std::mt19937_64 random = StepRandom(run.options.seed, 1000 + slotIndex, 0);
  Slot &slot = *run.slots[slotIndex];
  while (!run.stop.load()) {
    std::thread life;
    unsigned long tid;
    {
      std::lock_guard<std::mutex> made(run.lifeLock);
      std::lock_guard<std::mutex> hold(slot.mutex);
      life = std::thread(WorkerLife, std::ref(run), slotIndex,
                         1 + Pick(random, 20));
      slot.thread = life.native_handle();
      slot.tid = tid = static_cast<unsigned long>(slot.thread);
      slot.alive = true;
    }
    ++run.lives;
    life.join();
    std::lock_guard<std::mutex> made(run.lifeLock);
    bool idTaken = false;
    for (size_t i = 0; i < run.slots.size(); ++i) {
      std::lock_guard<std::mutex> hold(run.slots[i]->mutex);
      idTaken = idTaken || (run.slots[i]->alive && run.slots[i]->tid == tid);
    }
    if (!idTaken && NodeCounter(tid) >= 0)
      StressFail(run.options, "thread " + std::to_string(slotIndex) +
                                  " ended and left its node behind\n" +
                                  RegistryPicture());
  }
}

void Halter(Run &run) {
  std::mt19937_64 random = StepRandom(run.options.seed, 999, 0);
  while (!run.stop.load()) {
    std::this_thread::sleep_for(std::chrono::microseconds(Pick(random, 3000)));
    Slot &slot = *run.slots[Pick(random, static_cast<int>(run.slots.size()))];
    std::lock_guard<std::mutex> hold(slot.mutex);
    if (slot.inRexx) {
      pthread_kill(slot.thread, HaltSignal());
      ++run.haltsSent;
    }
  }
}

// Runs a fixed program on the main thread; a halt that came after the
// last step is taken by a first try.
RexxOutcome RunFixed(const std::string &name, const std::string &source) {
  RexxOutcome outcome;
  for (int tries = 0; tries < 3; ++tries) {
    outcome = RunRexx(name, source, {});
    if (outcome.rc != -4) break;
  }
  return outcome;
}

}  // namespace

std::string RunRexxFirst(const StressOptions &options) {
  Run run(options);
  if (options.threads + 1 > STRESS_SLOTS_MAX)
    StressFail(options, "too many threads");
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnHaltSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(HaltSignal(), &action, nullptr);

  LoadFunctions(run);
  RexxOutcome started =
      RunFixed("stress_start",
               "call BsfShowErrorMessage 0\n"
               "call BsfLoadJava '-Xcheck:jni'\n"
               "call BSF 'registerBean', 'shared', 'java.util.Vector'\n"
               "return BsfGetTID()\n");
  if (started.rc != 0 || !started.hasResult)
    StressFail(options,
               "the VM did not start: rc " + std::to_string(started.rc));
  if (SharedLibraryLoaded())
    StressFail(options,
               "Java loaded libKelvane_OREXX.so, not the program's own copy");
  run.rootTid = started.result;
  if (NodeCounter(CurrentTid()) < 0)
    StressFail(options, "BsfLoadJava left its thread without a root\n" +
                            RegistryPicture());

  for (int i = 0; i <= options.threads; ++i) run.slots.emplace_back(new Slot);
  run.slots[0]->thread = pthread_self();
  run.slots[0]->tid = CurrentTid();
  run.slots[0]->alive = true;
  std::vector<std::thread> managers;
  for (int i = 1; i <= options.threads; ++i)
    managers.emplace_back(ManageSlot, std::ref(run), i);
  std::thread halter(Halter, std::ref(run));

  long held = 1;
  while (RunStep(run, 0, false, &held)) {
  }
  for (std::thread &manager : managers) manager.join();
  halter.join();

  if (RegistryNodeCount() != 1 || SavedNodeCount() != 0)
    StressFail(options, "once all threads ended, more than the root is left\n" +
                            RegistryPicture());
  RexxOutcome unloaded = RunFixed("stress_end", "return BsfUnloadJava()\n");
  if (unloaded.rc != 0 || unloaded.result != "0")
    StressFail(options, "BsfUnloadJava gave rc " + std::to_string(unloaded.rc) +
                            " " + unloaded.result);
  if (RegistryNodeCount() != 0 || currentJVM != nullptr)
    StressFail(options, "BsfUnloadJava left the registry or the VM\n" +
                            RegistryPicture());

  return "rexx first: " + std::to_string(run.scripts.load()) + " programs on " +
         std::to_string(run.lives.load() + 1) + " threads, " +
         std::to_string(run.calls.load()) +
         " checked calls in completed programs, " +
         std::to_string(run.halted.load()) + " halted, " +
         std::to_string(run.errors.load()) + " planned errors, " +
         std::to_string(run.haltsSent.load()) + " halts sent";
}
