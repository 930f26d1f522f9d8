// Attaching and releasing real threads, and freeing roots from threads
// other than their own, with a real Java VM.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "jvm_fixture.h"

namespace {

using ThreadsTest = RootedVmTest;

TEST_F(ThreadsTest, AttachedThreadCallsJavaAsADaemonAndLeavesDetached) {
  std::thread worker([&] {
    EXPECT_FALSE(IsAttached());
    STRUCT_JRST *mine = ZepNewAttachToTID(mainTid);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->dependent, root);
    EXPECT_TRUE(IsAttached());
    EXPECT_TRUE(IsDaemonThread(mine));
    EXPECT_EQ(CallPeer(mine, "caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ZepNewAttachToTID(0), mine);
    EXPECT_EQ(CallPeer(mine, "again"), "again");
    EXPECT_EQ(ReleaseAttachment(), 0);
    EXPECT_EQ(ReleaseAttachment(), 1);
    EXPECT_FALSE(IsAttached());
    EXPECT_EQ(ZepNewAttachToTID(0), nullptr);
  });
  worker.join();
  LockRegistry();
  EXPECT_EQ(CountNestedJrst(mainTid), 1);
  UnlockRegistry();
}

// A Rexx program that never calls BsfDetach: its thread ends while
// attached. As a daemon it cannot hold DestroyJavaVM up. A hang here turns
// into a failure after a generous wait instead of a stuck test run.
// Roots of peers of two unrelated classes, one after another: each reaches
// the javaCallBSF of its own peer's class, whatever the root before it used.
TEST_F(ThreadsTest, EachRootCallsTheMethodOfItsOwnPeersClass) {
  const char *classes[] = {"OtherRegistryPeer", "RegistryPeer",
                           "RegistryPeer",      "OtherRegistryPeer",
                           "OtherRegistryPeer", "RegistryPeer"};
  unsigned long tid = 5000;
  for (const char *name : classes) {
    jclass peerClass = env->FindClass(name);
    ASSERT_NE(peerClass, nullptr) << name;
    jobject peer =
        env->NewObject(peerClass, env->GetMethodID(peerClass, "<init>", "()V"));
    LockRegistry();
    STRUCT_JRST *jrst = CreateJrst(++tid, env, peer, nullptr);
    if (jrst != nullptr) LinkTid2Jrst(tid, jrst);
    UnlockRegistry();
    ASSERT_NE(jrst, nullptr) << name;
    std::string expected =
        std::strcmp(name, "RegistryPeer") == 0 ? "x" : "other:x";
    EXPECT_EQ(CallPeer(jrst, "x"), expected) << name;
    env->DeleteLocalRef(peer);
    env->DeleteLocalRef(peerClass);
  }
}

TEST_F(ThreadsTest, TearDownReturnsAfterAThreadEndedWithoutReleasing) {
  std::thread forgetful([&] {
    STRUCT_JRST *mine = ZepNewAttachToTID(mainTid);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(CallPeer(mine, "bye"), "bye");
  });
  forgetful.join();

  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(mutex);
    if (!done.wait_for(hold, std::chrono::minutes(2),
                       [&] { return returned; })) {
      std::fprintf(stderr, "FAIL: TearDownJava did not return\n");
      std::_Exit(1);
    }
  });
  jint result = TearDownJava();
  {
    std::lock_guard<std::mutex> hold(mutex);
    returned = true;
  }
  done.notify_one();
  watchdog.join();
  EXPECT_EQ(result, JNI_OK);
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
  EXPECT_EQ(currentJVM, nullptr);
  EXPECT_EQ(bsfInvokedBy, 0);
}

// -Xcheck:jni stops the process when an environment is used on another
// thread than its own; these roots are freed away from their threads.
TEST_F(ThreadsTest, RootOfAnotherThreadIsFreedThroughThisThreadsEnv) {
  RootThread owner;
  LockRegistry();
  EXPECT_EQ(FreeJrst(owner.root(), FREE_JRST_WHOLE), 1);
  UnlockRegistry();
  owner.Leave();
  EXPECT_EQ(CallPeer(root, "still here"), "still here");
}

TEST_F(ThreadsTest, RootFreedOnAnUnattachedThreadLeavesItUnattached) {
  std::thread freer([&] {
    EXPECT_FALSE(IsAttached());
    LockRegistry();
    EXPECT_EQ(FreeJrst(root, FREE_JRST_WHOLE), 1);
    UnlockRegistry();
    EXPECT_FALSE(IsAttached());
  });
  freer.join();
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
}

}  // namespace
