// The context of a script run for Java: the self-locking pair that every
// run brackets itself with, and with it the rules of nesting. A run that
// Java starts on a thread that has a context already (Java, called from a
// script's BSF call, runs another script) sets that context aside for the
// length of the run, which gets a root of its own, and puts it back at its
// end. It is refused while other Rexx threads are attached through that
// context. lifetime.cpp has the rules of who frees what.
#include <cstdio>

#include "platform/platform.h"
#include "registry/registry_internal.h"

// The refusal's heading, with the number of nodes that hang on the thread's
// context.
#define NESTING_REFUSED_HEADING                                           \
  "Kelvane: \n...jniRexxStart(): Illegal attempt to nest Rexx script "    \
  "invocations via BSF (more than one Rexx thread (%d) active on nested " \
  "invocation: -> panic)."

// With JRST_lock held, for a thread whose node is `own`: acquires the
// node's context once, as ZepNewAttachToTID(own id) would, and sets the node
// aside. While more nodes than its own hang on the context it refuses,
// writing the refusal, and the acquisition stays. When there is no memory
// to set the node aside, the run cannot have a root of its own and would
// free the outer context at its end: it is refused too.
static int SetAsideLocked(STRUCT_TID2JRST *own, RunContext *context,
                          char *refusal, size_t refusalSize) {
  StoreCounter(own, LoadCounter(own) + 1);
  context->nested = 1;
  int count = CountNestedJrst(context->tid);
  if (count > 1) {
    char heading[DUMP_TID2JRST_TITLE_SIZE] = {0};
    std::snprintf(heading, sizeof heading, NESTING_REFUSED_HEADING, count);
    DumpTid2Jrst(heading, refusal, refusalSize);
    return RUN_CONTEXT_REFUSED;
  }
  context->acquired = 1;
  if (!SaveNestedJrst(context->tid)) return RUN_CONTEXT_NO_MEMORY;
  context->setAside = 1;
  return RUN_CONTEXT_BEGUN;
}

int BeginRunContext(JNIEnv *env, jobject peer, RunContext *context,
                    char *refusal, size_t refusalSize) {
  *context = RunContext{nullptr, 0, 0, 0, 0, CurrentTid()};
  // The whole run counts as a call: teardown on another thread waits for it.
  context->tracked = EnterRegistryCall();
  LockRegistry();
  int begun = RUN_CONTEXT_BEGUN;
  STRUCT_TID2JRST *own = FindTid2Jrst(context->tid, nullptr);
  if (own != nullptr)
    begun = SetAsideLocked(own, context, refusal, refusalSize);
  if (begun == RUN_CONTEXT_BEGUN) {
    // The thread has no node now, so this is a new root, or the kept one.
    context->jrst = GetOrCreateRootLocked(context->tid, env, peer, 1);
    if (context->jrst == nullptr) begun = RUN_CONTEXT_NO_ROOT;
  }
  UnlockRegistry();
  return begun;
}

void EndRunContext(RunContext *context) {
  if (context->jrst != nullptr || context->setAside) {
    LockRegistry();
    // Threads attached to the run's root meanwhile keep it until they go;
    // otherwise the thread keeps it for its next run.
    if (context->jrst != nullptr) EndRunRoot(context->jrst);
    if (context->setAside) RestoreNestedJrst(context->tid);
    UnlockRegistry();
  }
  // ReleaseAttachment takes JRST_lock itself.
  if (context->acquired) ReleaseAttachment();
  if (context->tracked) LeaveRegistryCall();
  *context = RunContext{nullptr, 0, 0, 0, 0, context->tid};
}
