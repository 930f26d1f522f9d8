// Self-locking operations on root contexts: getting or creating a thread's
// root, and tearing the registry and the Java VM down. Each takes JRST_lock
// once and releases it on every path.
#include "kelvane/globals.h"
#include "kelvane/platform.h"
#include "registry/registry_internal.h"

// Under the lock: the thread's context, else a new root linked with counter
// 0. A root that cannot be linked is discarded with its references.
static STRUCT_JRST *GetOrCreateRootLocked(unsigned long tid, JNIEnv *env,
                                          jobject rexxAndJava) {
  STRUCT_JRST *jrst = LookupJrst(tid);
  if (jrst != nullptr) return jrst;
  jrst = CreateJrst(tid, env, rexxAndJava, nullptr);
  if (jrst == nullptr) return nullptr;
  if (LinkTid2Jrst(tid, jrst) != nullptr) return jrst;
  DiscardUnlinkedJrst(jrst);
  return nullptr;
}

STRUCT_JRST *GetOrCreateRootJrst(unsigned long tid, JNIEnv *env,
                                 jobject rexxAndJava) {
  // The node must carry a real id: 0 only means "the caller" in look-ups.
  if (tid == 0) tid = CurrentTid();
  LockRegistry();
  STRUCT_JRST *jrst = GetOrCreateRootLocked(tid, env, rexxAndJava);
  UnlockRegistry();
  return jrst;
}

jint TearDownJava(void) {
  // The unlocked look at the head only skips the lock for an empty
  // registry; the purge itself runs under the lock. Freeing the head's
  // context always removes the head node: a dependent goes alone, a root
  // with its dependents. No thread is detached here.
  if (pRoot_TID2JRST != nullptr) {
    LockRegistry();
    while (pRoot_TID2JRST != nullptr) FreeJrst(pRoot_TID2JRST->jrst, 1);
    UnlockRegistry();
  }
  jint result = 0;
  if (currentJVM != nullptr) result = currentJVM->DestroyJavaVM();
  currentJVM = nullptr;
  bsfInvokedBy = 0;
  return result;
}
