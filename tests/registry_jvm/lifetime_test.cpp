// How long contexts live when threads end, runs end and Java is torn down
// while other threads are inside calls, with a real Java VM.
#include <pthread.h>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "jvm_fixture.h"
#include "task_thread.h"

namespace {

int NodeCount() {
  LockRegistry();
  int count = 0;
  for (const STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
       node = node->next)
    ++count;
  UnlockRegistry();
  return count;
}

// The counter of the node whose context is the main thread's root.
class JvmLifetimeTest : public RootedVmTest {
 protected:
  int RootCounter() {
    LockRegistry();
    int counter = -1;
    for (const STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
         node = node->next)
      if (node->jrst == root) counter = node->counter;
    UnlockRegistry();
    return counter;
  }
};

// Threads that keep calling meet the closed gate and find no context once
// Java is gone; a call that stays in Java makes teardown refuse, after its
// bound, and changes nothing; so does a teardown from inside a call.
TEST_F(JvmLifetimeTest, TeardownWaitsForCallsAndRefusesWhileOneStaysInJava) {
  jint destroyed = 0;
  ThreadSlot *slot = nullptr;
  ASSERT_EQ(AcquireCallJrst(&slot), root);
  EXPECT_EQ(TearDownJavaWhenIdle(&destroyed), TEARDOWN_CALLER_IN_CALL);
  ReleaseCallJrst(slot);

  std::thread longCall([&] {
    ASSERT_NE(ZepNewAttachToTID(mainTid), nullptr);
    ThreadSlot *slot = nullptr;
    STRUCT_JRST *mine = AcquireCallJrst(&slot);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(CallPeer(mine, "block"), "unblocked");
    ReleaseCallJrst(slot);
    EXPECT_EQ(ReleaseAttachment(), 1);
  });
  std::atomic<int> calls(0);
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&, i] {
      ASSERT_NE(ZepNewAttachToTID(mainTid), nullptr);
      std::string text = "caller " + std::to_string(i);
      // Ends when teardown has taken the context away.
      ThreadSlot *slot = nullptr;
      while (STRUCT_JRST *mine = AcquireCallJrst(&slot)) {
        EXPECT_EQ(CallPeer(mine, text), text);
        ReleaseCallJrst(slot);
        ++calls;
      }
    });
  EXPECT_EQ(CallPeer(root, "awaitBlocked"), "blocked");
  while (calls.load() < 100) std::this_thread::yield();

  EXPECT_EQ(TearDownJavaWhenIdle(&destroyed), TEARDOWN_OTHERS_IN_CALL);
  EXPECT_NE(currentJVM, nullptr);
  EXPECT_EQ(NodeCount(), 6);
  int before = calls.load();
  while (calls.load() < before + 100) std::this_thread::yield();

  EXPECT_EQ(CallPeer(root, "release"), "released");
  longCall.join();
  EXPECT_EQ(TearDownJavaWhenIdle(&destroyed), TEARDOWN_DONE);
  EXPECT_EQ(destroyed, JNI_OK);
  for (std::thread &caller : callers) caller.join();
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
  EXPECT_EQ(currentJVM, nullptr);
}

// Rexx threads that end attached, a third of them without ever detaching:
// each is detached at its end, so the VM's threads are what they were and
// asking it about all of them works.
TEST_F(JvmLifetimeTest, ChurnOfThreadsThatEndAttachedLeavesTheVmAsItWas) {
  enum { THREADS = 2000, AT_ONCE = 16 };
  int baseline = std::stoi(CallPeer(root, "threads"));
  for (int started = 0; started < THREADS; started += AT_ONCE) {
    std::vector<std::thread> batch;
    for (int i = started; i < started + AT_ONCE; ++i)
      batch.emplace_back([&, i] {
        STRUCT_JRST *mine = ZepNewAttachToTID(mainTid);
        ASSERT_NE(mine, nullptr);
        std::string text = "churn " + std::to_string(i);
        EXPECT_EQ(CallPeer(mine, text), text);
        if (i % 3 != 0) {
          EXPECT_EQ(ReleaseAttachment(), 1);
        }
      });
    for (std::thread &thread : batch) thread.join();
  }
  EXPECT_EQ(NodeCount(), 1);
  int after = std::stoi(CallPeer(root, "threads"));
  EXPECT_LE(after, baseline + 4);
  EXPECT_EQ(TearDownJava(), JNI_OK);
}

