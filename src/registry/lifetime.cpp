// The lifetime of the registry's nodes and contexts, in one place.
//
// Rules (every path that frees a node or a context, or that reads one
// without JRST_lock, follows them):
//
// 1. Ownership. The registry list owns its nodes and each node its context,
//    which owns its argument cache (freed with it, registry/argument_cache.h);
//    a saved entry owns its node while a nested run has set it aside. Each
//    thread that has had a node owns a ThreadSlot: made by the thread
//    itself, linked in the slot list, freed by the thread's exit hook.
//
// 2. In use. A thread is inside a call from AcquireCallJrst (a BSF call) or
//    BeginRunContext (a script run for Java, through EnterRegistryCall) to
//    the matching end; its slot's `busy` counts the levels. Only a thread
//    inside a call reads its own node without JRST_lock, through its slot's
//    `node`; everything else about nodes happens under JRST_lock.
//
// 3. Who frees. A dependent context is freed by its own thread (its last
//    release, a move to another root, its exit hook) or by teardown. A root
//    leaves the registry at the end of its run, at its thread's exit, or at
//    teardown. While dependents (linked or saved) still share its
//    references, it is retired instead of freed: its node goes, so no
//    thread finds it by its id any more, and the context waits in the
//    retired list until its last dependent has gone, which frees it.
//    Nothing frees a node whose thread may be inside a call, except that
//    thread.
//
// 3a. Kept roots. The root of a script run for Java that nothing else
//    shares is not freed at the run's end: its node goes as before, and the
//    thread keeps the context, out of every list but its slot, for its next
//    run (EndRunContext through EndRunRoot, BeginRunContext through
//    TakeKeptRoot). It holds no reference to its peer then,
//    only a weak one, so it keeps no peer alive. A thread keeps one root at
//    most; it is freed when the thread's next run cannot use it, at the
//    thread's exit (retired when the thread can no longer reach the VM, and
//    then freed by the next run on any thread that can), and at teardown.
//
// 3b. Nested runs. A run that begins on a thread with a node acquires the
//    node's context once and moves the node into the saved list, whose
//    entry owns it meanwhile; its counter and context stay as they are. The
//    run's end takes the run's own root out first, then puts the node back
//    at the head and gives the acquisition back (EndRunContext). A refused
//    nesting moves nothing and leaves the acquisition counted. Only the
//    node's own thread saves and restores it, under one holding of JRST_lock
//    each (run_context.cpp).
//
// 4. Thread exit. The exit hook runs on the ending thread. A dependent node
//    is freed and the thread detached from the VM. A root node retires its
//    root, and the thread is detached if it is still attached (a thread
//    that Java made has left the VM by then; one that created the VM or was
//    attached through JNI has not). A node in the registry means the VM is
//    alive: teardown unlinks every node before DestroyJavaVM, so a thread
//    whose node is gone makes no JNI call at its exit.
//
// 5. Teardown. It closes the gate, and then waits for every other thread to
//    leave its calls, for at most DRAIN_WAIT_MS. A thread that is not
//    inside a call waits at the closed gate before its next one. Should a
//    thread still be inside a call when the time is up, teardown reopens
//    the gate and refuses, having changed nothing. Otherwise it frees every
//    node and every retired root, stops further links, reopens the gate
//    (the threads that waited then find no node) and destroys the VM. A
//    thread inside a call never tears down: it would wait for itself.
//
// A thread raises `busy` before it looks at the gate, and teardown closes
// the gate before it looks at `busy`. Both are sequentially consistent, so
// at least one of the two sees the other: either the thread waits at the
// gate, or teardown waits for the thread.
#include <new>

#include <cstdlib>

#include "platform/platform.h"
#include "registry/argument_cache.h"
#include "registry/globals.h"
#include "registry/registry_internal.h"

// A root that has left the registry while dependents still share it.
struct RetiredRoot {
  RetiredRoot *next;
  STRUCT_JRST *root;
};

// Both lists are guarded by JRST_lock.
static ThreadSlot *threadSlots = nullptr;
static RetiredRoot *retiredRoots = nullptr;

// Closed (1) while teardown waits for calls to end and frees the registry.
static std::atomic<int> gateClosed(0);

