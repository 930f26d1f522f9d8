// The registry's records and its primitives: looking up, creating, linking,
// unlinking and freeing contexts. Every function here expects the caller to
// hold JRST_lock and never takes it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "registry/argument_cache.h"
#include "registry/registry_internal.h"
#include "text/contract.h"
#include "text/local_ref.h"
#include "text/owned_memory.h"

const int size_STRUCT_JRST = sizeof(STRUCT_JRST);
const int size_STRUCT_TID2JRST = sizeof(STRUCT_TID2JRST);
const int size_STRUCT_SAVE_NESTED_JRST = sizeof(STRUCT_SAVE_NESTED_JRST);

STRUCT_TID2JRST *pRoot_TID2JRST = nullptr;
STRUCT_SAVE_NESTED_JRST *pRoot_SAVE_NESTED_JRST = nullptr;

void RequireRegistryLock(const char *operation) {
  if (RegistryLockHeldByCaller()) return;
  std::fprintf(stderr,
               "Kelvane: %s() called by thread [%lu] without JRST_lock\n",
               operation, CurrentTid());
  std::abort();
}

STRUCT_TID2JRST *FindTid2Jrst(unsigned long tid, STRUCT_TID2JRST **previous) {
  STRUCT_TID2JRST *before = nullptr;
  STRUCT_TID2JRST *node = pRoot_TID2JRST;
  while (node != nullptr && node->tid != tid) {
    before = node;
    node = node->next;
  }
  if (previous != nullptr) *previous = before;
  return node;
}

STRUCT_JRST *LookupJrst(unsigned long tid) {
  RequireRegistryLock("LookupJrst");
  STRUCT_TID2JRST *node = FindTid2Jrst(tid == 0 ? CurrentTid() : tid, nullptr);
  return node != nullptr ? node->jrst : nullptr;
}

// A JNIEnv is only valid on its own thread, and a root may be freed by
// another thread (teardown, the last dependent of a retired root), so
// the references go through the calling thread's own environment; on the
// root's thread that is the root's `env`. A thread that is not attached is
// attached as a daemon just for this and detached again.
// A kept root between runs has no peer reference, only the weak ones of
// its last peer and texts.
static void DeleteRootReferences(STRUCT_JRST *root) {
  std::free(root->sourceMemo.bytes);
  std::free(root->nameMemo.bytes);
  root->sourceMemo.bytes = nullptr;
  root->nameMemo.bytes = nullptr;
  JavaVM *jvm = root->jvm;
  JNIEnv *env = nullptr;
  int attachedHere = 0;
  jint got = jvm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2);
  if (got == JNI_EDETACHED) {
    attachedHere = jvm->AttachCurrentThreadAsDaemon(
                       reinterpret_cast<void **>(&env), nullptr) == JNI_OK;
  }
  if ((got != JNI_OK && !attachedHere) || env == nullptr) return;
  env->DeleteGlobalRef(root->clzString);
  env->DeleteGlobalRef(root->emptyString);
  if (root->rexxAndJava != nullptr) env->DeleteGlobalRef(root->rexxAndJava);
  if (root->lastPeer != nullptr) env->DeleteWeakGlobalRef(root->lastPeer);
  if (root->sourceMemo.string != nullptr)
    env->DeleteWeakGlobalRef(root->sourceMemo.string);
  if (root->nameMemo.string != nullptr)
    env->DeleteWeakGlobalRef(root->nameMemo.string);
  if (attachedHere) jvm->DetachCurrentThread();
}

void DiscardUnlinkedJrst(STRUCT_JRST *jrst) {
  ReleaseArgumentCache(jrst);
  if (jrst->dependent == nullptr) DeleteRootReferences(jrst);
  FreeResultMemory(jrst);
}

// What every root looks up, kept from the VM's first root until teardown
// (ForgetRootLookups). String is a class of the boot loader, which never
// unloads, so its method ids stay valid for the VM's life without a
// reference to the class. The peer's `javaCallBSF` id is kept with a weak
// reference to the class it was looked up in: a root whose peer is of that
// very class reuses it, and since that root holds its peer, class and id
// stay alive for the comparison and the run. A peer of another class (or of
// a class of the same name from another class loader) looks its id up, and
// its class becomes the one kept. Guarded by JRST_lock.
struct RootLookups {
  JavaVM *jvm;  // null: nothing looked up yet
  jmethodID midStringInit;
  jmethodID midGetBytes;
  jclass peerClass;  // weak global reference; null: no peer's id kept
  jmethodID midJavaCallBSF;
};
static RootLookups rootLookups = {nullptr, nullptr, nullptr, nullptr, nullptr};

