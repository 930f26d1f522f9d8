// Contexts and the registry's primitives, and the two self-locking
// operations on roots, against the recording JNI double.
#include <future>
#include <thread>

#include "registry_fixture.h"

namespace {

using RecordsTest = RegistryTest;

// The second root's id 1001 stands for a thread that does not exist: lookups compare ids only, so
// one thread can build contexts for several.
TEST_F(RecordsTest, LookupFindsTheCallersContextByZeroAndOthersById) {
  unsigned long self = CurrentTid();
  STRUCT_JRST *mine = AddRoot(self);
  STRUCT_JRST *other = AddRoot(1001);
  // Taken only after both AddRoot calls, because AddRoot locks for itself and a second
  // LockRegistry by the holder stops a debug build.
  RegistryLock hold;
  EXPECT_EQ(LookupJrst(0), mine);
  EXPECT_EQ(LookupJrst(self), mine);
  EXPECT_EQ(LookupJrst(1001), other);
  EXPECT_EQ(LookupJrst(1002), nullptr);
}

// Calls CreateJrst directly instead of AddRoot, so that the context can be inspected between being
// built and being linked.
TEST_F(RecordsTest, RootOwnsThreeNewGlobalReferencesMadeThroughItsEnv) {
  JNIEnv *env = jvm.EnvOfThisThread();
  jobject peer = jvm.NewLocal();
  STRUCT_JRST *root = nullptr;
  {
    RegistryLock hold;
    root = CreateJrst(1001, env, peer, nullptr);
  }
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->dependent, nullptr);
  EXPECT_EQ(root->ownerTid, 1001u);
  EXPECT_EQ(root->env, env);
  EXPECT_EQ(root->jvm, jvm.vm());
  EXPECT_NE(root->midJavaCallBSF, nullptr);
  EXPECT_NE(root->midStringInit, nullptr);
  EXPECT_NE(root->midGetBytes, nullptr);
  // A set drops duplicates, so a size of 3 shows that the references are distinct, and equality
  // with LiveGlobals shows that no fourth one was left over.
  std::set<const void *> globals = {root->rexxAndJava, root->clzString,
                                    root->emptyString};
  EXPECT_EQ(globals.size(), 3u);
  EXPECT_EQ(jvm.LiveGlobals(), globals);
  // The peer is a local reference, which ends with its native call, so the context has to keep a
  // global reference made from it.
  EXPECT_NE(root->rexxAndJava, peer);
  for (const RecordedCall &call : jvm.Calls()) {
    EXPECT_EQ(call.through, env) << call.function;
    EXPECT_TRUE(call.lockHeld) << call.function;
  }
  EXPECT_EQ(jvm.WrongThreadUses(), 0);
  // Built but not linked: the registry does not know it yet.
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
  RegistryLock hold;
  // Linking hands the root to the list, where the fixture's TearDown finds and frees it.
  LinkTid2Jrst(1001, root);
}

// String's members are looked up by the VM's first root only; a root that
// failed to look them up leaves them for the next root to try.
TEST_F(RecordsTest, LaterRootsReuseTheStringLookUpsOfTheFirst) {
  // The failure hits the very first root, so a partly finished look-up must not be kept for the
  // roots that follow.
  jvm.failMethod = "getBytes";
  EXPECT_EQ(AddRoot(1001), nullptr);
  jvm.failMethod.clear();
  STRUCT_JRST *first = AddRoot(1002);
  // From here on only the second root's calls are recorded, which is what the counts below rely
  // on.
  jvm.ClearCalls();
  STRUCT_JRST *second = AddRoot(1003);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->midStringInit, first->midStringInit);
  EXPECT_EQ(second->midGetBytes, first->midGetBytes);
  EXPECT_NE(second->midGetBytes, nullptr);
  // Only the peer's method is looked up, and String is not searched by name.
  EXPECT_EQ(jvm.CallsOf("GetMethodID").size(), 1u);
  EXPECT_TRUE(jvm.CallsOf("FindClass").empty());
  // Roots 1002 and 1003 own three references each; the failed root 1001 has left none.
  EXPECT_EQ(jvm.LiveGlobals().size(), 6u);
}

