// Attaching and releasing threads: the self-locking pair that every call
// from Rexx into Java brackets itself with. Each holds JRST_lock once, from
// its first look-up to its last change. The path that finds the caller's
// existing node only walks the list and changes a counter.
#include "kelvane/platform.h"
#include "registry/registry_internal.h"

// The caller's context C stays its context for the target T when both name
// the same root (or both are roots), or when one is the other's root.
static int IsCompatible(const STRUCT_JRST *c, const STRUCT_JRST *t) {
  return c->dependent == t->dependent ||
         (t->dependent == nullptr && c->dependent == t) ||
         (c->dependent == nullptr && t->dependent == c);
}

// A thread that ends while attached (a Rexx program that never calls
// BsfDetach) would leave its node behind under its id, and the operating
// system hands that id to a later thread, which would then find the node and
// call Java through the ended thread's JNI environment. So a thread that
// links a dependent node carries this guard, and when the thread ends the
// guard unlinks and frees whatever dependent node the registry still holds
// for it. The ended thread stays attached to the VM as a daemon, as it was.
struct DependentNodeGuard {
  int armed;
  ~DependentNodeGuard() {
    if (!armed) return;
    unsigned long self = CurrentTid();
    LockRegistry();
    STRUCT_TID2JRST *node = FindTid2Jrst(self, nullptr);
    if (node != nullptr && node->jrst->dependent != nullptr)
      FreeJrst(node->jrst, 0);
    UnlockRegistry();
  }
};

static thread_local DependentNodeGuard dependentNodeGuard = {0};

// Attaches the calling thread to the target's VM as a daemon, so that a
// thread that ends without releasing cannot make DestroyJavaVM wait for it,
// and links a new dependent of the target's root with counter 1. On any
// failure the thread is detached again and nothing is linked.
static STRUCT_JRST *AttachDependentLocked(unsigned long self,
                                          STRUCT_JRST *target) {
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
  dependentNodeGuard.armed = 1;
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
      ++own->counter;
      return current;
    }
    // A root is never given up for another root's context.
    if (current->dependent == nullptr) return nullptr;
    // A dependent moves: it leaves its old root before joining the new one.
    current->jvm->DetachCurrentThread();
    FreeJrst(current, 1);
  }
  return AttachDependentLocked(self, target);
}

STRUCT_JRST *ZepNewAttachToTID(unsigned long tid) {
  unsigned long self = CurrentTid();
  LockRegistry();
  STRUCT_JRST *jrst = AttachLocked(self, tid == 0 ? self : tid);
  UnlockRegistry();
  return jrst;
}

// Under the lock: gives back one acquisition. The last one of a dependent
// detaches the thread and frees its node and context; a root keeps its node
// and never goes below its last counter.
static int ReleaseLocked(unsigned long self) {
  STRUCT_TID2JRST *node = FindTid2Jrst(self, nullptr);
  if (node == nullptr) return 0;
  if (node->counter > 1) {
    --node->counter;
    return 0;
  }
  STRUCT_JRST *jrst = node->jrst;
  if (jrst->dependent == nullptr) return 0;
  jrst->jvm->DetachCurrentThread();
  FreeJrst(jrst, 0);
  return 1;
}

int ReleaseAttachment(void) {
  unsigned long self = CurrentTid();
  LockRegistry();
  int detached = ReleaseLocked(self);
  UnlockRegistry();
  return detached;
}
