// Getting or creating a thread's root context: a self-locking operation
// that takes JRST_lock once and releases it on every path. How roots end is
// in lifetime.cpp.
#include "platform/platform.h"
#include "registry/registry_internal.h"

// Under the lock: the thread's context, else a new root linked with counter
// 0, which with `reuse` may be the root the thread kept from its last run.
// A root that cannot be linked is discarded with its references.
static STRUCT_JRST *GetOrCreateRootLocked(unsigned long tid, JNIEnv *env,
                                          jobject rexxAndJava, int reuse) {
  STRUCT_JRST *jrst = LookupJrst(tid);
  if (jrst != nullptr || !RegistryAcceptsNodes()) return jrst;
  if (reuse) {
    jrst = TakeKeptRoot(env, rexxAndJava);
    // A failed look-up for the new peer would fail again.
    if (jrst == nullptr && env->ExceptionCheck()) return nullptr;
  }
  if (jrst == nullptr) {
    jrst = CreateJrst(tid, env, rexxAndJava, nullptr);
    if (jrst == nullptr) return nullptr;
    // Made now: the end of a run may have a Java exception pending.
    if (reuse && !RememberRunPeer(jrst)) {
      DiscardUnlinkedJrst(jrst);
      return nullptr;
    }
  }
  if (LinkTid2Jrst(tid, jrst) != nullptr) return jrst;
  DiscardUnlinkedJrst(jrst);
  return nullptr;
}

STRUCT_JRST *GetOrCreateRootJrst(unsigned long tid, JNIEnv *env,
                                 jobject rexxAndJava) {
  // The node must carry a real id: 0 only means "the caller" in look-ups.
  if (tid == 0) tid = CurrentTid();
  LockRegistry();
  STRUCT_JRST *jrst = GetOrCreateRootLocked(tid, env, rexxAndJava, 0);
  UnlockRegistry();
  return jrst;
}

STRUCT_JRST *AcquireRunRoot(unsigned long tid, JNIEnv *env, jobject peer) {
  // A kept root belongs to the calling thread.
  unsigned long self = CurrentTid();
  if (tid == 0) tid = self;
  LockRegistry();
  STRUCT_JRST *jrst = GetOrCreateRootLocked(tid, env, peer, tid == self);
  UnlockRegistry();
  return jrst;
}
