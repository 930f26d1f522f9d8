// Keeps the host's signal handlers in force when Regina sets up an
// interpreter for a thread.
//
// Regina installs handlers for SIGINT, SIGTERM and SIGHUP on a thread's
// first interpreter call, not on every RexxStart. Its handlers look up the
// interpreter of the thread that the signal happens to hit; when Java came
// first, that is a Java thread without one, and the process dies of SIGSEGV
// instead of running the VM's shutdown. So the first call is made here,
// with the handlers saved before and put back after. SIGQUIT is saved too:
// the VM uses it for thread dumps.
#include <pthread.h>
#include <signal.h>

#include "platform/host.h"
#include "platform/interpreter_platform.h"
#include "platform/rexx_api.h"

static const int kHostSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
enum { HOST_SIGNAL_COUNT = sizeof kHostSignals / sizeof kHostSignals[0] };

// Serialises the save, set-up and restore of all threads: handlers are
// process-wide, and a thread that saved while another thread's interpreter
// had just installed Regina's would put Regina's back.
static pthread_mutex_t signalSetupLock = PTHREAD_MUTEX_INITIALIZER;

static thread_local int interpreterPrepared = 0;
static thread_local int interpreterMadeHere = 0;

void SetUpInterpreterKeepingHostSignals(void) {
  struct sigaction saved[HOST_SIGNAL_COUNT];
  // Held while the record is made (interpreter_platform.h).
  HoldThreadSignals();
  pthread_mutex_lock(&signalSetupLock);
  for (int i = 0; i < HOST_SIGNAL_COUNT; ++i)
    sigaction(kHostSignals[i], nullptr, &saved[i]);
  // Any interpreter call sets the thread's interpreter up; this one has no
  // other effect.
  RexxQueryFunction("BSF");
  for (int i = 0; i < HOST_SIGNAL_COUNT; ++i)
    sigaction(kHostSignals[i], &saved[i], nullptr);
  pthread_mutex_unlock(&signalSetupLock);
  ReleaseThreadSignals();
}

void PrepareInterpreterOnThisThread(void) {
  if (interpreterPrepared) return;
  interpreterMadeHere =
      InterpretersSwitchable() && CurrentInterpreter() == nullptr;
  SetUpInterpreterKeepingHostSignals();
  interpreterPrepared = 1;
}

int ThreadInterpreterMadeHere(void) { return interpreterMadeHere; }
