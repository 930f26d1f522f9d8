// The Linux build's RunShellCommand: posix_spawn of /bin/sh -c and a wait
// for that one child. The host may be a Java VM with threads of its own, so
// neither system() (which changes the dispositions of SIGINT and SIGQUIT
// for the whole process while it waits) nor a wait for any child is used.
#include "platform/shell_command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

extern char **environ;

ShellOutcome RunShellCommand(const char *command) {
  std::fflush(stdout);
  std::fflush(stderr);
  // The child starts as a shell's child would: no signal blocked, and the
  // signals that the host may ignore or catch at their default action
  // (a caught signal is reset by exec anyway, an ignored one would stay).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
    sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char shell[] = "/bin/sh", dashC[] = "-c";
  char *argv[] = {shell, dashC, const_cast<char *>(command), nullptr};
  pid_t child = 0;
  int error = posix_spawn(&child, shell, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return ShellOutcome{SHELL_FAILED, error};
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return ShellOutcome{SHELL_FAILED, errno};
  }
  if (WIFSIGNALED(status))
    return ShellOutcome{SHELL_SIGNALLED, WTERMSIG(status)};
  return ShellOutcome{SHELL_EXITED, WEXITSTATUS(status)};
}