TEST_F(RecordsTest, DependentOfDependentNamesTheRootAndSharesItsReferences) {
  STRUCT_JRST *root = AddRoot(1001);
  STRUCT_JRST *first = AddDependent(1002, root);
  // Counted after the first dependent and before the second, so the comparison below covers the
  // second alone; the total of 3 live references covers both.
  int made = jvm.GlobalsMade();
  // The source is itself a dependent, yet the new context must point at the root, not at `first`.
  // The relation thus stays one level deep.
  STRUCT_JRST *second = AddDependent(1003, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->dependent, root);
  EXPECT_EQ(second->dependent, root);
  for (STRUCT_JRST *dependent : {first, second}) {
    EXPECT_EQ(dependent->rexxAndJava, root->rexxAndJava);
    EXPECT_EQ(dependent->clzString, root->clzString);
    EXPECT_EQ(dependent->emptyString, root->emptyString);
    EXPECT_EQ(dependent->midJavaCallBSF, root->midJavaCallBSF);
    EXPECT_EQ(dependent->midStringInit, root->midStringInit);
    EXPECT_EQ(dependent->midGetBytes, root->midGetBytes);
  }
  EXPECT_EQ(jvm.GlobalsMade(), made);
  EXPECT_EQ(jvm.LiveGlobals().size(), 3u);
}

TEST_F(RecordsTest, LinkPushesAtTheHeadWithCounterZero) {
  STRUCT_JRST *root = AddRoot(1001, 5);
  RegistryLock hold;
  // Built by hand because AddDependent would take the held lock again and would overwrite the
  // counter that is under test. The root's counter of 5 ensures that a 0 here is not simply its
  // neighbour's value.
  STRUCT_JRST *dependent =
      CreateJrst(1002, jvm.EnvOfThisThread(), root->rexxAndJava, root);
  STRUCT_TID2JRST *node = LinkTid2Jrst(1002, dependent);
  EXPECT_EQ(pRoot_TID2JRST, node);
  EXPECT_EQ(node->counter, 0);
  EXPECT_EQ(node->tid, 1002u);
  EXPECT_EQ(node->jrst, dependent);
  // The former head becomes the second node.
  EXPECT_EQ(node->next, NodeOf(1001));
}

// A root R with two dependents spread among unrelated nodes; the list runs
// from the last added to the first.
class MixedListTest : public RegistryTest {
 protected:
  // Each link goes to the head, so the list ends up as 2003, 1003, 2002, 1002, 2001, 1001. The
  // expected orders in the tests below are this list with nodes taken out.
  void SetUp() override {
    root = AddRoot(1001);
    other = AddRoot(2001);
    firstDependent = AddDependent(1002, root);
    AddDependent(2002, other);
    // Made from the first dependent but belonging to `root`, so that unlinking the root's
    // dependents has to find this one too.
    secondDependent = AddDependent(1003, firstDependent);
    AddDependent(2003, other);
  }
  STRUCT_JRST *root = nullptr;
  STRUCT_JRST *other = nullptr;
  STRUCT_JRST *firstDependent = nullptr;
  STRUCT_JRST *secondDependent = nullptr;
};

TEST_F(MixedListTest, UnlinkDependentsRemovesThemWhereverTheyStand) {
  RegistryLock hold;
  // The 2 counts nodes 1003 and 1002. The root's own node 1001 stays, and a repeated call finds
  // nothing more.
  EXPECT_EQ(UnlinkTid2Jrst(root, UNLINK_DEPENDENTS), 2);
  EXPECT_EQ(TidsInOrder(),
            (std::vector<unsigned long>{2003, 2002, 2001, 1001}));
  EXPECT_EQ(UnlinkTid2Jrst(root, UNLINK_DEPENDENTS), 0);
  // Dependents only share their root's references, so removing them must delete none.
  EXPECT_EQ(jvm.CallsOf("DeleteGlobalRef").size(), 0u);
}