// Set for good once teardown has freed the registry to destroy the VM: no
// thread links a node afterwards, so that a node always means a live VM.
static std::atomic<int> vmEnding(0);

int RegistryAcceptsNodes(void) {
  return vmEnding.load(std::memory_order_relaxed) == 0;
}

// Nodes in the registry plus retired roots, changed under JRST_lock, so
// that teardown can see without JRST_lock that there is nothing to free.
static std::atomic<int> registryEntries(0);

// --- Slots ---

// The calling thread's slot; with `create`, made and linked when the thread
// has none yet (JRST_lock held by the caller). Null when memory runs out.
static ThreadSlot *OwnSlotLocked(int create) {
  ThreadSlot *slot = static_cast<ThreadSlot *>(GetThreadSlot());
  if (slot != nullptr || !create) return slot;
  void *memory = AllocResultMemory(sizeof(ThreadSlot));
  if (memory == nullptr) return nullptr;
  slot = new (memory) ThreadSlot();
  slot->tid = CurrentTid();
  slot->node.store(nullptr);
  slot->busy.store(0);
  slot->keptRoot = nullptr;
  if (!SetThreadSlot(slot)) {
    slot->~ThreadSlot();
    FreeResultMemory(memory);
    return nullptr;
  }
  slot->next = threadSlots;
  threadSlots = slot;
  return slot;
}

// The same for a caller that does not hold JRST_lock.
static ThreadSlot *OwnSlot(void) {
  ThreadSlot *slot = static_cast<ThreadSlot *>(GetThreadSlot());
  if (slot != nullptr) return slot;
  LockRegistry();
  slot = OwnSlotLocked(1);
  UnlockRegistry();
  return slot;
}

void NoteNodeLinked(STRUCT_TID2JRST *node) {
  registryEntries.fetch_add(1, std::memory_order_relaxed);
  if (node->tid != CurrentTid()) return;
  ThreadSlot *slot = OwnSlotLocked(1);
  node->slot = slot;
  if (slot != nullptr) slot->node.store(node, std::memory_order_release);
}

void NoteNodeUnlinked(STRUCT_TID2JRST *node) {
  registryEntries.fetch_sub(1, std::memory_order_relaxed);
  ThreadSlot *slot = node->slot;
  if (slot != nullptr && slot->node.load(std::memory_order_relaxed) == node)
    slot->node.store(nullptr, std::memory_order_release);
}

// Raises the thread's call level; 0, with the level as it was, while the
// gate is closed and the thread is not inside a call yet.
static int TryEnter(ThreadSlot *slot) {
  int level = slot->busy.load(std::memory_order_relaxed) + 1;
  slot->busy.store(level, std::memory_order_seq_cst);
  if (level > 1 || gateClosed.load(std::memory_order_seq_cst) == 0) return 1;
  slot->busy.store(level - 1, std::memory_order_seq_cst);
  return 0;
}

// Waits at a closed gate; teardown reopens it within its bound.
static void Enter(ThreadSlot *slot) {
  while (!TryEnter(slot)) PauseBriefly();
}

static void Leave(ThreadSlot *slot) {
  slot->busy.store(slot->busy.load(std::memory_order_relaxed) - 1,
                   std::memory_order_release);
}

// The thread's node for a thread inside a call: its slot's, or, for a node
// linked on its behalf by another thread, the registry's, which the slot
// then adopts.
static STRUCT_TID2JRST *OwnNode(ThreadSlot *slot) {
  STRUCT_TID2JRST *node = slot->node.load(std::memory_order_acquire);
  if (node != nullptr) return node;
  LockRegistry();
  node = FindTid2Jrst(slot->tid, nullptr);
  if (node != nullptr) {
    node->slot = slot;
    slot->node.store(node, std::memory_order_release);
  }
  UnlockRegistry();
  return node;
}

// --- The calling thread's own calls ---

STRUCT_JRST *AcquireCallJrst(ThreadSlot **out) {
  ThreadSlot *slot = OwnSlot();
  if (slot == nullptr) return nullptr;
  Enter(slot);
  STRUCT_TID2JRST *node = OwnNode(slot);
  if (node == nullptr) {
    Leave(slot);
    return nullptr;
  }
  StoreCounter(node, LoadCounter(node) + 1);
  *out = slot;
  return node->jrst;
}

