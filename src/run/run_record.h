// One script run for Java as one record: its inputs, the units that serve
// its interpreter exits, the RexxStart call, and its result and error.
//
// A unit is a small set of hooks with state of its own. ExecuteRun calls
// every unit's begin before RexxStart and every end after it, in reverse
// order; while the script runs, the standard-I/O exit offers each line to
// the units in order (the first that handles it consumes it), and the
// initialisation and termination exits call each unit's hook. The capture
// of trace lines is always the first unit, so whatever a later unit does
// with a trace line, the error text still has it.
#ifndef KELVANE_JAVA_RUN_RECORD_H
#define KELVANE_JAVA_RUN_RECORD_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/rexx_api.h"
#include "run/capture_exit.h"

struct RunRecord;
struct ScriptImage;

struct RunUnit {
  void (*begin)(RunRecord *run, void *state);
  // RXSIO: RXEXIT_HANDLED consumes the line or the read, RXEXIT_NOT_HANDLED
  // passes it on. May be null.
  LONG (*standardIo)(RunRecord *run, void *state, LONG subfunction,
                     PEXIT parameters);
  // RXINI: the script has been parsed and its first clause comes next.
  void (*initialise)(RunRecord *run, void *state);
  // RXTER: the script has ended and its variables can still be read.
  void (*terminate)(RunRecord *run, void *state);
  void (*end)(RunRecord *run, void *state);
  // The other exits a unit serves: a mask of RUN_EXIT_BIT(number) for
  // RXFNC, RXCMD and RXENV, and the hook that the interpreter's call of
  // each comes to, in unit order until one answers other than
  // RXEXIT_NOT_HANDLED. 0 and null for none.
  unsigned exits;
  LONG (*exit)(RunRecord *run, void *state, LONG number, LONG subfunction,
               PEXIT parameters);
};

#define RUN_EXIT_BIT(number) (1u << (number))

enum { RUN_UNITS_MAX = 8 };

// The most stack a run may take: some 55,000 Rexx call levels, whose
// interpreter records (a variable table of 16 KB for each PROCEDURE level)
// already take gigabytes.
const size_t RUN_STACK_MAX = 64u * 1024 * 1024;

// The rc of a run that was not started because an exit that one of its
// units asked for could not be registered, or a unit could not guard what
// it is there to guard.
enum { RUN_NOT_GUARDED = -1000 };

struct RunSlot {
  const RunUnit *unit;
  void *state;
};

struct RunRecord {
  // Inputs. instore holds the source (entry 0) or a tokenised image (entry
  // 1); the record borrows every text.
  const char *programName;
  RXSTRING instore[2];
  LONG argc;
  RXSTRING *argv;
  LONG callType;  // RXFUNCTION or RXCOMMAND
  int nested;     // a nested run never waits for Rexx to wind down
  // 1: the script sets no variable itself and is given at most
  // KELVANE_RUN_FEW_VARIABLES_MAX, so it may run with small tables
  // (regina_guards.h); 0: it may not; -1 (InitRunRecord): it is given no
  // variable, and its cached image tells.
  int fewVariables;
  // Registers what the script needs (its functions) in an interpreter that
  // the run is given fresh (regina_guards.h); may be null.
  void (*setUpInterpreter)(void);

  RunSlot units[RUN_UNITS_MAX];
  int unitCount;
  int unguarded;  // set by a unit's begin that could not guard the run
  CaptureRun capture;

  // Halting. haltRequested is set by any thread and taken by the run's own
  // thread; started and ending tell when the interpreter can take a halt.
  uintptr_t thread;
  std::atomic<int> haltRequested;
  std::atomic<int> started;
  std::atomic<int> ending;
  // BSF calls of the script now in Java. Only the run's own thread touches
  // it, also in its halt signal handler, which only reads it.
  std::atomic<int> javaCalls;
  int halted;

  // The stack guard. Regina has no guard of its own: a recursion that
  // spends the thread's stack ends the process. A run whose stack has gone
  // below stackFloor (half of what the thread had left when the run began,
  // RUN_STACK_MAX at most; 0: unknown) when another thread asks
  // (RequestStackCheck) is halted, and stackSpent tells so. stackCheck
  // carries the request to the run's thread.
  uintptr_t stackFloor;
  std::atomic<int> stackCheck;
  std::atomic<int> stackSpent;

  // The interpreter's answer: rc from RexxStart (0 ran), its return code,
  // and the result in the interpreter's storage (released by EndRunRecord).
  LONG rc;
  SHORT returnCode;
  RXSTRING result;
  // The tokenised image the interpreter handed back in instore[1], when it
  // is not the one the run was given (released by EndRunRecord).
  char *imageBack;
  // The cached image of the source (image_cache.h) that the run used or
  // made, held until EndRunRecord; instore[1] then points into it.
  ScriptImage *cachedImage;

  RunRecord *outer;  // the run this one is nested in, on this thread

  // Its handle while published for other threads (run_handles.h), else 0,
  // and its neighbours in the list of published runs.
  long long handle;
  RunRecord *previousPublished;
  RunRecord *nextPublished;
};

// Prepares `run` for a source or an image; the capture unit is added.
void InitRunRecord(RunRecord *run, const char *programName, const char *source,
                   size_t sourceLength);
void AddRunUnit(RunRecord *run, const RunUnit *unit, void *state);

// Runs the script through all units. Afterwards rc, returnCode, result and
// the capture hold the outcome until EndRunRecord.
void ExecuteRun(RunRecord *run);
void EndRunRecord(RunRecord *run);

// Asks `run`, which is running on another thread or this one, to halt. The
// caller guarantees that the run has not ended.
void RequestRunHalt(RunRecord *run);

// Asks the thread of `run`, which is running on another thread, whether its
// innermost run has gone below its stack floor; if so, that run is halted
// as RequestRunHalt does, with stackSpent set. Returns 0 where the platform
// cannot ask another thread (the Windows build). The caller guarantees that
// the run has not ended.
int RequestStackCheck(RunRecord *run);

// BSF brackets its call of Java with these. A halt asked of a script run
// for Java while it waits in such a call is raised when the call returns, so
// that a script that Java runs from within the call is not halted in its
// place. Outside script runs for Java they only count the thread's calls
// for RexxRunsOnThisThread. EnterRunJavaCall
// returns the calling thread's innermost run (null outside runs), which the
// matching LeaveRunJavaCall is given: a run that Java starts inside the call
// has ended when the call returns, so it is still the innermost one.
RunRecord *EnterRunJavaCall(void);
void LeaveRunJavaCall(RunRecord *run);

// 1 while a Rexx program runs on the calling thread: a run for Java, or a
// program of any kind that waits in a BSF call. A script started now would
// be nested in it.
int RexxRunsOnThisThread(void);

// For Zep_RXSIO_Exit: offers a standard-I/O request to the units of the
// calling thread's innermost run.
LONG OfferStandardIo(LONG subfunction, PEXIT parameters);

#endif