// The weak reference is not deleted: teardown destroys its VM next, and a
// weak reference keeps no class from unloading.
void ForgetRootLookups(void) {
  RequireRegistryLock("ForgetRootLookups");
  rootLookups = RootLookups{nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Fills the String members of `jrst` from the VM's look-ups, making them
// first when this VM has none yet. 0 with the failure's Java exception
// pending; the look-ups are then left unmade for the next root to try.
static int FillStringMembers(STRUCT_JRST *jrst, jclass clzString) {
  if (rootLookups.jvm != jrst->jvm) {
    JNIEnv *env = jrst->env;
    jmethodID init =
        env->GetMethodID(clzString, "<init>", KELVANE_SIG_STRING_INIT);
    if (init == nullptr) return 0;
    jmethodID getBytes = env->GetMethodID(clzString, KELVANE_METHOD_GET_BYTES,
                                          KELVANE_SIG_GET_BYTES);
    if (getBytes == nullptr) return 0;
    // A weak reference kept for an earlier VM went with that VM.
    rootLookups = RootLookups{jrst->jvm, init, getBytes, nullptr, nullptr};
  }
  jrst->midStringInit = rootLookups.midStringInit;
  jrst->midGetBytes = rootLookups.midGetBytes;
  return 1;
}

// Fills the peer's `javaCallBSF` id of `jrst`: the kept one when the peer
// is of the kept class, else looked up and kept. Called after
// FillStringMembers, so the look-ups are this VM's. 0 with the failure's
// Java exception pending.
static int FillPeerMethod(STRUCT_JRST *jrst, jclass peerClass) {
  JNIEnv *env = jrst->env;
  if (rootLookups.peerClass != nullptr &&
      env->IsSameObject(peerClass, rootLookups.peerClass)) {
    jrst->midJavaCallBSF = rootLookups.midJavaCallBSF;
    return 1;
  }
  jrst->midJavaCallBSF = env->GetMethodID(
      peerClass, KELVANE_METHOD_JAVA_CALL_BSF, KELVANE_SIG_JAVA_CALL_BSF);
  if (jrst->midJavaCallBSF == nullptr) return 0;
  if (rootLookups.peerClass != nullptr)
    env->DeleteWeakGlobalRef(rootLookups.peerClass);
  // A weak reference that cannot be made keeps nothing.
  rootLookups.peerClass = static_cast<jclass>(env->NewWeakGlobalRef(peerClass));
  rootLookups.midJavaCallBSF = jrst->midJavaCallBSF;
  return 1;
}

// Fills the Java part of a new root through its own `env`. Stops at the
// first look-up that fails and leaves that failure's Java exception pending,
// so that no further JNI call runs with it. The global references are made
// last, so a failure before them leaves none behind; a failure among them
// deletes the ones already made.
static int FillRootReferences(STRUCT_JRST *jrst, jobject rexxAndJava) {
  JNIEnv *env = jrst->env;
  if (rexxAndJava == nullptr) return 0;
  LocalRef<jclass> peerClass(env, env->GetObjectClass(rexxAndJava));
  if (!peerClass) return 0;
  LocalRef<jstring> emptyString(env, env->NewStringUTF(""));
  if (!emptyString) return 0;
  // The class of a string is String, without a search by name.
  LocalRef<jclass> clzString(env, env->GetObjectClass(emptyString.get()));
  if (!clzString) return 0;
  if (!FillStringMembers(jrst, clzString.get())) return 0;
  if (!FillPeerMethod(jrst, peerClass.get())) return 0;

  jrst->clzString = static_cast<jclass>(env->NewGlobalRef(clzString.get()));
  if (jrst->clzString == nullptr) return 0;
  jrst->emptyString =
      static_cast<jstring>(env->NewGlobalRef(emptyString.get()));
  if (jrst->emptyString == nullptr) {
    env->DeleteGlobalRef(jrst->clzString);
    return 0;
  }
  jrst->rexxAndJava = env->NewGlobalRef(rexxAndJava);
  if (jrst->rexxAndJava == nullptr) {
    env->DeleteGlobalRef(jrst->clzString);
    env->DeleteGlobalRef(jrst->emptyString);
    return 0;
  }
  return 1;
}

int BindKeptRootToPeer(STRUCT_JRST *root, jobject peer) {
  JNIEnv *env = root->env;
  if (peer == nullptr) return 0;
  if (root->lastPeer == nullptr || !env->IsSameObject(root->lastPeer, peer)) {
    // Another peer may be of another class, with a `javaCallBSF` of its own.
    LocalRef<jclass> peerClass(env, env->GetObjectClass(peer));
    if (!peerClass || !FillPeerMethod(root, peerClass.get())) return 0;
    if (root->lastPeer != nullptr) env->DeleteWeakGlobalRef(root->lastPeer);
    root->lastPeer = env->NewWeakGlobalRef(peer);
    if (root->lastPeer == nullptr) return 0;
  }
  root->rexxAndJava = env->NewGlobalRef(peer);
  return root->rexxAndJava != nullptr;
}

int RememberRunPeer(STRUCT_JRST *root) {
  root->lastPeer = root->env->NewWeakGlobalRef(root->rexxAndJava);
  return root->lastPeer != nullptr;
}

// The weak reference keeps no peer, and so none of its beans, alive for
// the thread's next run; a run of the same peer finds it again by it. Only
// deletes, which JNI allows while an exception is pending, as it may be at
// the end of a run.
void UnbindKeptRootFromPeer(STRUCT_JRST *root) {
  root->env->DeleteGlobalRef(root->rexxAndJava);
  root->rexxAndJava = nullptr;
}

// A dependent names its source's root and borrows the root's references
// as they are; it owns none of them.
static void CopyFromSource(STRUCT_JRST *jrst, const STRUCT_JRST *source) {
  jrst->dependent = source->dependent != nullptr
                        ? source->dependent
                        : const_cast<STRUCT_JRST *>(source);
  jrst->rexxAndJava = source->rexxAndJava;
  jrst->midJavaCallBSF = source->midJavaCallBSF;
  jrst->clzString = source->clzString;
  jrst->emptyString = source->emptyString;
  jrst->midStringInit = source->midStringInit;
  jrst->midGetBytes = source->midGetBytes;
}

STRUCT_JRST *CreateJrst(unsigned long tid, JNIEnv *env, jobject rexxAndJava,
                        STRUCT_JRST *source) {
  RequireRegistryLock("CreateJrst");
  if (env == nullptr) return nullptr;
  ResultMemory<STRUCT_JRST> jrst(
      static_cast<STRUCT_JRST *>(AllocResultMemory(size_STRUCT_JRST)));
  if (jrst == nullptr) return nullptr;
  std::memset(jrst.get(), 0, size_STRUCT_JRST);
  jrst->ownerTid = tid;
  jrst->env = env;
  int built = env->GetJavaVM(&jrst->jvm) == JNI_OK && jrst->jvm != nullptr;
  if (built) {
    if (source != nullptr)
      CopyFromSource(jrst.get(), source);
    else
      built = FillRootReferences(jrst.get(), rexxAndJava);
  }
  // A context that was built is the caller's; FreeJrst frees it.
  return built ? jrst.release() : nullptr;
}

STRUCT_TID2JRST *LinkTid2Jrst(unsigned long tid, STRUCT_JRST *jrst) {
  RequireRegistryLock("LinkTid2Jrst");
  STRUCT_TID2JRST *node =
      static_cast<STRUCT_TID2JRST *>(AllocResultMemory(size_STRUCT_TID2JRST));
  if (node == nullptr) return nullptr;
  std::memset(node, 0, size_STRUCT_TID2JRST);
  node->tid = tid;
  node->jrst = jrst;
  node->next = pRoot_TID2JRST;
  pRoot_TID2JRST = node;
  NoteNodeLinked(node);
  return node;
}

int UnlinkTid2Jrst(STRUCT_JRST *jrst, UnlinkMode mode) {
  RequireRegistryLock("UnlinkTid2Jrst");
  // Every root has a null `dependent`: a null key for UNLINK_DEPENDENTS
  // would unlink all roots without their references.
  if (jrst == nullptr) return 0;
  int removed = 0;
  STRUCT_TID2JRST *previous = nullptr;
  STRUCT_TID2JRST *node = pRoot_TID2JRST;
  while (node != nullptr) {
    STRUCT_TID2JRST *following = node->next;
    const STRUCT_JRST *key =
        mode == UNLINK_JRST ? node->jrst : node->jrst->dependent;
    if (key != jrst) {
      previous = node;
    } else {
      if (previous != nullptr)
        previous->next = following;
      else
        pRoot_TID2JRST = following;
      NoteNodeUnlinked(node);
      ReleaseArgumentCache(node->jrst);
      FreeResultMemory(node->jrst);
      FreeResultMemory(node);
      ++removed;
      if (mode == UNLINK_JRST) break;
    }
    node = following;
  }
  return removed;
}

int FreeJrst(STRUCT_JRST *jrst, FreeJrstWhole whole) {
  RequireRegistryLock("FreeJrst");
  if (jrst == nullptr) return 0;
  if (jrst->dependent != nullptr) return UnlinkTid2Jrst(jrst, UNLINK_JRST);
  if (whole != FREE_JRST_WHOLE) return 0;
  int removed = UnlinkTid2Jrst(jrst, UNLINK_DEPENDENTS);
  DeleteRootReferences(jrst);
  return removed + UnlinkTid2Jrst(jrst, UNLINK_JRST);
}
