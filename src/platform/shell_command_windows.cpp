// The Windows build's RunShellCommand: the C runtime's system(), which runs
// cmd.exe /c and answers the command's exit code, or -1 when cmd.exe could
// not be started. Windows has no signals that end a child.
#include "platform/shell_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

ShellOutcome RunShellCommand(const char *command) {
  std::fflush(stdout);
  std::fflush(stderr);
  errno = 0;
  int status = std::system(command);
  if (status == -1 && errno != 0) return ShellOutcome{SHELL_FAILED, errno};
  return ShellOutcome{SHELL_EXITED, status};
}
