// Random Rexx programs for the threads of the Rexx-first stress. Each makes
// random calls of the package's functions, above all BSF, and checks every
// outcome itself; what it cannot check (its thread's attachments) it reports
// in its result for the program that runs it.
//
// A program is called with the arguments rootTid (the thread that created
// the VM), held (the attachments its thread holds, which it keeps up to
// date), peers (the ids of the other threads, which may have ended) and the
// random arguments of its step. It ends with one of
//   ok HELD CALLS FAILS [FIRST FAILURE]
//   halted HELD FAILS [FIRST FAILURE]
//   error RC HELD FAILS [FIRST FAILURE]
// where FAILS counts the outcomes that its checks refused. A halt that comes
// before its first clause, or twice in a row, ends it without a result.
#ifndef KELVANE_TESTS_STRESS_REXX_SCRIPTS_H
#define KELVANE_TESTS_STRESS_REXX_SCRIPTS_H

#include <random>
#include <string>
#include <vector>

struct ScriptArgument {
  bool omitted;
  std::string bytes;
};

struct RexxStep {
  std::string source;
  std::vector<ScriptArgument> arguments;  // after rootTid, held and peers
  int plannedError;  // the error the program ends with, if it gets there; 0
                     // none
  bool parseError;   // the planned error stops it before its first clause
};

// What a step may hold.
struct RexxStepShape {
  // The program runs on the thread that created the VM, which is attached
  // for good and neither attaches nor detaches.
  bool rootThread;
  // It calls Rexx routines through Java, which run nested in its BSF calls.
  bool nestedRuns;
  // It may fail to parse. Regina keeps the clause of a thread's last
  // failure and shows it again for a later parse error on that thread,
  // reading past its own memory while it does: parse errors come only in
  // the first program of a thread, unless the caller asks for them anyway.
  bool parseErrors;
};

RexxStep MakeRexxStep(std::mt19937_64 &random, const std::string &beanPrefix,
                      const RexxStepShape &shape);

#endif
