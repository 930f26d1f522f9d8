// The handler of the "BSF" command environment; see host_command.h.
//
// A command runs in the system shell and rc is its exit status; a status
// other than 0 makes Regina raise ERROR. A command that the shell could not
// run at all, or that a signal ended, sets rc to a negative number (the
// signal's number negated, or -1) and is reported as a failure. Regina 3.6
// raises ERROR, not FAILURE, for a failure that a handler reports (it takes
// the handler's flag for the return code when it chooses the condition), so
// such a script traps it with `signal on error` and tells it by rc < 0.
#include "run/host_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/rexx_api.h"
#include "platform/shell_command.h"

// Writes `rc` as the command's return code, which Regina assigns to rc.
static void SetReturnCode(PRXSTRING result, long rc) {
  char text[24];
  int length = std::snprintf(text, sizeof text, "%ld", rc);
  if (result->strptr == nullptr ||
      result->strlength < static_cast<ULONG>(length)) {
    // Regina offers a buffer of RXAUTOBUFLEN characters; this is only for
    // an interpreter that offers less. It frees what a handler allocated.
    result->strptr = static_cast<char *>(RexxAllocateMemory(sizeof text));
    if (result->strptr == nullptr) {
      result->strlength = 0;
      return;
    }
  }
  std::memcpy(result->strptr, text, static_cast<size_t>(length));
  result->strlength = static_cast<ULONG>(length);
}

static APIRET APIENTRY BsfEnvironment(PRXSTRING command, PUSHORT flags,
                                      PRXSTRING result) {
  size_t length = command->strptr == nullptr ? 0 : command->strlength;
  if (length > 0 && std::memchr(command->strptr, '\0', length) != nullptr) {
    std::fprintf(stderr,
                 "Kelvane: a host command holds a NUL character, which the "
                 "system shell cannot take; it was not run\n");
    *flags = RXSUBCOM_FAILURE;
    SetReturnCode(result, -1);
    return 0;
  }
  char *text = static_cast<char *>(std::malloc(length + 1));
  if (text == nullptr) {
    std::fprintf(stderr,
                 "Kelvane: no memory to run a host command; it was not run\n");
    *flags = RXSUBCOM_FAILURE;
    SetReturnCode(result, -1);
    return 0;
  }
  if (length > 0) std::memcpy(text, command->strptr, length);
  text[length] = '\0';
  ShellOutcome outcome = RunShellCommand(text);
  switch (outcome.end) {
    case SHELL_EXITED:
      *flags = outcome.status == 0 ? RXSUBCOM_OK : RXSUBCOM_ERROR;
      SetReturnCode(result, outcome.status);
      break;
    case SHELL_SIGNALLED:
      *flags = RXSUBCOM_FAILURE;
      SetReturnCode(result, -static_cast<long>(outcome.status));
      break;
    case SHELL_FAILED:
      std::fprintf(
          stderr,
          "Kelvane: the system shell could not run the command '%s': %s\n",
          text, std::strerror(outcome.status));
      *flags = RXSUBCOM_FAILURE;
      SetReturnCode(result, -1);
      break;
  }
  std::free(text);
  return 0;
}

void RegisterHostCommandEnvironment(void) {
  static thread_local int registered = 0;
  if (registered) return;
  APIRET rc = RexxRegisterSubcomExe(KELVANE_COMMAND_ENVIRONMENT, BsfEnvironment,
                                    nullptr);
  // A handler that the host registered under the name itself stays in
  // force.
  registered = rc == RXSUBCOM_OK || rc == RXSUBCOM_DUP;
}