TEST_F(MixedListTest, UnlinkOneRemovesOnlyThatContextsNode) {
  RegistryLock hold;
  EXPECT_EQ(UnlinkTid2Jrst(firstDependent, UNLINK_JRST), 1);
  EXPECT_EQ(TidsInOrder(),
            (std::vector<unsigned long>{2003, 1003, 2002, 2001, 1001}));
  // A context that was never linked matches no node, so the call must report 0 and leave the list
  // alone.
  STRUCT_JRST stranger = {};
  EXPECT_EQ(UnlinkTid2Jrst(&stranger, UNLINK_JRST), 0);
  EXPECT_EQ(UnlinkTid2Jrst(nullptr, UNLINK_JRST), 0);
  // A root's `dependent` is null, so a plain comparison with a null argument would match the nodes
  // of 2001 and 1001. The null call has to remove nothing instead.
  EXPECT_EQ(UnlinkTid2Jrst(nullptr, UNLINK_DEPENDENTS), 0);
  EXPECT_EQ(TidsInOrder().size(), 5u);
}

TEST_F(MixedListTest, FreeingTheRootWholeDeletesExactlyItsThreeReferences) {
  // The references and the env are copied out first, because the root must not be read once
  // FreeJrst has released it.
  std::set<const void *> owned = {root->rexxAndJava, root->clzString,
                                  root->emptyString};
  JNIEnv *env = root->env;
  jvm.ClearCalls();
  RegistryLock hold;
  // The result counts contexts, not references: 1001 and its dependents 1002 and 1003. That the
  // root also owns three references is a coincidence; a root without dependents gives 1.
  EXPECT_EQ(FreeJrst(root, FREE_JRST_WHOLE), 3);
  EXPECT_EQ(TidsInOrder(), (std::vector<unsigned long>{2003, 2002, 2001}));
  std::vector<RecordedCall> deletes = jvm.CallsOf("DeleteGlobalRef");
  ASSERT_EQ(deletes.size(), 3u);
  std::set<const void *> deleted;
  for (const RecordedCall &call : deletes) {
    deleted.insert(call.argument);
    EXPECT_EQ(call.through, env);
  }
  EXPECT_EQ(deleted, owned);
  EXPECT_EQ(jvm.LiveGlobals().size(), 3u);  // the other root's
  // This thread was attached before the free, so the deletion must use that attachment and leave
  // it in place.
  EXPECT_EQ(jvm.CallsOf("DetachCurrentThread").size(), 0u);
}

TEST_F(MixedListTest, FreeingDecidesByKindAndFlag) {
  RegistryLock hold;
  EXPECT_EQ(FreeJrst(nullptr, FREE_JRST_WHOLE), 0);
  EXPECT_EQ(FreeJrst(nullptr, FREE_JRST_ALONE), 0);
  // With FREE_JRST_ALONE this root is refused, as two dependents still use its references; the
  // result is 0 and all six nodes stay.
  EXPECT_EQ(FreeJrst(root, FREE_JRST_ALONE), 0);
  EXPECT_EQ(TidsInOrder().size(), 6u);
  EXPECT_EQ(FreeJrst(secondDependent, FREE_JRST_ALONE), 1);
  // For a dependent, FREE_JRST_WHOLE reaches no further than the context itself: its root and the
  // root's references remain.
  EXPECT_EQ(FreeJrst(firstDependent, FREE_JRST_WHOLE), 1);
  EXPECT_EQ(TidsInOrder(),
            (std::vector<unsigned long>{2003, 2002, 2001, 1001}));
  EXPECT_EQ(jvm.CallsOf("DeleteGlobalRef").size(), 0u);
  EXPECT_EQ(jvm.LiveGlobals().size(), 6u);
}

