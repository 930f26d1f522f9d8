// Attaching and releasing threads: the self-locking pair that every call
// from Rexx into Java brackets itself with. Each holds JRST_lock once, from
// its first look-up to its last change. A thread that only counts on its
// own node takes the lock-free path of lifetime.cpp instead.
#include "platform/platform.h"
#include "registry/registry_internal.h"

// The caller's context C stays its context for the target T when both name
// the same root (or both are roots), or when one is the other's root.
static int IsCompatible(const STRUCT_JRST *c, const STRUCT_JRST *t) {
  return c->dependent == t->dependent ||
         (t->dependent == nullptr && c->dependent == t) ||
         (c->dependent == nullptr && t->dependent == c);
}

// Attaches the calling thread to the target's VM as a daemon, so that a
// thread that ends without releasing cannot make DestroyJavaVM wait for it,
// and links a new dependent of the target's root with counter 1. On any
// failure the thread is detached again and nothing is linked.
static STRUCT_JRST *AttachDependentLocked(unsigned long self,
                                          STRUCT_JRST *target) {
  if (!RegistryAcceptsNodes()) return nullptr;
  JNIEnv *env = nullptr;
  if (target->jvm->AttachCurrentThreadAsDaemon(reinterpret_cast<void **>(&env),
                                               nullptr) != JNI_OK ||
      env == nullptr)
    return nullptr;
  STRUCT_JRST *jrst = CreateJrst(self, env, target->rexxAndJava, target);
  STRUCT_TID2JRST *node = jrst != nullptr ? LinkTid2Jrst(self, jrst) : nullptr;
  if (node == nullptr) {
    if (jrst != nullptr) DiscardUnlinkedJrst(jrst);
    target->jvm->DetachCurrentThread();
    return nullptr;
  }
  node->counter = 1;
  return jrst;
}

static STRUCT_JRST *AttachLocked(unsigned long self, unsigned long tid) {
  STRUCT_TID2JRST *own = FindTid2Jrst(self, nullptr);
  STRUCT_JRST *target = nullptr;
  if (tid == self)
    target = own != nullptr ? own->jrst : nullptr;
  else
    target = LookupJrst(tid);
  if (target == nullptr) return nullptr;

  if (own != nullptr) {
    STRUCT_JRST *current = own->jrst;
    if (IsCompatible(current, target)) {
      StoreCounter(own, LoadCounter(own) + 1);
      return current;
    }
    // A root is never given up for another root's context.
    if (current->dependent == nullptr) return nullptr;
    // A dependent moves: it leaves its old root before joining the new one.
    // The old context goes first, while the thread can still delete the
    // references of a retired root that it was the last to use.
    JavaVM *oldJvm = current->jvm;
    FreeDependentJrst(current);
    oldJvm->DetachCurrentThread();
  }
  return AttachDependentLocked(self, target);
}

STRUCT_JRST *ZepNewAttachToTID(unsigned long tid) {
  unsigned long self = CurrentTid();
  STRUCT_JRST *own = nullptr;
  if ((tid == 0 || tid == self) && AcquireOwnWithoutLock(&own)) return own;
  LockRegistry();
  STRUCT_JRST *jrst = AttachLocked(self, tid == 0 ? self : tid);
  UnlockRegistry();
  return jrst;
}

// With JRST_lock held: gives back one acquisition. The last one of a dependent
// detaches the thread and frees its node and context; a root keeps its node
// and never goes below its last counter.
static int ReleaseLocked(unsigned long self) {
  STRUCT_TID2JRST *node = FindTid2Jrst(self, nullptr);
  if (node == nullptr) return 0;
  int32_t counter = LoadCounter(node);
  if (counter > 1) {
    StoreCounter(node, counter - 1);
    return 0;
  }
  STRUCT_JRST *jrst = node->jrst;
  if (jrst->dependent == nullptr) return 0;
  // The context goes before the thread leaves the VM: freeing it may
  // delete a retired root's references through this thread's env.
  JavaVM *jvm = jrst->jvm;
  FreeDependentJrst(jrst);
  jvm->DetachCurrentThread();
  return 1;
}

int ReleaseAttachment(void) {
  if (ReleaseOwnWithoutLock()) return 0;
  unsigned long self = CurrentTid();
  LockRegistry();
  int detached = ReleaseLocked(self);
  UnlockRegistry();
  return detached;
}
