// ExecuteRun and the exits it shares among a run's units; see run_record.h.
//
// Regina keeps exit registrations per thread and calls the handler of a
// name for every script of the thread that lists it, so each handler here
// serves the innermost run of the calling thread, kept in a per-thread
// stack like the capture's.
//
// Halting: Regina takes RexxSetHalt only on the thread that runs the script,
// and a halt set after the script's last clause stays set for the thread's
// next script until a halted run clears it (late_halt.h). So a request from
// another thread only marks the run and
// interrupts its thread (run_platform.h); the run's own thread raises the
// halt between its initialisation and termination exits: at once when the
// script is running clauses as the innermost run, at its initialisation when
// it has not started yet, when its BSF call returns when it waits in one, and
// when a nested run ends when one was running.
#include "run/run_record.h"

#include <cstdio>
#include <cstring>

#include "platform/file_guard.h"
#include "platform/input_platform.h"
#include "platform/platform.h"
#include "platform/run_platform.h"
#include "run/host_command.h"
#include "run/image_cache.h"
#include "run/late_halt.h"
#include "run/regina_guards.h"
#include "run/thread_interpreters.h"

#define INIT_EXIT_NAME "Kelvane_RXINI_Exit"
#define TERM_EXIT_NAME "Kelvane_RXTER_Exit"

static thread_local RunRecord *innermostRun = nullptr;

// The BSF calls of the thread's Rexx programs now in Java, of runs for Java
// and of any other program alike.
static thread_local int callsIntoJava = 0;

void InitRunRecord(RunRecord *run, const char *programName, const char *source,
                   size_t sourceLength) {
  run->programName = programName;
  run->instore[0].strptr = const_cast<char *>(source);
  run->instore[0].strlength = source == nullptr ? 0 : sourceLength;
  run->instore[1].strptr = nullptr;
  run->instore[1].strlength = 0;
  run->argc = 0;
  run->argv = nullptr;
  run->callType = RXFUNCTION;
  run->nested = 0;
  run->fewVariables = -1;
  run->setUpInterpreter = nullptr;
  run->unitCount = 0;
  run->unguarded = 0;
  run->thread = CurrentRunThread();
  // No other thread knows the record yet: whoever learns of it later does
  // so through a lock or a call into Java, which orders these stores first.
  run->haltRequested.store(0, std::memory_order_relaxed);
  run->started.store(0, std::memory_order_relaxed);
  run->ending.store(0, std::memory_order_relaxed);
  run->javaCalls.store(0, std::memory_order_relaxed);
  run->halted = 0;
  run->stackFloor = 0;
  run->stackCheck.store(0, std::memory_order_relaxed);
  run->stackSpent.store(0, std::memory_order_relaxed);
  run->rc = 0;
  run->returnCode = 0;
  run->result.strptr = nullptr;
  run->result.strlength = 0;
  run->imageBack = nullptr;
  run->cachedImage = nullptr;
  run->outer = nullptr;
  run->handle = 0;
  run->previousPublished = nullptr;
  run->nextPublished = nullptr;
}

void AddRunUnit(RunRecord *run, const RunUnit *unit, void *state) {
  if (run->unitCount < RUN_UNITS_MAX)
    run->units[run->unitCount++] = RunSlot{unit, state};
}

// Raises HALT in the calling thread's script when `run` may take it and a
// request is waiting. Runs on the run's own thread, also in a signal
// handler: it touches only atomics and the interpreter's halt flag.
static void RaiseRequestedHalt(RunRecord *run) {
  if (run == nullptr || !run->started.load() || run->ending.load() ||
      run->javaCalls.load() > 0)
    return;
  if (run->haltRequested.exchange(0) == 0) return;
  run->halted = 1;
  HaltThisThread();
}

// A stack check asked of any run of the thread looks at the innermost one,
// whose floor is the highest. Runs in the halt signal handler.
static void CheckStackFloor(void) {
  int asked = 0;
  for (RunRecord *run = innermostRun; run != nullptr; run = run->outer)
    if (run->stackCheck.exchange(0) != 0) asked = 1;
  RunRecord *run = innermostRun;
  char here = 0;
  if (!asked || run == nullptr || run->stackFloor == 0 ||
      reinterpret_cast<uintptr_t>(&here) >= run->stackFloor)
    return;
  run->stackSpent.store(1);
  run->haltRequested.store(1);
}