TEST_F(MixedListTest, TearDownEmptiesTheListAndDestroysTheVmAfterUnlocking) {
  currentJVM = jvm.vm();
  // Nonzero values make the reset visible, and the unusual result of -3 shows that TearDownJava
  // passes on what DestroyJavaVM returned.
  bsfInvokedBy = 2;
  jvm.destroyResult = -3;
  jvm.ClearCalls();
  EXPECT_EQ(TearDownJava(), -3);
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
  EXPECT_EQ(currentJVM, nullptr);
  EXPECT_EQ(bsfInvokedBy, 0);
  // Two roots with three references each; the four dependents add none.
  EXPECT_EQ(jvm.CallsOf("DeleteGlobalRef").size(), 6u);
  EXPECT_TRUE(jvm.LiveGlobals().empty());
  EXPECT_EQ(jvm.CallsOf("DetachCurrentThread").size(), 0u);
  std::vector<RecordedCall> destroys = jvm.CallsOf("DestroyJavaVM");
  ASSERT_EQ(destroys.size(), 1u);
  EXPECT_EQ(destroys[0].through, jvm.vm());
#ifndef NDEBUG
  // Checked in debug builds only, since the others do not track who holds the lock.
  EXPECT_FALSE(destroys[0].lockHeld);
#endif
  // Nothing may reach the VM after its destruction, so the deletions have to come before it.
  EXPECT_EQ(jvm.Calls().back().function, "DestroyJavaVM");
}

TEST_F(RecordsTest, TearDownWithoutVmPurgesResetsAndReturnsZero) {
  AddRoot(1001);
  bsfInvokedBy = 1;
  // The root carries its own env and VM pointer, so its references can be deleted even though
  // there is no current VM to destroy.
  currentJVM = nullptr;
  EXPECT_EQ(TearDownJava(), 0);
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
  EXPECT_EQ(bsfInvokedBy, 0);
  EXPECT_TRUE(jvm.CallsOf("DestroyJavaVM").empty());
  EXPECT_TRUE(jvm.LiveGlobals().empty());
}

#ifndef NDEBUG
// Holding the lock makes any LockRegistry stop a debug build, so returning
// here proves that an empty registry is torn down without the lock.
TEST_F(RecordsTest, TearDownOfAnEmptyRegistryTakesNoLock) {
  currentJVM = jvm.vm();
  bsfInvokedBy = 2;
  LockRegistry();
  jint result = TearDownJava();
  UnlockRegistry();
  EXPECT_EQ(result, JNI_OK);
  // An empty list skips the lock but not the rest: the VM is still destroyed and both globals are
  // reset.
  EXPECT_EQ(jvm.CallsOf("DestroyJavaVM").size(), 1u);
  EXPECT_EQ(currentJVM, nullptr);
  EXPECT_EQ(bsfInvokedBy, 0);
}
#endif

TEST_F(RecordsTest, GetOrCreateRootLinksANewRootAtTheHeadWithCounterZero) {
  // An older node has to exist for the head position to mean anything. Its counter of 2 also
  // differs from the 0 expected of the new node.
  AddRoot(1001, 2);
  JNIEnv *env = jvm.EnvOfThisThread();
  unsigned long self = CurrentTid();
  STRUCT_JRST *root = GetOrCreateRootJrst(self, env, jvm.NewLocal());
  ASSERT_NE(root, nullptr);
  ExpectLockNotHeldByCaller();
  EXPECT_EQ(pRoot_TID2JRST->tid, self);
  EXPECT_EQ(pRoot_TID2JRST->jrst, root);
  EXPECT_EQ(pRoot_TID2JRST->counter, 0);
  EXPECT_EQ(root->dependent, nullptr);
  EXPECT_EQ(root->env, env);
  EXPECT_EQ(jvm.LiveGlobals().size(), 6u);
  // A second call finds it and builds nothing.
  int made = jvm.GlobalsMade();
  // The second call offers a different peer object, which is ignored: the existing root keeps the
  // reference it was built with.
  EXPECT_EQ(GetOrCreateRootJrst(self, env, jvm.NewLocal()), root);
  EXPECT_EQ(jvm.GlobalsMade(), made);
  EXPECT_EQ(TidsInOrder().size(), 2u);
}

// Despite its name the function may return a dependent, so a caller cannot rely on the result's
// `dependent` being null. The counter stays at 4 because this is a look-up, not an acquisition.
TEST_F(RecordsTest, GetOrCreateRootGivesAnExistingDependentBackUnchanged) {
  STRUCT_JRST *root = AddRoot(1001);
  unsigned long self = CurrentTid();
  STRUCT_JRST *dependent = AddDependent(self, root, 4);
  int made = jvm.GlobalsMade();
  EXPECT_EQ(GetOrCreateRootJrst(self, jvm.EnvOfThisThread(), jvm.NewLocal()),
            dependent);
  EXPECT_EQ(NodeOf(self)->counter, 4);
  EXPECT_EQ(TidsInOrder().size(), 2u);
  EXPECT_EQ(jvm.GlobalsMade(), made);
}

