// Running a host command of a Rexx script in the system shell, as Regina's
// own SYSTEM environment does. Each operating system has its own file in
// src/platform/ with exactly this signature.
#ifndef KELVANE_SHELL_COMMAND_H
#define KELVANE_SHELL_COMMAND_H

// How a command ended: it ran and exited with `status`, it was ended by a
// signal (`status` is the signal's number), or the shell could not be
// started or waited for (`status` is the system's error number).
enum ShellEnd { SHELL_EXITED, SHELL_SIGNALLED, SHELL_FAILED };

struct ShellOutcome {
  ShellEnd end;
  int status;
};

// Runs the NUL-terminated `command` with the system shell (/bin/sh -c on
// Linux, cmd.exe /c on Windows) and waits for it. The command inherits the
// process's standard streams and environment; the C library's standard
// streams are flushed first, so that what the script wrote comes before
// what the command writes.
ShellOutcome RunShellCommand(const char *command);

#endif
