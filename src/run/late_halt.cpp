// ClearUndeliveredHalt; see late_halt.h.
#include "run/late_halt.h"

#include "platform/rexx_api.h"
#include "run/thread_interpreters.h"
#include "text/owned_memory.h"

#define LATE_HALT_EXIT_NAME "Kelvane_Late_Halt_Exit"

// The empty script's standard-I/O exit: its only output is the message of
// the halt it takes, which belongs to no script of the caller's.
static LONG APIENTRY LateHaltExit(LONG, LONG subfunction, PEXIT) {
  return subfunction == RXSIOSAY || subfunction == RXSIOTRC
             ? RXEXIT_HANDLED
             : RXEXIT_NOT_HANDLED;
}

// Regina keeps exit registrations per interpreter; this one stays for the
// interpreter's life, as it only swallows the empty script's output.
void ClearUndeliveredHalt(void) {
  unsigned *registrations = CurrentInterpreterRegistrations();
  if (!(*registrations & INTERPRETER_HAS_LATE_HALT_EXIT)) {
    APIRET rc = RexxRegisterExitExe(LATE_HALT_EXIT_NAME, LateHaltExit, nullptr);
    if (rc != RXEXIT_OK && rc != RXEXIT_NOTREG) return;
    *registrations |= INTERPRETER_HAS_LATE_HALT_EXIT;
  }
  static char emptyScript[] = "nop";
  RXSTRING instore[2] = {{sizeof emptyScript - 1, emptyScript}, {0, nullptr}};
  RXSYSEXIT exits[2] = {{const_cast<char *>(LATE_HALT_EXIT_NAME), RXSIO},
                        {nullptr, RXENDLST}};
  SHORT returnCode = 0;
  RXSTRING result = {0, nullptr};
  // rc is -4 (error 4, "Program interrupted") when a halt was taken, 0
  // otherwise; either way the thread is clean now.
  RexxStart(0, nullptr, const_cast<char *>("kelvane_late_halt"), instore,
            const_cast<char *>("BSF"), RXCOMMAND, exits, &returnCode, &result);
  // The interpreter's result and tokenised image go back to it.
  RexxMemory resultText(result.strptr);
  RexxMemory image(instore[1].strptr);
}
