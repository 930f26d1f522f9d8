// The published runs; see run_handles.h.
//
// The published records form one list, guarded by a spin lock: each holding
// only links, unlinks or finds a record and, for a halt or a stack check,
// sets its flag and signals its thread, which never waits for this lock.
// A record stays linked from the moment its run can take a halt until
// just before the record ends, and a halt that found it keeps the lock
// until it is done with it, so no halt reaches a record that has gone.
#include "run/run_handles.h"

#include <atomic>

static std::atomic_flag handlesLock = ATOMIC_FLAG_INIT;
static RunRecord *published = nullptr;  // guarded by handlesLock
static long long lastHandle = 0;        // guarded by handlesLock

static void LockHandles(void) {
  while (handlesLock.test_and_set(std::memory_order_acquire)) {
  }
}

static void UnlockHandles(void) {
  handlesLock.clear(std::memory_order_release);
}

// The published record with `handle`, or null. Only under the lock.
static RunRecord *FindPublished(long long handle) {
  for (RunRecord *run = published; run != nullptr; run = run->nextPublished)
    if (run->handle == handle) return run;
  return nullptr;
}

long long PublishRunHandle(RunRecord *run) {
  LockHandles();
  run->handle = ++lastHandle;
  run->previousPublished = nullptr;
  run->nextPublished = published;
  if (published != nullptr) published->previousPublished = run;
  published = run;
  long long handle = run->handle;
  UnlockHandles();
  return handle;
}

void WithdrawRunHandle(RunRecord *run) {
  if (run->handle == 0) return;
  LockHandles();
  if (run->previousPublished != nullptr)
    run->previousPublished->nextPublished = run->nextPublished;
  else
    published = run->nextPublished;
  if (run->nextPublished != nullptr)
    run->nextPublished->previousPublished = run->previousPublished;
  run->handle = 0;
  UnlockHandles();
}

int HaltRunWithHandle(long long handle) {
  LockHandles();
  RunRecord *run = handle == 0 ? nullptr : FindPublished(handle);
  if (run != nullptr) RequestRunHalt(run);
  UnlockHandles();
  return run != nullptr;
}

int CheckRunStackWithHandle(long long handle) {
  LockHandles();
  RunRecord *run = handle == 0 ? nullptr : FindPublished(handle);
  int asked = run == nullptr || RequestStackCheck(run);
  UnlockHandles();
  return asked;
}
