// Who frees what when runs and threads end, and when teardown meets a
// thread inside a call, against the recording JNI double.
#include <future>
#include <thread>

#include "registry_fixture.h"

namespace {

using LifetimeTest = RegistryTest;

int DeletesBy(RecordingJvm &vm, unsigned long tid) {
  int count = 0;
  for (const RecordedCall &call : vm.CallsOf("DeleteGlobalRef"))
    if (call.tid == tid) ++count;
  return count;
}

TEST_F(LifetimeTest, RetiringARootWithoutDependentsFreesIt) {
  STRUCT_JRST *root = AddRoot(1001);
  AddRoot(1002);
  RegistryLock hold;
  EXPECT_EQ(RetireJrst(root), 1);
  EXPECT_EQ(TidsInOrder(), std::vector<unsigned long>{1002});
  EXPECT_EQ(jvm.CallsOf("DeleteGlobalRef").size(), 3u);
  EXPECT_EQ(jvm.LiveGlobals().size(), 3u);
}

// The run's root goes from the registry at once, but its references stay
// for the thread attached to it, whose last release deletes them before it
// leaves the VM.
TEST_F(LifetimeTest, RetiredRootLivesUntilItsLastDependentIsReleased) {
  STRUCT_JRST *root = AddRoot(1001);
  std::promise<void> attached, retired;
  std::thread dependent([&] {
    STRUCT_JRST *mine = ZepNewAttachToTID(1001);
    ASSERT_NE(mine, nullptr);
    attached.set_value();
    retired.get_future().wait();
    EXPECT_EQ(ZepNewAttachToTID(0), mine);
    EXPECT_EQ(mine->rexxAndJava, root->rexxAndJava);
    EXPECT_EQ(ReleaseAttachment(), 0);
    jvm.ClearCalls();
    EXPECT_EQ(ReleaseAttachment(), 1);
    EXPECT_EQ(DeletesBy(jvm, CurrentTid()), 3);
    EXPECT_EQ(jvm.Calls().back().function, "DetachCurrentThread");
    EXPECT_TRUE(jvm.LiveGlobals().empty());
  });
  attached.get_future().wait();
  {
    RegistryLock hold;
    EXPECT_EQ(RetireJrst(root), 1);
    EXPECT_EQ(LookupJrst(1001), nullptr);
    EXPECT_EQ(TidsInOrder().size(), 1u);
  }
  EXPECT_EQ(jvm.LiveGlobals().size(), 3u);
  retired.set_value();
  dependent.join();
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
}

TEST_F(LifetimeTest, ThreadThatEndsAttachedIsDetachedAndLeavesNoNode) {
  AddRoot(1001);
  unsigned long ended = 0;
  std::thread([&] {
    ended = CurrentTid();
    ASSERT_NE(ZepNewAttachToTID(1001), nullptr);
    ASSERT_NE(ZepNewAttachToTID(0), nullptr);
    jvm.ClearCalls();
  }).join();
  EXPECT_EQ(TidsInOrder(), std::vector<unsigned long>{1001});
  EXPECT_FALSE(jvm.IsAttached(ended));
  std::vector<RecordedCall> detaches = jvm.CallsOf("DetachCurrentThread");
  ASSERT_EQ(detaches.size(), 1u);
  EXPECT_EQ(detaches[0].tid, ended);
}

// A root's thread ends with a dependent still attached: the root leaves the
// registry, its references stay for the dependent, and the thread, which
// native code attached, is detached. Teardown frees what is left.
TEST_F(LifetimeTest, RootWhoseThreadEndsIsRetiredForItsDependents) {
  unsigned long ended = 0;
  std::thread([&] {
    ended = CurrentTid();
    STRUCT_JRST *root =
        GetOrCreateRootJrst(ended, jvm.EnvOfThisThread(), jvm.NewLocal());
    ASSERT_NE(root, nullptr);
    AddDependent(1002, root);
  }).join();
  EXPECT_EQ(TidsInOrder(), std::vector<unsigned long>{1002});
  EXPECT_EQ(jvm.LiveGlobals().size(), 3u);
  EXPECT_FALSE(jvm.IsAttached(ended));
  EXPECT_EQ(jvm.CallsOf("DetachCurrentThread").size(), 1u);
  currentJVM = nullptr;
  EXPECT_EQ(TearDownJava(), 0);
  EXPECT_TRUE(jvm.LiveGlobals().empty());
}

// Another thread inside a call holds teardown off for its bound; then it
// refuses and nothing has changed. Once the call has ended it goes ahead.
TEST_F(LifetimeTest, TeardownRefusesWhileAnotherThreadStaysInACall) {
  AddRoot(1001);
  currentJVM = jvm.vm();
  bsfInvokedBy = 2;
  std::promise<void> inside, mayLeave;
  std::thread caller([&] {
    ASSERT_EQ(EnterRegistryCall(), 1);
    inside.set_value();
    mayLeave.get_future().wait();
    LeaveRegistryCall();
  });
  inside.get_future().wait();
  jint destroyed = 0;
  EXPECT_EQ(TearDownJavaWhenIdle(&destroyed), TEARDOWN_OTHERS_IN_CALL);
  EXPECT_EQ(TidsInOrder(), std::vector<unsigned long>{1001});
  EXPECT_TRUE(jvm.CallsOf("DestroyJavaVM").empty());
  EXPECT_EQ(currentJVM, jvm.vm());
  EXPECT_EQ(bsfInvokedBy, 2);
  mayLeave.set_value();
  caller.join();
  EXPECT_EQ(TearDownJavaWhenIdle(&destroyed), TEARDOWN_DONE);
  EXPECT_EQ(jvm.CallsOf("DestroyJavaVM").size(), 1u);
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
}

}  // namespace
