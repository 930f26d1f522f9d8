// The debug builds' check of JRST_lock's discipline, shared by both platform
// variants: no thread takes JRST_lock while it already holds it.
#ifndef KELVANE_PLATFORM_LOCK_CHECK_H
#define KELVANE_PLATFORM_LOCK_CHECK_H

// Called before JRST_lock is taken: stops the process with a message when the
// calling thread already holds it. Release builds check nothing.
void CheckRegistryLockNotHeld(void);

// Records whether the calling thread now holds JRST_lock.
void NoteRegistryLockHeld(int held);

#endif