// Defined with ReleaseOwnWithoutLock below.
static int ReleaseOwnInCall(ThreadSlot *slot);

// The thread is still inside the call that AcquireCallJrst began, so its
// node stays put and the common release needs neither another level nor
// another look-up of the slot, which the caller hands back; only a release
// that may detach or free takes the locked path.
void ReleaseCallJrst(ThreadSlot *slot) {
  if (!ReleaseOwnInCall(slot)) ReleaseAttachment();
  Leave(slot);
}

int EnterRegistryCall(void) {
  ThreadSlot *slot = OwnSlot();
  if (slot == nullptr) return 0;
  Enter(slot);
  return 1;
}

void LeaveRegistryCall(void) {
  ThreadSlot *slot = static_cast<ThreadSlot *>(GetThreadSlot());
  if (slot != nullptr) Leave(slot);
}

int AcquireOwnWithoutLock(STRUCT_JRST **out) {
  ThreadSlot *slot = static_cast<ThreadSlot *>(GetThreadSlot());
  if (slot == nullptr || !TryEnter(slot)) return 0;
  STRUCT_TID2JRST *node = slot->node.load(std::memory_order_acquire);
  if (node != nullptr) {
    StoreCounter(node, LoadCounter(node) + 1);
    *out = node->jrst;
  }
  Leave(slot);
  return node != nullptr;
}

// A release that neither detaches nor frees: the counter stays above zero,
// or the node is a root, which keeps its counter. The thread is inside a
// call (its slot's `busy` above zero). 0, having changed nothing, when the
// release needs the locked path.
static int ReleaseOwnInCall(ThreadSlot *slot) {
  STRUCT_TID2JRST *node = slot->node.load(std::memory_order_acquire);
  if (node == nullptr) return 0;
  int32_t counter = LoadCounter(node);
  if (counter > 1) {
    StoreCounter(node, counter - 1);
    return 1;
  }
  return node->jrst->dependent == nullptr;
}

int ReleaseOwnWithoutLock(void) {
  ThreadSlot *slot = static_cast<ThreadSlot *>(GetThreadSlot());
  if (slot == nullptr || !TryEnter(slot)) return 0;
  int done = ReleaseOwnInCall(slot);
  Leave(slot);
  return done;
}

// --- Retiring roots ---

static int CountDependents(const STRUCT_JRST *root) {
  int count = 0;
  for (const STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
       node = node->next)
    if (node->jrst->dependent == root) ++count;
  if (SavedDependentNodes() == 0) return count;
  for (const STRUCT_SAVE_NESTED_JRST *entry = pRoot_SAVE_NESTED_JRST;
       entry != nullptr; entry = entry->next)
    if (entry->savedNode->jrst->dependent == root) ++count;
  return count;
}

// Unlinks and frees the root's own node, keeping the context.
static void UnlinkRootNode(STRUCT_JRST *root) {
  STRUCT_TID2JRST *previous = nullptr;
  STRUCT_TID2JRST *node = pRoot_TID2JRST;
  while (node != nullptr && node->jrst != root) {
    previous = node;
    node = node->next;
  }
  if (node == nullptr) return;
  if (previous != nullptr)
    previous->next = node->next;
  else
    pRoot_TID2JRST = node->next;
  NoteNodeUnlinked(node);
  FreeResultMemory(node);
}

