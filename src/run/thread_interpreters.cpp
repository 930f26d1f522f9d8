// The interpreters of one thread; see thread_interpreters.h.
//
// Ownership: the thread's own interpreter belongs to the interpreter
// library, which frees it when the thread ends. The spare is ours: made on
// the thread's first nested run that needs a parse, kept for its next ones
// (making one costs some 0.3 ms), and freed when the thread ends.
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
    void *current = CurrentInterpreter();
    UseInterpreter(spare.interpreter);
    FreeCurrentInterpreter();
    UseInterpreter(current);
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
}

void RenewCurrentInterpreter(void (*setUp)(void)) {
  InterpreterRecord *record = CurrentInterpreterRecord();
  FreeCurrentInterpreter();
  MakeFreshInterpreter(record, setUp);
}