// The thread that made a root (as the thread that created the VM from Rexx
// does) ends while another thread is attached to it. The dependent keeps
// working; a newcomer under the ended thread's id is not attached; and the
// ended thread, detached at its end, does not hold DestroyJavaVM up.
TEST_F(JvmLifetimeTest, RootWhoseThreadEndsIsRetiredAndItsIdComesBackUnattached) {
  STRUCT_JRST *ended = nullptr;
  unsigned long endedTid = 0;
  std::promise<void> rootMade, mayEnd;
  std::thread owner([&] {
    JNIEnv *ownEnv = nullptr;
    ASSERT_EQ(currentJVM->AttachCurrentThread(
                  reinterpret_cast<void **>(&ownEnv), nullptr),
              JNI_OK);
    jobject peer = NewPeer(ownEnv);
    ended = GetOrCreateRootJrst(CurrentTid(), ownEnv, peer);
    ownEnv->DeleteLocalRef(peer);
    endedTid = CurrentTid();
    rootMade.set_value();
    mayEnd.get_future().wait();
  });
  rootMade.get_future().wait();
  ASSERT_NE(ended, nullptr);

  TaskThread dependent;
  STRUCT_JRST *shared = nullptr;
  dependent.Run([&] {
    shared = ZepNewAttachToTID(endedTid);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->dependent, ended);
  });
  mayEnd.set_value();
  owner.join();

  LockRegistry();
  EXPECT_EQ(LookupJrst(endedTid), nullptr);
  UnlockRegistry();
  dependent.Run([&] {
    ThreadSlot *slot = nullptr;
    ASSERT_EQ(AcquireCallJrst(&slot), shared);
    EXPECT_EQ(CallPeer(shared, "after its root's thread"),
              "after its root's thread");
    ReleaseCallJrst(slot);
  });

  unsigned long newcomerTid = 0;
  std::thread([&] {
    newcomerTid = static_cast<unsigned long>(pthread_self());
    ThreadSlot *slot = nullptr;
    EXPECT_EQ(AcquireCallJrst(&slot), nullptr);
    EXPECT_EQ(ZepNewAttachToTID(0), nullptr);
    EXPECT_FALSE(IsAttached());
  }).join();
  // The case only shows when the id came round again; the C library reuses
  // a joined thread's stack, and with it its id, for the next thread.
  EXPECT_EQ(newcomerTid, endedTid);

  dependent.Run([&] { EXPECT_EQ(ReleaseAttachment(), 1); });
  EXPECT_EQ(NodeCount(), 1);
  EXPECT_EQ(TearDownJava(), JNI_OK);
}

// A thread attaches to the main thread while that thread is inside a
// nested script run. The run's end does not take the attachment away: it
// keeps working until it is given back, and the main thread has its own
// context again.
TEST_F(JvmLifetimeTest, AttachmentMadeDuringANestedRunOutlivesTheRun) {
  jobject innerPeer = NewPeer(env);
  RunContext run;
  char refusal[DUMP_TID2JRST_BUFFER_SIZE];
  ASSERT_EQ(BeginRunContext(env, innerPeer, &run, refusal, sizeof refusal),
            RUN_CONTEXT_BEGUN);
  env->DeleteLocalRef(innerPeer);
  EXPECT_EQ(run.nested, 1);
  STRUCT_JRST *inner = run.jrst;
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(inner, root);

  TaskThread attached;
  STRUCT_JRST *mine = nullptr;
  attached.Run([&] {
    mine = ZepNewAttachToTID(mainTid);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->dependent, inner);
    EXPECT_EQ(CallPeer(mine, "during"), "during");
  });

  EndRunContext(&run);
  ThreadSlot *slot = nullptr;
  ASSERT_EQ(AcquireCallJrst(&slot), root);
  ReleaseCallJrst(slot);

  attached.Run([&] {
    EXPECT_EQ(ZepNewAttachToTID(0), mine);
    EXPECT_EQ(CallPeer(mine, "after"), "after");
    EXPECT_EQ(ReleaseAttachment(), 0);
    EXPECT_EQ(ReleaseAttachment(), 1);
    EXPECT_FALSE(IsAttached());
  });
  LockRegistry();
  EXPECT_EQ(CountNestedJrst(mainTid), 1);
  UnlockRegistry();
  EXPECT_EQ(NodeCount(), 1);
  EXPECT_EQ(TearDownJava(), JNI_OK);
}

// A run on a thread whose context another thread is attached through is
// refused: nothing is set aside, the refusal shows the registry, and the
// acquisition that the attempt made stays counted. Once the other thread
// has gone, a nested run begins and its end gives the thread its context
// back, first in the registry.
TEST_F(JvmLifetimeTest, NestedRunIsRefusedWhileAThreadIsAttachedThrough) {
  // A root gives back no acquisition below 1: from 1 a kept one shows.
  ASSERT_EQ(ZepNewAttachToTID(0), root);
  TaskThread attached;
  attached.Run([&] { ASSERT_NE(ZepNewAttachToTID(mainTid), nullptr); });
  jobject peer = NewPeer(env);
  RunContext run;
  char refusal[DUMP_TID2JRST_BUFFER_SIZE];
  ASSERT_EQ(BeginRunContext(env, peer, &run, refusal, sizeof refusal),
            RUN_CONTEXT_REFUSED);
  EXPECT_EQ(run.jrst, nullptr);
  EndRunContext(&run);
  EXPECT_EQ(RootCounter(), 2);
  std::string text = refusal;
  EXPECT_EQ(text.rfind("    [Kelvane: \n...jniRexxStart(): Illegal attempt to "
                       "nest Rexx script invocations via BSF (more than one "
                       "Rexx thread (2) active on nested invocation: -> "
                       "panic).]:\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("tid=[" + std::to_string(mainTid) + "], counter=[2]"),
            std::string::npos)
      << text;

  attached.Run([&] { EXPECT_EQ(ReleaseAttachment(), 1); });
  ASSERT_EQ(BeginRunContext(env, peer, &run, refusal, sizeof refusal),
            RUN_CONTEXT_BEGUN);
  env->DeleteLocalRef(peer);
  EXPECT_NE(run.jrst, root);
  EXPECT_EQ(NodeCount(), 1);
  EndRunContext(&run);
  LockRegistry();
  ASSERT_NE(pRoot_TID2JRST, nullptr);
  EXPECT_EQ(pRoot_TID2JRST->jrst, root);
  UnlockRegistry();
  EXPECT_EQ(RootCounter(), 2);
  EXPECT_EQ(NodeCount(), 1);
  EXPECT_EQ(TearDownJava(), JNI_OK);
}

}  // namespace