// Moves the root from the registry to the retired list. Returns 0, changing
// nothing, when memory runs out.
static int RetireKeepingContext(STRUCT_JRST *root) {
  RetiredRoot *entry =
      static_cast<RetiredRoot *>(AllocResultMemory(sizeof(RetiredRoot)));
  if (entry == nullptr) return 0;
  UnlinkRootNode(root);
  entry->root = root;
  entry->next = retiredRoots;
  retiredRoots = entry;
  registryEntries.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

int RetireJrst(STRUCT_JRST *root) {
  RequireRegistryLock("RetireJrst");
  if (root == nullptr) return 0;
  if (root->dependent != nullptr) return FreeDependentJrst(root);
  if (CountDependents(root) == 0) return FreeJrst(root, FREE_JRST_WHOLE);
  // Without memory for the retired entry the node still leaves the list,
  // as at thread exit: its dependents may be inside calls, so their context
  // is kept, and then never freed.
  if (!RetireKeepingContext(root)) UnlinkRootNode(root);
  return 1;
}

int FreeDependentJrst(STRUCT_JRST *dependent) {
  STRUCT_JRST *root = dependent->dependent;
  FreeJrst(dependent, FREE_JRST_ALONE);
  RetiredRoot *previous = nullptr;
  RetiredRoot *entry = retiredRoots;
  while (entry != nullptr && entry->root != root) {
    previous = entry;
    entry = entry->next;
  }
  if (entry == nullptr || CountDependents(root) != 0) return 1;
  if (previous != nullptr)
    previous->next = entry->next;
  else
    retiredRoots = entry->next;
  registryEntries.fetch_sub(1, std::memory_order_relaxed);
  FreeResultMemory(entry);
  DiscardUnlinkedJrst(root);
  return 1;
}

// --- Kept roots ---

static int IsAttachedTo(JavaVM *jvm) {
  JNIEnv *env = nullptr;
  return jvm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2) ==
         JNI_OK;
}

// Retired roots that no dependent shares any more are waiting only for a
// thread that can reach the VM to delete their references: a kept root
// whose thread ended outside the VM (rule 3a). The caller holds JRST_lock and
// is attached.
static void FreeUnsharedRetiredRoots(void) {
  RetiredRoot **link = &retiredRoots;
  while (*link != nullptr) {
    RetiredRoot *entry = *link;
    if (CountDependents(entry->root) != 0) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    registryEntries.fetch_sub(1, std::memory_order_relaxed);
    DiscardUnlinkedJrst(entry->root);
    FreeResultMemory(entry);
  }
}

STRUCT_JRST *TakeKeptRoot(JNIEnv *env, jobject peer) {
  if (retiredRoots != nullptr) FreeUnsharedRetiredRoots();
  ThreadSlot *slot = static_cast<ThreadSlot *>(GetThreadSlot());
  if (slot == nullptr || slot->keptRoot == nullptr) return nullptr;
  STRUCT_JRST *root = slot->keptRoot;
  slot->keptRoot = nullptr;
  registryEntries.fetch_sub(1, std::memory_order_relaxed);
  // A thread that left the VM and came back has another env.
  if (root->env == env && BindKeptRootToPeer(root, peer)) return root;
  DiscardUnlinkedJrst(root);
  return nullptr;
}

