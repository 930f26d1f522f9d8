// Getting or creating a thread's root context, and the registry's
// self-locking queries: each takes JRST_lock once and releases it on every
// path. How roots end is in lifetime.cpp.
#include "platform/platform.h"
#include "registry/registry_internal.h"

// A root that cannot be linked is discarded with its references.
STRUCT_JRST *GetOrCreateRootLocked(unsigned long tid, JNIEnv *env,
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

int RegistryIsEmpty(void) {
  LockRegistry();
  int empty = pRoot_TID2JRST == nullptr;
  UnlockRegistry();
  return empty;
}

STRUCT_JRST *LookupOwnJrst(void) {
  LockRegistry();
  STRUCT_JRST *jrst = LookupJrst(0);
  UnlockRegistry();
  return jrst;
}
