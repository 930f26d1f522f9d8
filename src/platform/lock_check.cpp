// The debug builds' record of which thread holds JRST_lock. The Linux lock
// is not re-entrant, so a second LockRegistry on one thread would hang there
// for good; the Windows lock is re-entrant and would let the same bug pass
// unnoticed. The check turns it into a message and a stop in both builds.
#include <cstdio>
#include <cstdlib>

#include "platform/lock_check.h"
#include "platform/platform.h"

#ifndef NDEBUG
static thread_local int holdsRegistryLock = 0;
#endif

void CheckRegistryLockNotHeld(void) {
#ifndef NDEBUG
  if (!holdsRegistryLock) return;
  std::fprintf(stderr,
               "Kelvane: JRST_lock taken by thread [%lu], which already "
               "holds it\n",
               CurrentTid());
  std::abort();
#endif
}

void NoteRegistryLockHeld(int held) {
#ifndef NDEBUG
  holdsRegistryLock = held;
#else
  (void)held;
#endif
}

int RegistryLockHeldByCaller(void) {
#ifndef NDEBUG
  return holdsRegistryLock;
#else
  return 1;
#endif
}
