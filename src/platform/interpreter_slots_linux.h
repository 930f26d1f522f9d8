// Redirecting the interpreter library's calls of C library functions.
//
// The interpreter library is bound at load, so each C library function it
// calls has a slot in its global offset table that holds the function's
// address. Pointing a slot at a wrapper here makes every call of the
// interpreter library (and only its calls) reach the wrapper instead, which
// passes the call on to the function the slot was bound to. Nothing else in
// the process is touched. Linux only: the platform files that stand between
// the interpreter and the C library share it.
#ifndef KELVANE_INTERPRETER_SLOTS_LINUX_H
#define KELVANE_INTERPRETER_SLOTS_LINUX_H

#include <cstddef>

// One function to redirect: its name as the interpreter library imports
// it, where the function the slot was bound to is kept for the wrapper,
// and the wrapper.
struct Interposed {
  const char *name;
  void **real;
  void *wrapper;
};

#define INTERPOSED(name, real, wrapper) \
  { name, reinterpret_cast<void **>(&real), reinterpret_cast<void *>(wrapper) }

// Points the interpreter library's slots of the functions of `table` at
// their wrappers, after storing in each entry's `real` the function that
// its slot was bound to. A function the library does not import is left
// out. Returns 1 when the library imports at least one of them and every
// slot found now leads to its wrapper; 0, with nothing redirected or with a
// slot left as bound, when anything about the library is not as expected.
// The wrappers stay for the life of the process: the library that holds
// this code pins itself in memory first. Call it once per table; calls for
// different tables may come from different threads at once.
int InterposeInInterpreter(const Interposed *table, size_t count);

// The function that a wrapper passes its call on to. The pointers are set
// before any slot leads to a wrapper and are read atomically by every
// thread.
template <typename Fn>
static inline Fn RealFunction(Fn &fn) {
  return __atomic_load_n(&fn, __ATOMIC_RELAXED);
}

#endif