static void OnHaltSignal(void) {
  CheckStackFloor();
  RaiseRequestedHalt(innermostRun);
}

// javaCalls changes only on the run's own thread, so a plain load and store
// count it: the halt signal handler that may interrupt them on this thread
// only reads it, and sees either value. A request that the handler skips
// because the count was still up is taken by RaiseRequestedHalt below, whose
// exchange of haltRequested the store cannot pass.
RunRecord *EnterRunJavaCall(void) {
  ++callsIntoJava;
  RunRecord *run = innermostRun;
  if (run != nullptr)
    run->javaCalls.store(run->javaCalls.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
  return run;
}

void LeaveRunJavaCall(RunRecord *run) {
  --callsIntoJava;
  if (run == nullptr) return;
  int calls = run->javaCalls.load(std::memory_order_relaxed) - 1;
  run->javaCalls.store(calls, std::memory_order_relaxed);
  if (calls == 0) RaiseRequestedHalt(run);
}

int RexxRunsOnThisThread(void) {
  return innermostRun != nullptr || callsIntoJava > 0;
}

void RequestRunHalt(RunRecord *run) {
  run->haltRequested.store(1);
  // On the run's own thread this is a call from the script into Java, which
  // raises the halt when it returns.
  if (run->thread == CurrentRunThread())
    RaiseRequestedHalt(innermostRun == run ? run : nullptr);
  else
    SignalHaltToThread(run->thread, OnHaltSignal);
}

int RequestStackCheck(RunRecord *run) {
  run->stackCheck.store(1);
  return SignalThread(run->thread, OnHaltSignal);
}

LONG OfferStandardIo(LONG subfunction, PEXIT parameters) {
  RunRecord *run = innermostRun;
  if (run == nullptr) return RXEXIT_NOT_HANDLED;
  for (int i = 0; i < run->unitCount; ++i) {
    const RunSlot &slot = run->units[i];
    if (slot.unit->standardIo != nullptr &&
        slot.unit->standardIo(run, slot.state, subfunction, parameters) ==
            RXEXIT_HANDLED)
      return RXEXIT_HANDLED;
  }
  return RXEXIT_NOT_HANDLED;
}

static LONG APIENTRY InitExit(LONG, LONG, PEXIT) {
  RunRecord *run = innermostRun;
  if (run == nullptr) return RXEXIT_NOT_HANDLED;
  for (int i = 0; i < run->unitCount; ++i)
    if (run->units[i].unit->initialise != nullptr)
      run->units[i].unit->initialise(run, run->units[i].state);
  run->started.store(1);
  RaiseRequestedHalt(run);
  return RXEXIT_HANDLED;
}

static LONG APIENTRY TermExit(LONG, LONG, PEXIT) {
  RunRecord *run = innermostRun;
  if (run == nullptr) return RXEXIT_NOT_HANDLED;
  run->ending.store(1);
  for (int i = 0; i < run->unitCount; ++i)
    if (run->units[i].unit->terminate != nullptr)
      run->units[i].unit->terminate(run, run->units[i].state);
  return RXEXIT_HANDLED;
}

// The initialisation and termination exits stay registered in an
// interpreter from its first run that needs them: their handlers do nothing
// outside a run, and registering them anew for every run would cost more
// than the run itself.
static void RegisterLifeExits(void) {
  unsigned *registrations = CurrentInterpreterRegistrations();
  if (*registrations & INTERPRETER_HAS_LIFE_EXITS) return;
  APIRET init = RexxRegisterExitExe(INIT_EXIT_NAME, InitExit, nullptr);
  APIRET term = RexxRegisterExitExe(TERM_EXIT_NAME, TermExit, nullptr);
  if ((init == RXEXIT_OK || init == RXEXIT_NOTREG) &&
      (term == RXEXIT_OK || term == RXEXIT_NOTREG))
    *registrations |= INTERPRETER_HAS_LIFE_EXITS;
}

// The exits that units ask for in their masks: one handler for all, which
// offers each call to the units of the calling thread's innermost run. Like
// the life exits they stay registered in an interpreter once a run needed
// them.
struct OtherExit {
  LONG number;
  const char *name;
  unsigned registered;  // its INTERPRETER_HAS_* bit
};
static const OtherExit otherExits[] = {
    {RXFNC, "Kelvane_RXFNC_Exit", INTERPRETER_HAS_FUNCTION_EXIT},
    {RXCMD, "Kelvane_RXCMD_Exit", INTERPRETER_HAS_COMMAND_EXIT},
    {RXENV, "Kelvane_RXENV_Exit", INTERPRETER_HAS_ENVIRONMENT_EXIT}};
enum { OTHER_EXIT_COUNT = sizeof otherExits / sizeof otherExits[0] };

static LONG APIENTRY UnitExit(LONG number, LONG subfunction, PEXIT parameters) {
  RunRecord *run = innermostRun;
  if (run == nullptr) return RXEXIT_NOT_HANDLED;
  for (int i = 0; i < run->unitCount; ++i) {
    const RunSlot &slot = run->units[i];
    if (slot.unit->exit == nullptr ||
        !(slot.unit->exits & RUN_EXIT_BIT(number)))
      continue;
    LONG answer =
        slot.unit->exit(run, slot.state, number, subfunction, parameters);
    if (answer != RXEXIT_NOT_HANDLED) return answer;
  }
  return RXEXIT_NOT_HANDLED;
}

// Whether the exit is registered in the thread's current interpreter,
// registering it if not.
static int RegisterOtherExit(const OtherExit &exit) {
  unsigned *registrations = CurrentInterpreterRegistrations();
  if (*registrations & exit.registered) return 1;
  APIRET rc = RexxRegisterExitExe(exit.name, UnitExit, nullptr);
  if (rc != RXEXIT_OK && rc != RXEXIT_NOTREG) return 0;
  *registrations |= exit.registered;
  return 1;
}

static unsigned OtherExitsWanted(const RunRecord *run) {
  unsigned wanted = 0;
  for (int i = 0; i < run->unitCount; ++i) wanted |= run->units[i].unit->exits;
  return wanted;
}

static int NeedsLifeExits(const RunRecord *run) {
  for (int i = 0; i < run->unitCount; ++i)
    if (run->units[i].unit->initialise != nullptr ||
        run->units[i].unit->terminate != nullptr)
      return 1;
  return 0;
}

// A source that parsed before runs from its cached image, given together
// with the source, so that Regina skips the parse.
static void UseCachedImage(RunRecord *run) {
  if (run->instore[0].strptr == nullptr || run->instore[1].strptr != nullptr)
    return;
  run->cachedImage =
      AcquireScriptImage(run->instore[0].strptr, run->instore[0].strlength);
  if (run->cachedImage == nullptr) return;
  run->instore[1].strptr = run->cachedImage->image;
  run->instore[1].strlength = run->cachedImage->imageLength;
}

// The image that Regina made of the run's source goes to the cache, which
// then owns it.
static void KeepImageMade(RunRecord *run) {
  if (run->imageBack == nullptr || run->cachedImage != nullptr ||
      run->instore[0].strptr == nullptr)
    return;
  run->cachedImage =
      AdoptScriptImage(run->instore[0].strptr, run->instore[0].strlength,
                       run->imageBack, run->instore[1].strlength);
  if (run->cachedImage != nullptr) run->imageBack = nullptr;
}

// What RexxStart loses of this run's inputs (regina_guards.h, guard 4).
static void CountLoss(const RunRecord *run, int idle) {
  size_t argumentBytes = 0;
  for (LONG i = 0; i < run->argc; ++i) argumentBytes += run->argv[i].strlength;
  CountRunLoss(sizeof KELVANE_COMMAND_ENVIRONMENT - 1, run->argc, argumentBytes,
               idle, run->setUpInterpreter);
}

void ExecuteRun(RunRecord *run) {
  // Each run starts on the process's standard input, with the file system
  // open to its interpreter; a unit may divert the one and close the other.
  InputStandIn *outerInput = SwapThreadInput(nullptr);
  const FileGuard *outerGuard = SwapThreadFileGuard(nullptr);
  if (run->setUpInterpreter != nullptr) run->setUpInterpreter();
  // A run nested in a program of the thread's interpreter keeps what
  // RexxStart destroys of that program (regina_guards.h).
  OuterProgram outer;
  int nestedInProgram = ThreadInterpreterBusy();
  int guarded = nestedInProgram && GuardOuterProgram(&outer);
  if (!nestedInProgram) {
    GiveTracebackRoom();
    ForgetLastFailure();
  }
  UseCachedImage(run);
  for (int i = 0; i < run->unitCount; ++i)
    if (run->units[i].unit->begin != nullptr)
      run->units[i].unit->begin(run, run->units[i].state);
  RXSYSEXIT exits[4 + OTHER_EXIT_COUNT];
  int exitCount = 0;
  exits[exitCount++] = {const_cast<char *>(ZEP_RXSIO_EXIT_NAME), RXSIO};
  if (NeedsLifeExits(run)) {
    RegisterLifeExits();
    exits[exitCount++] = {const_cast<char *>(INIT_EXIT_NAME), RXINI};
    exits[exitCount++] = {const_cast<char *>(TERM_EXIT_NAME), RXTER};
  }
  // A unit that asked for an exit that cannot be registered would guard
  // nothing there, so the script is not started at all; nor is it when a
  // unit could not guard it otherwise.
  unsigned wanted = OtherExitsWanted(run);
  int unitExitsRegistered = 1;
  for (const OtherExit &exit : otherExits) {
    if (!(wanted & RUN_EXIT_BIT(exit.number))) continue;
    if (RegisterOtherExit(exit))
      exits[exitCount++] = {const_cast<char *>(exit.name), exit.number};
    else
      unitExitsRegistered = 0;
  }
  exits[exitCount] = {nullptr, RXENDLST};

  RegisterHostCommandEnvironment();
  char *imageIn = run->instore[1].strptr;
  // The floor: half of the stack that the thread has left now, and no more
  // than RUN_STACK_MAX below here.
  size_t room = 0;
  if (StackRoom(&room) && room > 0) {
    size_t allowed = room / 2 < RUN_STACK_MAX ? room / 2 : RUN_STACK_MAX;
    char here = 0;
    run->stackFloor = reinterpret_cast<uintptr_t>(&here) - allowed;
  }
  run->outer = innermostRun;
  innermostRun = run;
  BeginCapture(&run->capture);
  // Its source is parsed apart first; one that fails there is not run.
  if (!unitExitsRegistered || run->unguarded)
    run->rc = RUN_NOT_GUARDED;
  else if (guarded && run->instore[0].strptr != nullptr &&
           run->instore[1].strptr == nullptr)
    run->rc = ParseApart(run->programName, run->instore);
  if (run->rc == 0) {
    // Released right after the RexxStart (regina_guards.h).
    int few = run->fewVariables >= 0 ? run->fewVariables
                                     : run->cachedImage != nullptr &&
                                           run->cachedImage->setsNothing;
    int *smallTables =
        few && !nestedInProgram ? BeginSmallVariableTables() : nullptr;
    run->rc = RexxStart(run->argc, run->argv, run->programName, run->instore,
                        KELVANE_COMMAND_ENVIRONMENT, run->callType, exits,
                        &run->returnCode, &run->result);
    if (smallTables != nullptr) EndSmallVariableTables(smallTables);
  }
  if (!run->nested && RexxDidRexxTerminate() == 0) RexxWaitForTermination();
  std::fflush(stdout);
  std::fflush(stderr);
  EndCapture(&run->capture);
  run->ending.store(1);
  // A halt raised after the script's last clause would halt the
  // interpreter's next script, or the outer one at its next clause.
  if (run->halted) ClearUndeliveredHalt();
  if (guarded) RestoreOuterProgram(&outer);
  CountLoss(run, !nestedInProgram);
  innermostRun = run->outer;
  // A halt asked of the outer run while this one ran is raised now, in the
  // outer run's interpreter.
  RaiseRequestedHalt(run->outer);

  if (run->instore[1].strptr != imageIn)
    run->imageBack = run->instore[1].strptr;
  KeepImageMade(run);
  for (int i = run->unitCount - 1; i >= 0; --i)
    if (run->units[i].unit->end != nullptr)
      run->units[i].unit->end(run, run->units[i].state);
  SwapThreadFileGuard(outerGuard);
  SwapThreadInput(outerInput);
}

void EndRunRecord(RunRecord *run) {
  if (run->result.strptr != nullptr) RexxFreeMemory(run->result.strptr);
  if (run->imageBack != nullptr) RexxFreeMemory(run->imageBack);
  ReleaseScriptImage(run->cachedImage);
  run->result.strptr = nullptr;
  run->imageBack = nullptr;
  run->cachedImage = nullptr;
}
