// The thread registry: per-thread Java contexts, the list that maps thread
// ids to them, the saved-node list for nested script runs, and the
// operations on both.
//
// Primitives expect the caller to hold JRST_lock and never take it.
// Self-locking operations expect the caller not to hold it; each takes it
// at most once and releases it on every path. A thread that only counts on
// its own node needs no JRST_lock (see src/registry/lifetime.cpp, which also
// holds the rules of who frees what, and when).
#ifndef KELVANE_REGISTRY_H
#define KELVANE_REGISTRY_H

#include <jni.h>

#include <cstddef>
#include <cstdint>

struct ArgumentCache;

// A text of the last run on a kept root (see BeginRunContext): a weak
// reference to the Java string and its Rexx bytes, so that a run of the
// very same string needs no conversion. Java strings are immutable, so the
// same object always stands for the same bytes. Owned by the root and used
// only by its own thread during its runs; freed with the root.
struct RootTextMemo {
  jweak string;  // null: nothing remembered
  char *bytes;   // from malloc, NUL-terminated
  size_t length;
  int noClause;  // for the source: it holds no clause, as its run judged
};

// One Java context. A root context owns the global references rexxAndJava,
// clzString and emptyString; a dependent shares its root's references and
// owns none. Never changed after creation, but for `argumentCache`: every
// context owns its cache of argument strings, which its own thread makes
// and fills during BSF calls and the registry releases with the context
// (registry/argument_cache.h); and for a root that its thread keeps between
// runs (BeginRunContext), which gets its peer anew for each run and
// remembers the last one weakly in `lastPeer`, with the last source and
// program name.
struct STRUCT_JRST {
  STRUCT_JRST *dependent;  // null for a root; else always a root
  unsigned long ownerTid;
  JavaVM *jvm;
  JNIEnv *env;
  jobject rexxAndJava;
  jmethodID midJavaCallBSF;
  jclass clzString;
  jstring emptyString;
  jmethodID midStringInit;
  jmethodID midGetBytes;
  ArgumentCache *argumentCache;
  jweak lastPeer;           // a kept root's: its last run's peer; else null
  RootTextMemo sourceMemo;  // the last run's source and program name
  RootTextMemo nameMemo;
};

struct ThreadSlot;

// One registry node. The registry owns the node, and the node owns its
// context. `counter` is only changed by the node's own thread; other threads
// read it with an atomic load (the dump). `slot` is the owning thread's slot
// when the node was linked on that thread, else null (see lifetime.cpp).
struct STRUCT_TID2JRST {
  STRUCT_TID2JRST *next;
  int32_t counter;  // outstanding acquisitions of the context
  unsigned long tid;
  STRUCT_JRST *jrst;
  ThreadSlot *slot;
};

// One node set aside for the length of a nested script run. The entry owns
// the node while it is saved.
struct STRUCT_SAVE_NESTED_JRST {
  STRUCT_SAVE_NESTED_JRST *next;
  unsigned long savedTid;
  STRUCT_TID2JRST *savedNode;
};

extern const int size_STRUCT_JRST;
extern const int size_STRUCT_TID2JRST;
extern const int size_STRUCT_SAVE_NESTED_JRST;

// Heads of the two lists, both guarded by JRST_lock. New entries are pushed
// at the head.
extern STRUCT_TID2JRST *pRoot_TID2JRST;
extern STRUCT_SAVE_NESTED_JRST *pRoot_SAVE_NESTED_JRST;

// --- Primitives: the caller holds JRST_lock. ---

// The context of thread `tid` (0: the calling thread), or null.
STRUCT_JRST *LookupJrst(unsigned long tid);

// Builds a context and links nothing. With `source` null, a root for the
// native method environment `env` and the local reference `rexxAndJava`;
// otherwise a dependent sharing the Java part of `source`'s root. Returns
// null, having built nothing and kept no global reference, when memory or a
// JNI look-up fails; a failed look-up leaves its Java exception pending.
STRUCT_JRST *CreateJrst(unsigned long tid, JNIEnv *env, jobject rexxAndJava,
                        STRUCT_JRST *source);

// A VM's first root looks up String's members and later roots reuse them,
// as roots whose peer is of the same class reuse its `javaCallBSF` id.
// Drops them (JRST_lock held), so that the next root looks them up again;
// teardown of a registry with contexts calls it before the VM goes.
void ForgetRootLookups(void);

