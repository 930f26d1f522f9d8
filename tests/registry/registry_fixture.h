// A registry built from the recording JNI double, with helpers that build
// and read it under JRST_lock the way the library's callers would.
#ifndef KELVANE_TESTS_REGISTRY_FIXTURE_H
#define KELVANE_TESTS_REGISTRY_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "recording_jni.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "vm/teardown.h"

// Expects that the calling thread does not hold JRST_lock. Only debug builds
// track the holder, so the others check nothing here.
inline void ExpectLockNotHeldByCaller() {
#ifndef NDEBUG
  EXPECT_FALSE(RegistryLockHeldByCaller());
#endif
}

// Holds JRST_lock for one scope.
struct RegistryLock {
  RegistryLock() { LockRegistry(); }
  ~RegistryLock() { UnlockRegistry(); }
  RegistryLock(const RegistryLock &) = delete;
  RegistryLock &operator=(const RegistryLock &) = delete;
};

class RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Frees whatever a test left, so that leak checking sees a clean end.
    currentJVM = nullptr;
    TearDownJava();
    // The next test's double may have this one's address.
    RegistryLock hold;
    ForgetRootLookups();
  }

  // A root context for thread `tid`, built through this thread's own
  // environment of `vm` and linked with `counter`.
  STRUCT_JRST *AddRoot(unsigned long tid, int counter = 0,
                       RecordingJvm *vm = nullptr) {
    RecordingJvm &owner = vm != nullptr ? *vm : jvm;
    RegistryLock hold;
    STRUCT_JRST *jrst =
        CreateJrst(tid, owner.EnvOfThisThread(), owner.NewLocal(), nullptr);
    if (jrst != nullptr) LinkTid2Jrst(tid, jrst)->counter = counter;
    return jrst;
  }

  // A dependent context for thread `tid` that shares `source`'s root.
  STRUCT_JRST *AddDependent(unsigned long tid, STRUCT_JRST *source,
                            int counter = 1) {
    RegistryLock hold;
    STRUCT_JRST *jrst = CreateJrst(tid, OwnerOf(source->jvm)->EnvOfThisThread(),
                                   source->rexxAndJava, source);
    if (jrst != nullptr) LinkTid2Jrst(tid, jrst)->counter = counter;
    return jrst;
  }

  static STRUCT_JRST *LookupJrstLocked(unsigned long tid) {
    RegistryLock hold;
    return LookupJrst(tid);
  }

  static STRUCT_TID2JRST *NodeOf(unsigned long tid) {
    for (STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
         node = node->next)
      if (node->tid == tid) return node;
    return nullptr;
  }

  static std::vector<unsigned long> TidsInOrder() {
    std::vector<unsigned long> tids;
    for (STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
         node = node->next)
      tids.push_back(node->tid);
    return tids;
  }

  RecordingJvm jvm;
};

#endif