// Each way that building a root can fail: nothing is linked, the lock is
// free again, no global reference survives, and no JNI call follows the
// failed one except the deletion of references already made.
struct RootFailure {
  // Becomes part of the test's name, so it must be unique and made of characters that googletest
  // accepts there.
  const char *name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*arrange)(RecordingJvm &);
  // The JNI function that gives the failure, as the double records it.
  const char *failingCall;
};

// Each parameter gets a new fixture and thus a new double, so the call numbers in the table always
// count from the same start.
class RootFailureTest : public RegistryTest,
                        public ::testing::WithParamInterface<RootFailure> {};

TEST_P(RootFailureTest, LeavesNothingBehind) {
  AddRoot(1001, 1);
  // The String members are looked up again, as by the VM's first root.
  {
    RegistryLock hold;
    // Without this the new root would reuse the String look-ups of root 1001, and a case such as
    // getBytes would have no call left to fail.
    ForgetRootLookups();
  }
  GetParam().arrange(jvm);
  jvm.ClearCalls();
  unsigned long self = CurrentTid();
  EXPECT_EQ(GetOrCreateRootJrst(self, jvm.EnvOfThisThread(), jvm.NewLocal()),
            nullptr);
  ExpectLockNotHeldByCaller();
  EXPECT_EQ(TidsInOrder(), (std::vector<unsigned long>{1001}));
  // These belong to root 1001; whatever the failed root had made is gone again.
  EXPECT_EQ(jvm.LiveGlobals().size(), 3u);
  std::vector<RecordedCall> calls = jvm.Calls();
  // The failed call is the last one of its kind.
  size_t failed = calls.size();
  // GetMethodID is called for several methods, so the first match may be a call that succeeded.
  // Overwriting the index up to the end leaves the last match.
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].function == GetParam().failingCall) failed = i;
  // An index still equal to the size means that the intended call never happened, and the case
  // would otherwise pass without testing anything.
  ASSERT_LT(failed, calls.size());
  // A failed JNI call can leave an exception pending, and with one pending JNI permits only a few
  // functions, among them the two deletions allowed here.
  for (size_t i = failed + 1; i < calls.size(); ++i)
    EXPECT_TRUE(calls[i].function == "DeleteGlobalRef" ||
                calls[i].function == "DeleteLocalRef")
        << calls[i].function << " after the failed " << GetParam().failingCall;
}

// The numbered failures continue the count of the fixture's root. With failGlobalRefNumber at 6,
// for example, references 4 and 5 are made before the third fails, and both must be deleted to
// bring the live count back to 3.
INSTANTIATE_TEST_SUITE_P(
    EveryLookUp, RootFailureTest,
    ::testing::Values(
        RootFailure{"GetJavaVM",
                    [](RecordingJvm &vm) { vm.failGetJavaVM = true; },
                    "GetJavaVM"},
        RootFailure{"javaCallBSF",
                    [](RecordingJvm &vm) { vm.failMethod = "javaCallBSF"; },
                    "GetMethodID"},
        // The fixture's root made GetObjectClass calls 1 and 2.
        RootFailure{"PeerClass",
                    [](RecordingJvm &vm) { vm.failObjectClassNumber = 3; },
                    "GetObjectClass"},
        RootFailure{"StringClass",
                    [](RecordingJvm &vm) { vm.failObjectClassNumber = 4; },
                    "GetObjectClass"},
        RootFailure{"NewStringUTF",
                    [](RecordingJvm &vm) { vm.failNewStringUTF = true; },
                    "NewStringUTF"},
        RootFailure{"StringInit",
                    [](RecordingJvm &vm) { vm.failMethod = "<init>"; },
                    "GetMethodID"},
        RootFailure{"getBytes",
                    [](RecordingJvm &vm) { vm.failMethod = "getBytes"; },
                    "GetMethodID"},
        // The fixture's root made references 1 to 3.
        RootFailure{"FirstGlobal",
                    [](RecordingJvm &vm) { vm.failGlobalRefNumber = 4; },
                    "NewGlobalRef"},
        RootFailure{"SecondGlobal",
                    [](RecordingJvm &vm) { vm.failGlobalRefNumber = 5; },
                    "NewGlobalRef"},
        RootFailure{"ThirdGlobal",
                    [](RecordingJvm &vm) { vm.failGlobalRefNumber = 6; },
                    "NewGlobalRef"}),
    [](const ::testing::TestParamInfo<RootFailure> &info) {
      // Yields names such as EveryLookUp/RootFailureTest.LeavesNothingBehind/GetJavaVM.
      return std::string(info.param.name);
    });

