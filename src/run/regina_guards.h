// Every containment of a fault of Regina's own, in one listing. Each was
// found in Regina 3.6 (Debian's libregina3 3.6-2.4, the version the library
// links), is shown by the test named with it, and is told for users in
// docs/regina-faults.md.
//
// 1. A nested RexxStart destroys the state of the program it is nested in
//    (nested_run_guard.cpp). RexxStart writes the name of its script into
//    the record of the program that runs on the thread now (client.c,
//    ScriptSetup) and frees it when it returns (rexxsaa.c, RexxStart):
//    `parse source` of the outer program then dies of SIGSEGV (interprt.c,
//    X_PARSE_SRC) and its error messages name "<name>" (error.c,
//    exiterror). A nested script that ends by EXIT or an error leaves the
//    thread's current clause at its own (macros.c, do_instore), so the
//    outer program's SIGL, and its error messages' line, are the nested
//    script's. Tests: NestedRunGuardTest (tests/java_engine, from Java) and
//    ReginaGuards in tests/java_engine/regina_guards_test.cpp (plain Regina).
// 2. A parse error of a nested script unwinds past its caller
//    (nested_run_guard.cpp). RexxStart sets a jump target of its own only
//    when no program runs on the thread (client.c, IfcExecScript), and
//    parses before the script has a record of its own (client.c,
//    enter_macro), so a nested script's parse error jumps to the outer
//    program's target, or its SIGNAL ON SYNTAX, across the JVM's frames.
//    Test: as for 1.
// 3. A traceback 14 or more levels deep writes past the tracing module's
//    block (traceback_room.cpp). traceback() (tracing.c) formats a pruned
//    line's format into a 20-byte array at the very end of that block, and
//    the format takes 23 bytes and more. Test: ReginaGuards.
//    ADeepTracebackStaysInItsBlock, under ASan.
// 4. Every RexxStart loses memory in the thread's interpreter
//    (interpreter_retirement.cpp): ScriptSetup (client.c) hands a copy of
//    the environment's name to add_envir, which copies it again, and the
//    script's argument list is never freed (client.c, parametrize; macros.c,
//    do_instore): 16 bytes a run with the environment "BSF", some 40 more an
//    argument. Test: InterpreterRetirement in
//    tests/java_engine/interpreter_retirement_test.cpp.
// 5. A failed program leaves the thread's current clause at its failing
//    clause (macros.c, do_instore: the jump of exiterror skips the line
//    that puts the clause back), in the program's tree, which is freed
//    when RexxStart returns. The thread's next parse error (client.c,
//    IfcExecScript, enter_macro, before do_instore clears the clause) is
//    reported at that clause (error.c, exiterror): its line is the old
//    one, or whatever the freed memory holds now, and the "+++" line of
//    the traceback (tracing.c, traceback) reads the new source at the old
//    clause's place, past the end of Regina's block. Test: ReginaGuards.
//    AParseErrorAfterAFailureNamesItsOwnLine.
//
// Guards that sit beside the code they serve, for the same reason: the
// empty in-storage program (text/rexx_source.h, ScriptHasNoClause), a halt
// taken after the last clause (run/late_halt.h), Regina's signal handlers
// (platform/host.h), exit registrations that are per thread and cannot be
// told apart (run/capture_exit.cpp), the default input stream that
// Regina reads through the C library (platform/input_platform.h), the C
// stack that Regina's recursion spends without a check (the stack watch of
// run/run_record.h, RequestStackCheck, and the Java side's choice of thread
// for each script), and the stale clause that a failure or an EXIT leaves
// for the thread's next syntax error to report (the Java side runs no
// further script on such a thread), and the interpreter record that Regina
// gives a thread before it has filled it in (mt_posix.c,
// ReginaInitializeThread) or frees before it clears it: the thread's
// signals are held while it makes, frees or uses an interpreter other than
// its own, so that a host's halt handler neither meets such a record nor
// halts the spare instead of the program (run/thread_interpreters.cpp).
#ifndef KELVANE_RUN_REGINA_GUARDS_H
#define KELVANE_RUN_REGINA_GUARDS_H

#include <cstddef>

#include "platform/rexx_api.h"

// 1 when the interpreter is the version whose records the guards below
// know: Regina 3.6.
int CheckedReginaVersion(void);

// 1 when a program runs in the calling thread's interpreter, so that a
// RexxStart now would be nested in it.
int ThreadInterpreterBusy(void);

// 1: what a nested RexxStart destroys of the running program, kept by
// GuardOuterProgram (1 when it could, 0 where the interpreter's record is
// not as checked: the fault then stays) and put back by
// RestoreOuterProgram after the nested RexxStart (and any other) returned.
struct OuterProgram {
  void *interpreter;
  void *system;
  void *inputFile;
  void *currentNode;
};
int GuardOuterProgram(OuterProgram *outer);
void RestoreOuterProgram(const OuterProgram *outer);

// 2: parses the source of `instore` in the calling thread's spare
// interpreter. Returns RexxStart's code: 0 with the image in instore[1]
// (the interpreter's storage), else the parse error's, with no image.
LONG ParseApart(const char *programName, RXSTRING *instore);

// 3: gives the calling thread's current interpreter a tracing block with
// room for the longest format, once per interpreter. Only while its
// tracing code is not running: before a run, or in an external function.
void GiveTracebackRoom(void);

// 4: counts what a run with these inputs has lost in the calling thread's
// current interpreter and, once that passes a bound, frees the interpreter
// and makes a fresh one in its place, prepared by `setUp` (may be null).
// Call it after RexxStart has returned, with `idle` 1 only when no program
// runs in the interpreter; only an idle interpreter of ours is renewed.
void CountRunLoss(size_t environmentLength, long argc, size_t argumentBytes,
                  int idle, void (*setUp)(void));

// Not a fault, but Regina's records as well (variable_tables.cpp): the
// variable tables that the calling thread's current interpreter makes
// between BeginSmallVariableTables and EndSmallVariableTables have 127
// buckets instead of 2003. Begin answers the address of the interpreter's
// table length, which End takes back to put Regina's length there, or null
// where the interpreter is not as checked and nothing was changed. Only
// around the RexxStart of a script that sets no variable itself and is
// given at most KELVANE_RUN_FEW_VARIABLES_MAX (text/contract.h), with no
// program running in the interpreter, which lives at least as long.
int *BeginSmallVariableTables(void);
void EndSmallVariableTables(int *length);

// 5: forgets the clause the thread's last failed program left current.
// Call it only when no program runs in the calling thread's interpreter,
// before a RexxStart.
void ForgetLastFailure(void);

#endif