// Pushes a new node with counter 0 at the head; null when out of memory.
STRUCT_TID2JRST *LinkTid2Jrst(unsigned long tid, STRUCT_JRST *jrst);

// What UnlinkTid2Jrst removes.
enum UnlinkMode {
  // The first node whose context is `jrst`, with the context.
  UNLINK_JRST = 0,
  // Every node whose context depends on `jrst`, with its context.
  UNLINK_DEPENDENTS = 1
};

// Removes and frees the nodes that `mode` names, each with its context.
// Returns the number of nodes removed.
int UnlinkTid2Jrst(STRUCT_JRST *jrst, UnlinkMode mode);

// FreeJrst's `whole` flag: whether a root goes too.
enum FreeJrstWhole {
  FREE_JRST_ALONE = 0,  // a dependent goes; a root never goes alone
  FREE_JRST_WHOLE = 1   // a root goes with its dependents and references
};

// Frees a context with its node; a root only with FREE_JRST_WHOLE, and then
// with all its dependents and its three global references. The references
// are deleted through the calling thread's own environment, since a root may
// be freed on a thread other than its own. Returns the nodes removed.
int FreeJrst(STRUCT_JRST *jrst, FreeJrstWhole whole);

// Takes a root out of the registry at the end of its run or its thread.
// Without dependents (linked or set aside for a nested run) it is freed like
// FreeJrst(root, FREE_JRST_WHOLE); otherwise only its node goes, and the
// context with its references waits in the retired list until its last
// dependent has gone, so that the dependents keep working. Returns the nodes
// removed.
int RetireJrst(STRUCT_JRST *root);

// Nodes whose context is thread `tid`'s context or depends on it.
int CountNestedJrst(unsigned long tid);

// Moves thread `tid`'s node into the saved list: 1, or 0 without a node.
int SaveNestedJrst(unsigned long tid);

// Puts thread `tid`'s most recently saved node back at the head: 1, or 0.
int RestoreNestedJrst(unsigned long tid);

// Writes a picture of the registry, headed by `title`, into `out` (replacing
// its content): a header line, then one line per node for at most the first
// DUMP_TID2JRST_MAX_LINES nodes. Never writes more than `outSize` bytes,
// terminator included; text that does not fit is cut.
void DumpTid2Jrst(const char *title, char *out, size_t outSize);

// Sizes for the dump. A title of up to DUMP_TID2JRST_TITLE_SIZE - 1
// characters (the nesting refusal's message buffer) and all node lines fit
// in DUMP_TID2JRST_BUFFER_SIZE bytes with 64-bit pointers and thread ids;
// 4096 bytes would cut the last lines there.
enum {
  DUMP_TID2JRST_MAX_LINES = 19,
  DUMP_TID2JRST_LINE_SIZE = 256,
  DUMP_TID2JRST_TITLE_SIZE = 512,
  DUMP_TID2JRST_BUFFER_SIZE = DUMP_TID2JRST_TITLE_SIZE + 8 +
                              DUMP_TID2JRST_MAX_LINES * DUMP_TID2JRST_LINE_SIZE
};

// --- Self-locking operations: the caller does not hold JRST_lock. ---

// The context of thread `tid`; a new root (counter 0) when it has none.
// Null when a new root cannot be built.
STRUCT_JRST *GetOrCreateRootJrst(unsigned long tid, JNIEnv *env,
                                 jobject rexxAndJava);

// How long DrainRegistry waits for other threads to leave their calls into
// Java or their script runs before it refuses.
enum { DRAIN_WAIT_MS = 5000 };

// What DrainRegistry did.
enum {
  DRAIN_DONE = 1,
  DRAIN_OTHERS_IN_CALL = 0,  // refused after DRAIN_WAIT_MS
  DRAIN_CALLER_IN_CALL = -1  // refused at once
};

// Empties the registry for the VM's end, once no other thread is inside a
// call: closes the gate, so that new calls wait, waits for every other
// thread to leave its call, then frees every node, kept root and retired
// root, forgets the roots' look-ups and reopens the gate (the threads that
// waited then find no node, and no new node is linked for this VM). It
// refuses at once when the calling thread itself is inside a call, and
// after DRAIN_WAIT_MS while another thread still is; a refusal changes
// nothing. The caches of the layers above are theirs to forget.
int DrainRegistry(void);