TEST_F(RecordsTest, RootWithoutPeerObjectIsRefusedWithoutJniCalls) {
  jvm.ClearCalls();
  EXPECT_EQ(GetOrCreateRootJrst(CurrentTid(), jvm.EnvOfThisThread(), nullptr),
            nullptr);
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
  // Asking for the VM is tolerated before the null peer is noticed, but no other call is.
  for (const RecordedCall &call : jvm.Calls())
    EXPECT_EQ(call.function, "GetJavaVM");
}

// A JNIEnv is only valid on its own thread. A root made on another thread
// and freed here has its references deleted through this thread's env. The
// owner stays alive meanwhile: a thread that ends takes its root along.
TEST_F(RecordsTest, RootFreedOnAnotherThreadDeletesThroughTheCallersEnv) {
  STRUCT_JRST *root = nullptr;
  // `made` publishes `root` to this thread, and `freed` keeps the owner from ending before the
  // free has been checked.
  std::promise<void> made, freed;
  std::thread owner([&] {
    root = GetOrCreateRootJrst(CurrentTid(), jvm.EnvOfThisThread(),
                               jvm.NewLocal());
    made.set_value();
    freed.get_future().wait();
  });
  made.get_future().wait();
  ASSERT_NE(root, nullptr);
  JNIEnv *mine = jvm.EnvOfThisThread();
  // If both threads had the same env, the check of the deletions below would prove nothing.
  ASSERT_NE(root->env, mine);
  jvm.ClearCalls();
  {
    RegistryLock hold;
    EXPECT_EQ(FreeJrst(root, FREE_JRST_WHOLE), 1);
  }
  std::vector<RecordedCall> deletes = jvm.CallsOf("DeleteGlobalRef");
  ASSERT_EQ(deletes.size(), 3u);
  for (const RecordedCall &call : deletes) EXPECT_EQ(call.through, mine);
  EXPECT_TRUE(jvm.LiveGlobals().empty());
  EXPECT_EQ(jvm.WrongThreadUses(), 0);
  // The owner waits for this, so joining before it would never return.
  freed.set_value();
  owner.join();
}

// A thread that is not attached at all attaches as a daemon for the
// deletion and leaves detached again.
TEST_F(RecordsTest, RootFreedOnAnUnattachedThreadAttachesJustForTheDeletion) {
  STRUCT_JRST *root = AddRoot(1001);
  jvm.ClearCalls();
  unsigned long freerTid = 0;
  // This thread never asks the double for an env, so it starts out unattached.
  std::thread freer([&] {
    freerTid = CurrentTid();
    RegistryLock hold;
    EXPECT_EQ(FreeJrst(root, FREE_JRST_WHOLE), 1);
  });
  freer.join();
  std::vector<std::string> functions;
  for (const RecordedCall &call : jvm.Calls())
    functions.push_back(call.function);
  // GetEnv finds no environment, one daemon attachment then serves all three deletions, and a
  // single detach ends it.
  EXPECT_EQ(functions,
            (std::vector<std::string>{
                "GetEnv", "AttachCurrentThreadAsDaemon", "DeleteGlobalRef",
                "DeleteGlobalRef", "DeleteGlobalRef", "DetachCurrentThread"}));
  EXPECT_FALSE(jvm.IsAttached(freerTid));
  EXPECT_TRUE(jvm.LiveGlobals().empty());
  EXPECT_EQ(jvm.WrongThreadUses(), 0);
}

}  // namespace
