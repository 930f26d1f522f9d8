// Guard 4 of regina_guards.h: an interpreter of ours is renewed once its
// runs have lost a bound's worth of memory.
//
// Every RexxStart loses a copy of the initial environment's name
// (client.c, ScriptSetup, whose copy add_envir copies again) and the
// script's argument list (client.c, parametrize: do_instore clears the
// level's pointer to it before it frees the level). Both come from the
// interpreter's own memory, which Regina frees only with the interpreter:
// a thread that runs scripts one after another grows by some 16 bytes a
// run, never levelling off. So the losses are counted per interpreter, and
// an interpreter that has lost RETIREMENT_LOSS is freed whole and a fresh
// one made, between two runs. That costs about 0.3 ms once in tens of
// thousands of runs and bounds the growth by the bound.
//
// Only interpreters that this library made are renewed: a Rexx program's
// or a host's own interpreter has registrations of its owner, which a
// fresh one would lack.
#include "platform/interpreter_platform.h"
#include "run/regina_guards.h"
#include "run/thread_interpreters.h"

enum {
  RETIREMENT_LOSS = 1024 * 1024,
  // What one run loses besides the environment name's own bytes: the
  // name's string header, rounded, and each argument's list entry and
  // string header, in the interpreter's allocation units.
  LOSS_PER_RUN = 16,
  LOSS_PER_ARGUMENT = 40
};

void CountRunLoss(size_t environmentLength, long argc, size_t argumentBytes,
                  int idle, void (*setUp)(void)) {
  if (!InterpretersSwitchable()) return;
  InterpreterRecord *record = CurrentInterpreterRecord();
  if (!CurrentInterpreterIsOurs()) return;
  record->lostBytes += LOSS_PER_RUN + environmentLength +
                       static_cast<size_t>(argc) * LOSS_PER_ARGUMENT +
                       argumentBytes;
  if (record->lostBytes < RETIREMENT_LOSS || !idle) return;
  RenewCurrentInterpreter(setUp);
}
