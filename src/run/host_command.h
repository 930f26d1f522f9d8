// The command environment of every script run for Java, "BSF": what the
// script's host commands (a clause that is an expression, such as
// 'ls -l') do there. Regina hands a command of an environment that it does
// not know itself to the subcommand handler registered under its name, and
// without one it reports "+++ RC=30 +++" and leaves rc at 0 as if the
// command had worked. The handler here runs the command in the system shell,
// as Regina's SYSTEM environment does; see docs/scripting.md, Host commands.
#ifndef KELVANE_HOST_COMMAND_H
#define KELVANE_HOST_COMMAND_H

// The name RexxStart is given as the script's initial environment.
#define KELVANE_COMMAND_ENVIRONMENT "BSF"

// Registers the handler of KELVANE_COMMAND_ENVIRONMENT on the calling
// thread (Regina keeps such registrations per thread); does nothing once it
// is registered. Called before every script run for Java.
void RegisterHostCommandEnvironment(void);

#endif
