// Many threads attach, acquire, call Java, release, move between two roots
// and detach, while another thread dumps the registry. Each worker keeps
// the state its own calls must have left; at the end the registry has to
// be exactly what the workers' counters say.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "jvm_fixture.h"

namespace {

enum { WORKERS = 8, STEPS = 1000 };

enum class Root { None, First, Second };

struct Expected {
  unsigned long tid = 0;
  Root root = Root::None;
  int counter = 0;
};

// Hands the workers' final states to the main thread, and the main
// thread's go-ahead back to the workers.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable changed;
  int reported = 0;
  bool verified = false;
};

// One worker's random walk. Every call's result is checked against the
// state this thread's own calls must have left, since no other thread
// touches its node.
void Walk(int index, unsigned long firstTid, STRUCT_JRST *first,
          unsigned long secondTid, STRUCT_JRST *second, Expected *state) {
  std::mt19937 random(static_cast<unsigned>(index) * 7919u + 1u);
  state->tid = CurrentTid();
  STRUCT_JRST *mine = nullptr;
  for (int step = 0; step < STEPS; ++step) {
    int op = static_cast<int>(random() % 6);
    if (op == 0 || op == 1) {
      Root target = op == 0 ? Root::First : Root::Second;
      STRUCT_JRST *got = ZepNewAttachToTID(op == 0 ? firstTid : secondTid);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->dependent, op == 0 ? first : second);
      if (state->root == target) {
        EXPECT_EQ(got, mine);
        ++state->counter;
      } else {
        state->root = target;
        state->counter = 1;
      }
      mine = got;
    } else if (op == 2) {
      STRUCT_JRST *got = ZepNewAttachToTID(0);
      EXPECT_EQ(got, mine);
      if (got != nullptr) ++state->counter;
    } else if (op == 3) {
      int detached = ReleaseAttachment();
      EXPECT_EQ(detached, state->root != Root::None && state->counter <= 1);
      if (detached) {
        state->root = Root::None;
        state->counter = 0;
        mine = nullptr;
      } else if (state->root != Root::None) {
        --state->counter;
      }
    } else if (op == 4 && mine != nullptr) {
      std::string text =
          "w" + std::to_string(index) + "\xE2\x82\xAC" + std::to_string(step);
      EXPECT_EQ(CallPeer(mine, text), text);
    } else if (op == 5) {
      LockRegistry();
      STRUCT_JRST *found = LookupJrst(0);
      UnlockRegistry();
      EXPECT_EQ(found, mine);
    }
  }
}

TEST(ConcurrencyTest, RegistryEndsExactlyAsTheCountersSay) {
  JNIEnv *env = StartJvm();
  ASSERT_NE(env, nullptr);
  unsigned long firstTid = CurrentTid();
  STRUCT_JRST *first = GetOrCreateRootJrst(firstTid, env, NewPeer(env));
  ASSERT_NE(first, nullptr);

  Rendezvous meet;
  // The second root lives on a Java thread of its own, as a script run's
  // root would, until the end of the test.
  RootThread secondRootThread;
  STRUCT_JRST *second = secondRootThread.root();
  unsigned long secondTid = secondRootThread.tid();

  std::atomic<bool> walking(true);
  std::atomic<int> dumps(0);
  std::thread dumper([&] {
    std::vector<char> out(DUMP_TID2JRST_BUFFER_SIZE);
    while (walking.load()) {
      LockRegistry();
      DumpTid2Jrst("concurrent", out.data(), out.size());
      int nested = CountNestedJrst(firstTid);
      UnlockRegistry();
      EXPECT_EQ(
          std::string(out.data()).rfind("    [concurrent]:\n        #  1: ", 0),
          0u);
      EXPECT_GE(nested, 1);
      ++dumps;
    }
  });

  Expected states[WORKERS];
  std::vector<std::thread> workers;
  for (int i = 0; i < WORKERS; ++i) {
    workers.emplace_back([&, i] {
      Walk(i, firstTid, first, secondTid, second, &states[i]);
      std::unique_lock<std::mutex> hold(meet.mutex);
      ++meet.reported;
      meet.changed.notify_all();
      meet.changed.wait(hold, [&] { return meet.verified; });
      hold.unlock();
      // Give back every acquisition; only the last one detaches.
      for (int left = states[i].counter; left > 0; --left)
        EXPECT_EQ(ReleaseAttachment(), left == 1);
      EXPECT_FALSE(IsAttached());
    });
  }
  {
    std::unique_lock<std::mutex> hold(meet.mutex);
    meet.changed.wait(hold, [&] { return meet.reported == WORKERS; });
  }
  walking = false;
  dumper.join();
  EXPECT_GT(dumps.load(), 0);

  {
    LockRegistry();
    int attached = 0, onFirst = 0, onSecond = 0;
    for (const Expected &state : states) {
      SCOPED_TRACE(state.tid);
      const STRUCT_TID2JRST *node = pRoot_TID2JRST;
      while (node != nullptr && node->tid != state.tid) node = node->next;
      if (state.root == Root::None) {
        EXPECT_EQ(node, nullptr);
        continue;
      }
      ++attached;
      (state.root == Root::First ? onFirst : onSecond)++;
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->counter, state.counter);
      EXPECT_EQ(node->jrst->dependent,
                state.root == Root::First ? first : second);
    }
    int nodes = 0;
    for (const STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
         node = node->next)
      ++nodes;
    EXPECT_EQ(nodes, 2 + attached);
    EXPECT_EQ(CountNestedJrst(firstTid), 1 + onFirst);
    EXPECT_EQ(CountNestedJrst(secondTid), 1 + onSecond);
    EXPECT_EQ(LookupJrst(firstTid), first);
    EXPECT_EQ(LookupJrst(secondTid), second);
    UnlockRegistry();
  }
  {
    std::lock_guard<std::mutex> hold(meet.mutex);
    meet.verified = true;
  }
  meet.changed.notify_all();
  for (std::thread &worker : workers) worker.join();

  LockRegistry();
  EXPECT_EQ(CountNestedJrst(firstTid), 1);
  EXPECT_EQ(CountNestedJrst(secondTid), 1);
  EXPECT_EQ(pRoot_TID2JRST->next->next, nullptr);
  UnlockRegistry();

  // The second root's thread leaves the VM and ends, as a Java thread that
  // registered a peer does: its root leaves the registry with it, and waits
  // for the teardown, which deletes its references through this thread's
  // env, since the ended thread could not.
  secondRootThread.Leave();
  LockRegistry();
  EXPECT_EQ(LookupJrst(secondTid), nullptr);
  EXPECT_EQ(LookupJrst(firstTid), first);
  UnlockRegistry();
  EXPECT_EQ(CallPeer(first, "done"), "done");
  EXPECT_EQ(TearDownJava(), JNI_OK);
  EXPECT_EQ(pRoot_TID2JRST, nullptr);
}

}  // namespace