int EndRunRoot(STRUCT_JRST *root) {
  RequireRegistryLock("EndRunRoot");
  if (root == nullptr) return 0;
  ThreadSlot *slot = static_cast<ThreadSlot *>(GetThreadSlot());
  if (root->dependent != nullptr || slot == nullptr ||
      slot->keptRoot != nullptr || !RegistryAcceptsNodes() ||
      CountDependents(root) != 0)
    return RetireJrst(root);
  // The argument cache holds strings and classes of this run's peer.
  ReleaseArgumentCache(root);
  UnbindKeptRootFromPeer(root);
  UnlinkRootNode(root);
  slot->keptRoot = root;
  registryEntries.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

// The calling thread's kept root at its exit: freed when the thread can
// still delete its references, else retired for a later run or teardown.
static void DropKeptRootAtExit(ThreadSlot *slot) {
  STRUCT_JRST *root = slot->keptRoot;
  if (root == nullptr) return;
  slot->keptRoot = nullptr;
  registryEntries.fetch_sub(1, std::memory_order_relaxed);
  if (IsAttachedTo(root->jvm)) {
    DiscardUnlinkedJrst(root);
  } else if (!RetireKeepingContext(root)) {
    // Without memory for the entry its references are left to the VM.
    std::free(root->sourceMemo.bytes);
    std::free(root->nameMemo.bytes);
    FreeResultMemory(root);
  }
}

// --- Thread exit ---

// A root whose thread ends: freed when nothing shares it and its
// references can go through this thread's env, else retired (teardown
// frees a retired root that has no dependents left).
static void RetireAtExit(STRUCT_JRST *root) {
  if (CountDependents(root) == 0 && IsAttachedTo(root->jvm)) {
    FreeJrst(root, FREE_JRST_WHOLE);
  } else if (!RetireKeepingContext(root)) {
    // Without memory for the entry the node must still leave the list, or a
    // later thread with this id would find it; its dependents keep the
    // context, which is then never freed.
    UnlinkRootNode(root);
  }
}

void RegistryThreadExit(void *memory) {
  ThreadSlot *slot = static_cast<ThreadSlot *>(memory);
  LockRegistry();
  DropKeptRootAtExit(slot);
  STRUCT_TID2JRST *node = slot->node.load(std::memory_order_relaxed);
  if (node != nullptr) {
    STRUCT_JRST *jrst = node->jrst;
    JavaVM *jvm = jrst->jvm;
    if (jrst->dependent != nullptr)
      FreeDependentJrst(jrst);
    else
      RetireAtExit(jrst);
    if (IsAttachedTo(jvm)) jvm->DetachCurrentThread();
  }
  ThreadSlot **link = &threadSlots;
  while (*link != nullptr && *link != slot) link = &(*link)->next;
  if (*link != nullptr) *link = slot->next;
  UnlockRegistry();
  slot->~ThreadSlot();
  FreeResultMemory(slot);
}

// --- Drain ---

// Whether a thread other than the caller is inside a call.
static int OtherThreadInCall(const ThreadSlot *own) {
  for (const ThreadSlot *slot = threadSlots; slot != nullptr; slot = slot->next)
    if (slot != own && slot->busy.load(std::memory_order_seq_cst) > 0) return 1;
  return 0;
}

// Closes the gate and waits, with JRST_lock held on entry and on return,
// until no other thread is inside a call. Returns 0, with the gate open
// again, when some thread still is after DRAIN_WAIT_MS.
static int CloseGateAndDrain(const ThreadSlot *own) {
  gateClosed.store(1, std::memory_order_seq_cst);
  unsigned long long start = MonotonicMilliseconds();
  while (OtherThreadInCall(own)) {
    if (MonotonicMilliseconds() - start >= DRAIN_WAIT_MS) {
      gateClosed.store(0, std::memory_order_seq_cst);
      return 0;
    }
    UnlockRegistry();
    PauseBriefly();
    LockRegistry();
  }
  return 1;
}

// Frees every node (a dependent at the head goes alone, a root with its
// dependents), every kept root and every retired root. No thread is
// detached here.
static void PurgeRegistry(void) {
  while (pRoot_TID2JRST != nullptr)
    FreeJrst(pRoot_TID2JRST->jrst, FREE_JRST_WHOLE);
  for (ThreadSlot *slot = threadSlots; slot != nullptr; slot = slot->next) {
    if (slot->keptRoot == nullptr) continue;
    registryEntries.fetch_sub(1, std::memory_order_relaxed);
    DiscardUnlinkedJrst(slot->keptRoot);
    slot->keptRoot = nullptr;
  }
  while (retiredRoots != nullptr) {
    RetiredRoot *entry = retiredRoots;
    retiredRoots = entry->next;
    registryEntries.fetch_sub(1, std::memory_order_relaxed);
    DiscardUnlinkedJrst(entry->root);
    FreeResultMemory(entry);
  }
}

int DrainRegistry(void) {
  ThreadSlot *own = static_cast<ThreadSlot *>(GetThreadSlot());
  if (own != nullptr && own->busy.load(std::memory_order_relaxed) > 0)
    return DRAIN_CALLER_IN_CALL;
  // The unlocked look only skips JRST_lock when there is nothing to free, and
  // so no context that anybody could be using.
  if (registryEntries.load(std::memory_order_acquire) == 0) return DRAIN_DONE;
  LockRegistry();
  if (!CloseGateAndDrain(own)) {
    UnlockRegistry();
    return DRAIN_OTHERS_IN_CALL;
  }
  PurgeRegistry();
  ForgetRootLookups();
  if (currentJVM != nullptr) vmEnding.store(1, std::memory_order_relaxed);
  // Threads that waited at the gate now find no node. The gate opens
  // before the caller destroys the VM, which waits for the VM's non-daemon
  // threads: a Java thread held at the gate would make it wait for good.
  gateClosed.store(0, std::memory_order_seq_cst);
  UnlockRegistry();
  return DRAIN_DONE;
}
