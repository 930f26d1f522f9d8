// Named files, closed to one thread's interpreter.
//
// Regina reaches files by name itself, through the C library, and tells no
// exit: its stream functions given a name (LINEIN, LINES, CHARIN, CHARS,
// STREAM and its OPEN, SEEK and QUERY commands, OPEN), QUALIFY, STATE and
// the ARexx functions open, stat, test and resolve the names that a script
// gives, for reading and for writing alike. Where the platform layer can
// stand between the interpreter and those calls, a thread may close the
// file system to its interpreter: while the thread has a guard, each such
// call fails as for a name too long (ENAMETOOLONG), after the guard has
// been told the name. Regina raises Rexx error 40.27 for an open or a query
// that fails so; QUALIFY answers the name as given, the access tests of
// STREAM and the ARexx EXISTS and OPEN answer no, STATE that there is no
// such file. The interpreter's default streams, which it holds open from
// its start, stay as they are, and so do the process itself, every other
// library and every other thread. Each operating system has its own file
// in src/platform/ with exactly these signatures.
#ifndef KELVANE_FILE_GUARD_H
#define KELVANE_FILE_GUARD_H

// Tells the guard's owner the name of a refused call, on the guarded
// thread, before the call fails. `name` is the interpreter's, borrowed for
// the call.
typedef void (*FileRefused)(void *context, const char *name);

struct FileGuard {
  FileRefused refused;
  void *context;
};

// What the platform can do.
enum FileGuarding {
  FILE_GUARD_ABSENT,  // it has no means to guard the interpreter's files
  FILE_GUARD_FAILED,  // it has, but the interpreter library was not as expected
  FILE_GUARD_READY    // a guard set with SwapThreadFileGuard holds
};

// The first call readies the means, once per process.
FileGuarding PrepareFileGuard(void);

// Makes `guard` the calling thread's (null: none) and returns the one it
// replaces. The caller keeps `guard` alive while it is the thread's.
const FileGuard *SwapThreadFileGuard(const FileGuard *guard);

#endif
