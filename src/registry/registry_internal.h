// Declarations shared by the registry's own files and nothing else.
#ifndef KELVANE_REGISTRY_INTERNAL_H
#define KELVANE_REGISTRY_INTERNAL_H

#include <atomic>

#include "registry/registry.h"

// One thread's own record, made the first time the thread needs one and
// freed by its exit hook (lifetime.cpp has the rules). `node` is the
// thread's node in the registry, or null; it is written under JRST_lock and
// read without it by its own thread while `busy` is raised. `busy` counts
// the calls the thread is inside and is written by its own thread only.
// `keptRoot` is the root of the thread's last script run, unlinked, for its
// next run (EndRunRoot), under JRST_lock.
struct ThreadSlot {
  ThreadSlot *next;  // the list of every slot, under JRST_lock
  unsigned long tid;
  std::atomic<STRUCT_TID2JRST *> node;
  std::atomic<int> busy;
  STRUCT_JRST *keptRoot;
};

// Stops a debug build when a primitive runs without JRST_lock: such a caller
// races every other thread on the lists. Release builds check nothing.
void RequireRegistryLock(const char *operation);

// The first node from the head whose `tid` is `tid` (a real id, never 0),
// or null. `previous` (when not null) receives the node before it, null for
// the head.
STRUCT_TID2JRST *FindTid2Jrst(unsigned long tid, STRUCT_TID2JRST **previous);

// Frees a context that is not linked, or no longer: never linked, or a
// retired root. Its argument cache goes with it, and a root's global
// references are deleted.
void DiscardUnlinkedJrst(STRUCT_JRST *jrst);

// How many nodes set aside for nested runs hold a dependent context, so that
// a look for a root's dependents can skip the saved list, which is as long
// as the nesting is deep, when none of it can hold one (JRST_lock held).
int SavedDependentNodes(void);

// Keep a thread's slot in step with the registry (JRST_lock held): a node
// linked or put back for the calling thread becomes its slot's node; a node
// unlinked or set aside stops being its thread's node.
void NoteNodeLinked(STRUCT_TID2JRST *node);
void NoteNodeUnlinked(STRUCT_TID2JRST *node);

// The node's counter, which its own thread changes without JRST_lock.
inline int32_t LoadCounter(const STRUCT_TID2JRST *node) {
  return __atomic_load_n(&node->counter, __ATOMIC_RELAXED);
}
inline void StoreCounter(STRUCT_TID2JRST *node, int32_t value) {
  __atomic_store_n(&node->counter, value, __ATOMIC_RELAXED);
}

// Lock-free paths of ZepNewAttachToTID(own id) and ReleaseAttachment for a
// thread whose slot knows its node: 1 when done (the result in `out`), 0
// when the caller must take the locked path.
int AcquireOwnWithoutLock(STRUCT_JRST **out);
int ReleaseOwnWithoutLock(void);

// 0 once teardown has begun to destroy the VM (JRST_lock held): nothing may
// be linked any more.
int RegistryAcceptsNodes(void);

// GetOrCreateRootJrst's work with JRST_lock held: the context of thread
// `tid`, else a new root linked with counter 0, which with `reuse` may be
// the root the calling thread kept from its last run (TakeKeptRoot). Null
// when no root can be had, then with a Java exception pending if a JNI call
// failed. In root_and_teardown.cpp.
STRUCT_JRST *GetOrCreateRootLocked(unsigned long tid, JNIEnv *env,
                                   jobject rexxAndJava, int reuse);

// On the run's own thread at the end of the run whose root `root` is
// (JRST_lock held): unlinks the root and keeps it for the thread's next run
// when nothing else shares it, with no reference to its peer but a weak one
// and without its argument cache; otherwise (other threads attached to it,
// the thread keeps a root already, teardown under way) it goes as
// RetireJrst(root). Returns the nodes removed.
int EndRunRoot(STRUCT_JRST *root);

// The root that the calling thread kept from its last run, taken out of
// its slot for a run with `peer` on `env` (JRST_lock held); not linked.
// Null when it has none, or when it cannot serve (it was kept on another
// attachment of the thread, or the new peer's look-up failed: then with a
// Java exception pending): such a root is freed.
STRUCT_JRST *TakeKeptRoot(JNIEnv *env, jobject peer);

// Makes a kept root fit for a run with `peer`: a global reference to the
// peer, and for a peer other than the last one (which `lastPeer` then names)
// the `javaCallBSF` of its class. 0 when that fails, with the failure's Java
// exception pending if a JNI call failed; the root is then to be freed. In
// jrst_records.cpp.
int BindKeptRootToPeer(STRUCT_JRST *root, jobject peer);

// A new root of a run remembers its peer weakly, for the next run to know
// it again: 1, or 0 with an OutOfMemoryError pending.
int RememberRunPeer(STRUCT_JRST *root);

// The reverse of the binding at the end of a run (own thread): deletes the
// run's global reference to the peer, which `lastPeer` still names weakly.
void UnbindKeptRootFromPeer(STRUCT_JRST *root);

// Frees a dependent context with its node (JRST_lock held) and, when it was
// the last dependent of a retired root, that root too. Returns 1.
int FreeDependentJrst(STRUCT_JRST *dependent);

#endif
