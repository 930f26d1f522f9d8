// Guards 1, 2 and 5 of regina_guards.h: what a RexxStart nested in a
// running program destroys is put back, the nested script is parsed apart
// from that program, and a run with no program around it starts without
// the clause of the thread's last failure.
//
// The interpreter's record (mt.h, tsd_t) holds, at fixed places, the record
// of the program that runs now (`systeminfo`, whose first member is the
// program's name, `input_file`) and the clause it runs (`currentnode`).
// The places below are those of Regina 3.6 on a 64-bit build, checked at
// every use against the record's `thread_id`, which must be the calling
// thread. Where anything differs, nothing is touched.
//
// The parse: RexxStart parses a source before it sets up the script's own
// record, and a parse error then jumps to the running program's target
// (and its SIGNAL ON SYNTAX) across every frame in between, the JVM's
// among them. So a nested run's source is first parsed in the thread's
// spare interpreter, where no program runs, with Regina's request for a
// parse only ("//T" as the single argument of a command): a parse error
// comes back there as RexxStart's return code, its message on standard
// error as for any script's parse error, and the run ends with that code.
// A source that parses runs from the image that parse made, which the
// image cache then keeps, so a source is parsed apart only once.
#include <cstdint>
#include <cstring>

#include "platform/interpreter_platform.h"
#include "platform/rexx_api.h"
#include "platform/run_platform.h"
#include "run/regina_guards.h"
#include "run/thread_interpreters.h"

enum {
  // Byte offsets in tsd_t of Regina 3.6 built for LP64 (mt.h).
  SYSTEMINFO_OFFSET = 352,
  CURRENTNODE_OFFSET = 384,
  THREAD_ID_OFFSET = 408
};

#define PARSE_ONLY_REQUEST "//T"
#define PARSE_ENVIRONMENT "BSF"

int CheckedReginaVersion(void) {
  static const char checked[] = "REXX-Regina_3.6(";
  return std::strncmp(InterpreterVersion(), checked, sizeof checked - 1) == 0;
}

int ThreadInterpreterBusy(void) {
  char name[] = "PARM";
  char value[64];
  SHVBLOCK block;
  std::memset(&block, 0, sizeof block);
  block.shvcode = RXSHV_PRIV;
  block.shvname.strptr = name;
  block.shvname.strlength = sizeof name - 1;
  block.shvnamelen = sizeof name - 1;
  block.shvvalue.strptr = value;
  block.shvvalue.strlength = sizeof value;
  block.shvvaluelen = sizeof value;
  // The variable pool answers RXSHV_NOAVL only when no program runs.
  return RexxVariablePool(&block) != RXSHV_NOAVL;
}

template <typename T>
static T &Field(void *record, size_t offset) {
  return *reinterpret_cast<T *>(static_cast<char *>(record) + offset);
}

// The calling thread's interpreter when its record is as checked; null
// otherwise.
static void *CheckedInterpreter(void) {
  if (sizeof(void *) != 8 || !InterpretersSwitchable() ||
      !CheckedReginaVersion())
    return nullptr;
  void *interpreter = CurrentInterpreter();
  if (interpreter == nullptr ||
      Field<uintptr_t>(interpreter, THREAD_ID_OFFSET) != CurrentRunThread())
    return nullptr;
  return interpreter;
}

int GuardOuterProgram(OuterProgram *outer) {
  std::memset(outer, 0, sizeof *outer);
  void *interpreter = CheckedInterpreter();
  if (interpreter == nullptr) return 0;
  void *system = Field<void *>(interpreter, SYSTEMINFO_OFFSET);
  if (system == nullptr) return 0;
  outer->interpreter = interpreter;
  outer->system = system;
  outer->inputFile = Field<void *>(system, 0);
  outer->currentNode = Field<void *>(interpreter, CURRENTNODE_OFFSET);
  return 1;
}

void RestoreOuterProgram(const OuterProgram *outer) {
  if (outer->interpreter == nullptr ||
      Field<void *>(outer->interpreter, SYSTEMINFO_OFFSET) != outer->system)
    return;
  // The nested RexxStart freed only the name it had put in place of this
  // one, which it never freed.
  Field<void *>(outer->system, 0) = outer->inputFile;
  Field<void *>(outer->interpreter, CURRENTNODE_OFFSET) = outer->currentNode;
}

void ForgetLastFailure(void) {
  // With no program running, no clause is current; a failed program's
  // clause lies in a tree that Regina has freed since.
  void *interpreter = CheckedInterpreter();
  if (interpreter != nullptr)
    Field<void *>(interpreter, CURRENTNODE_OFFSET) = nullptr;
}

LONG ParseApart(const char *programName, RXSTRING *instore) {
  EnterSpareInterpreter();
  char request[] = PARSE_ONLY_REQUEST;
  RXSTRING argument = {sizeof request - 1, request};
  SHORT returnCode = 0;
  RXSTRING result = {0, nullptr};
  LONG rc = RexxStart(1, &argument, programName, instore, PARSE_ENVIRONMENT,
                      RXCOMMAND, nullptr, &returnCode, &result);
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  if (rc != 0 && instore[1].strptr != nullptr) {
    RexxFreeMemory(instore[1].strptr);
    instore[1].strptr = nullptr;
    instore[1].strlength = 0;
  }
  CountRunLoss(sizeof PARSE_ENVIRONMENT - 1, 1, sizeof request - 1, 1, nullptr);
  LeaveSpareInterpreter();
  return rc;
}