// Gives the calling thread a context under the same root as thread `tid`'s
// (0: the calling thread), counting the acquisition. A thread that needs a
// new dependent is attached to the VM as a daemon, so that one which ends
// without releasing cannot hold up DestroyJavaVM; its exit detaches it.
// Null when no context can be given, and once teardown has begun.
STRUCT_JRST *ZepNewAttachToTID(unsigned long tid);

// Gives back one acquisition of the calling thread's context. 1 when this
// detached and freed a dependent context, else 0.
int ReleaseAttachment(void);

// 1 when no thread has a node in the registry.
int RegistryIsEmpty(void);

// The calling thread's context, or null; counts no acquisition.
STRUCT_JRST *LookupOwnJrst(void);

// --- A script run's context (run_context.cpp). ---

// What BeginRunContext found.
enum {
  RUN_CONTEXT_BEGUN = 1,
  // Nesting refused while other Rexx threads are attached through the
  // thread's context; the refusal text is written.
  RUN_CONTEXT_REFUSED = 0,
  // The thread's context could not be set aside (no memory).
  RUN_CONTEXT_NO_MEMORY = -1,
  // No root could be had; a failed JNI call left its Java exception pending.
  RUN_CONTEXT_NO_ROOT = -2
};

// One script run's hold on the registry, from BeginRunContext to
// EndRunContext. Filled by BeginRunContext and read by the run; the other
// fields tell EndRunContext what to undo.
struct RunContext {
  STRUCT_JRST *jrst;  // the run's root; null unless the run began
  int nested;         // the thread had a context when the run began
  int setAside;       // that context waits in the saved list
  int acquired;       // and holds an acquisition that the end gives back
  int tracked;        // the run counts as a call (EnterRegistryCall)
  unsigned long tid;  // the calling thread
};

// Begins a script run for Java on the calling thread: the run counts as a
// call, and the thread gets a root bound to `peer` (the native method's
// `this`), linked with counter 0. A thread keeps the root of its last run,
// out of the registry, and takes it again for its next run: with a global
// reference to the new peer made for the run and, for a peer of another
// class, that class's `javaCallBSF`. A thread that has a context already (a
// run that Java started from a BSF call of a script) is nested: its context
// is acquired once and set aside for the run. Such a run is refused while other
// Rexx threads are attached through that context: the refusal text, the nesting
// heading with a dump of the registry, goes to `refusal` (`refusalSize`
// bytes, DUMP_TID2JRST_BUFFER_SIZE holds all of it), and the acquisition
// stays. Takes JRST_lock once. Whatever it returns, EndRunContext ends it.
int BeginRunContext(JNIEnv *env, jobject peer, RunContext *context,
                    char *refusal, size_t refusalSize);

// Ends what BeginRunContext began, on the run's own thread: the run's root
// leaves the registry (kept for the thread's next run when nothing shares
// it, see lifetime.cpp), the context set aside comes back at the head of
// the registry, its acquisition is given back, and the run stops counting as
// a call. Only deletes Java references, which JNI allows while an exception
// is pending.
void EndRunContext(RunContext *context);

// --- The calling thread's own calls (lifetime.cpp). ---

// One call into Java on the calling thread's own context: counts an
// acquisition like ZepNewAttachToTID(0) and marks the thread as inside a
// call, so that no other thread frees the context meanwhile. Null, with
// nothing counted or marked, when the thread has no context. Finds the
// context without walking the registry and, on the way in and out, takes
// JRST_lock only when the context has to be found or freed. `*slot`
// receives the thread's slot (the registry's), for the matching
// ReleaseCallJrst.
STRUCT_JRST *AcquireCallJrst(ThreadSlot **slot);

// Ends the call of AcquireCallJrst, given the slot it handed out: gives the
// acquisition back like ReleaseAttachment and clears the mark.
void ReleaseCallJrst(ThreadSlot *slot);

// Marks the calling thread as inside a call (a script run for Java) for
// teardown on other threads to wait for, without touching any context.
// Returns 1, or 0 when the thread cannot be tracked (out of memory); only a
// 1 is matched by LeaveRegistryCall.
int EnterRegistryCall(void);
void LeaveRegistryCall(void);

#endif
