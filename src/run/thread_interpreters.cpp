// The interpreters of one thread; see thread_interpreters.h.
//
// Ownership: the thread's own interpreter belongs to the interpreter
// library, which frees it when the thread ends. The spare is ours: made on
// the thread's first nested run that needs a parse, kept for its next ones
// (making one costs some 0.3 ms), and freed when the thread ends.
//
// The thread's signals are held from the moment it leaves its own
// interpreter until it is back in it, and while an interpreter is freed or
// made (interpreter_platform.h, HoldThreadSignals): a host's handler that
// halts the thread's program then runs once the program's interpreter is
// current again, and never meets a record half made or freed.
#include "run/thread_interpreters.h"

#include "platform/host.h"
#include "platform/interpreter_platform.h"

namespace {

struct ThreadInterpreters {
  InterpreterRecord own;
  InterpreterRecord spare;
  int inSpare;

  ~ThreadInterpreters() {
    if (spare.interpreter == nullptr) return;
    HoldThreadSignals();
    void *current = CurrentInterpreter();
    UseInterpreter(spare.interpreter);
    FreeCurrentInterpreter();
    UseInterpreter(current);
    ReleaseThreadSignals();
  }
};

thread_local ThreadInterpreters threadInterpreters;

}  // namespace

InterpreterRecord *CurrentInterpreterRecord(void) {
  ThreadInterpreters &t = threadInterpreters;
  return t.inSpare ? &t.spare : &t.own;
}

int CurrentInterpreterIsOurs(void) {
  InterpreterRecord *record = CurrentInterpreterRecord();
  return record->ours ||
         (record == &threadInterpreters.own && ThreadInterpreterMadeHere());
}

unsigned *CurrentInterpreterRegistrations(void) {
  return &CurrentInterpreterRecord()->registrations;
}

// Makes a fresh interpreter the thread's, described by `record` anew.
static void MakeFreshInterpreter(InterpreterRecord *record,
                                 void (*setUp)(void)) {
  UseInterpreter(nullptr);
  SetUpInterpreterKeepingHostSignals();
  record->interpreter = CurrentInterpreter();
  record->registrations = 0;
  record->lostBytes = 0;
  record->ours = 1;
  if (setUp != nullptr) setUp();
}

void EnterSpareInterpreter(void) {
  ThreadInterpreters &t = threadInterpreters;
  // Released by LeaveSpareInterpreter.
  HoldThreadSignals();
  t.own.interpreter = CurrentInterpreter();
  if (t.spare.interpreter == nullptr)
    MakeFreshInterpreter(&t.spare, nullptr);
  else
    UseInterpreter(t.spare.interpreter);
  t.inSpare = 1;
}

void LeaveSpareInterpreter(void) {
  ThreadInterpreters &t = threadInterpreters;
  // The spare may have been renewed meanwhile.
  t.spare.interpreter = CurrentInterpreter();
  UseInterpreter(t.own.interpreter);
  t.inSpare = 0;
  ReleaseThreadSignals();
}

void RenewCurrentInterpreter(void (*setUp)(void)) {
  InterpreterRecord *record = CurrentInterpreterRecord();
  HoldThreadSignals();
  FreeCurrentInterpreter();
  MakeFreshInterpreter(record, setUp);
  ReleaseThreadSignals();
}
