// Attaching and releasing: every row of the compatibility table and the
// counter's state machine, against the recording JNI double. Each case runs
// its calls on a fresh thread, so that attaching it (as a daemon) is seen.
#include <functional>
#include <thread>

#include "registry_fixture.h"

namespace {

// Two roots under two recording VMs, so that each call shows which VM it
// went through, each with one dependent:
//   R  (1001, VM a) with its dependent 1002;
//   R2 (2001, VM b) with its dependent 2002.
class AttachmentTest : public RegistryTest {
 protected:
  // Nodes are linked in this order and the registry lists the newest first, so a walk from the
  // head meets 2002, 2001, 1002, 1001. The expected lists in the tests below rely on that order.
  void SetUp() override {
    r = AddRoot(1001, 0, &jvm);
    AddDependent(1002, r);
    r2 = AddRoot(2001, 0, &jvm2);
    AddDependent(2002, r2);
  }

  // Runs `body` on a thread of its own and waits for it.
  static void OnNewThread(const std::function<void()> &body) {
    // The join comes before the return, so a body may capture the test's locals by reference. A
    // fatal ASSERT inside a body returns from that lambda alone, and the test function then
    // carries on after this call.
    std::thread(body).join();
  }

  void ClearAllCalls() {
    jvm.ClearCalls();
    jvm2.ClearCalls();
  }

  // Calls are grouped by VM, all of VM a's before those of VM b, so the result doesn't show the
  // order in time between the two. The tests use it just to show that no JNI call was made at all.
  std::vector<std::string> AllFunctionsCalled() {
    std::vector<std::string> functions;
    for (RecordingJvm *vm : {&jvm, &jvm2})
      for (const RecordedCall &call : vm->Calls())
        functions.push_back(call.function);
    return functions;
  }

  // Copies thread id and counter of each node from the head on, so that comparing two snapshots
  // checks order, membership and counters at once. It takes the registry lock itself, so a caller
  // must not hold it: the lock can't be taken twice on one thread.
  static std::vector<std::pair<unsigned long, int>> Snapshot() {
    RegistryLock hold;
    std::vector<std::pair<unsigned long, int>> nodes;
    for (STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
         node = node->next)
      nodes.emplace_back(node->tid, node->counter);
    return nodes;
  }

  // Two checks: the calling thread must not hold the lock, and another thread must be able to take
  // it. If a call under test returned with the lock held, the second check would hang rather than
  // fail. For the same reason this must not be called while a RegistryLock is in scope.
  static void ExpectLockFree() {
    ExpectLockNotHeldByCaller();
    OnNewThread([] {
      LockRegistry();
      UnlockRegistry();
    });
  }

  RecordingJvm jvm2;
  STRUCT_JRST *r = nullptr;
  STRUCT_JRST *r2 = nullptr;
};

// What the calling thread has in the registry before the call: a root node of its own, a node
// depending on R, or no node.
enum class Caller { Root, DependentOfR, None };
// Whom the call names. TargetTid turns each value into a thread id.
enum class Target {
  Zero,
  OwnId,
  OwnDependent,
  R,
  RDependent,
  R2,
  R2Dependent,
  Unknown
};
// Kept returns the caller's own context and adds one to its counter. Refused returns null and
// changes nothing. The other three return a context that depends on the named root, in a new node
// with counter 1.
enum class Outcome { Kept, Refused, MovedToR2, AttachedToR, AttachedToR2 };

struct Row {
  const char *name;
  Caller caller;
  Target target;
  Outcome outcome;
};

class CompatibilityTest : public AttachmentTest,
                          public ::testing::WithParamInterface<Row> {
 protected:
  // The caller's id is passed in because it is known only once the fresh thread runs. 3002 is
  // linked just for a root caller, and 9999 is never linked, so it stands for an id the registry
  // lacks.
  unsigned long TargetTid(unsigned long self) const {
    switch (GetParam().target) {
      case Target::Zero:
        return 0;
      case Target::OwnId:
        return self;
      case Target::OwnDependent:
        return 3002;
      case Target::R:
        return 1001;
      case Target::RDependent:
        return 1002;
      case Target::R2:
        return 2001;
      case Target::R2Dependent:
        return 2002;
      case Target::Unknown:
        return 9999;
    }
    return 0;
  }
};

TEST_P(CompatibilityTest, GivesTheContextTheTableSays) {
  const Row &row = GetParam();
  // Everything that depends on the caller's id, from setting up its node to the checks, has to run
  // on this one thread, since the registry and the VM doubles are asked about that id.
  OnNewThread([&] {
    unsigned long self = CurrentTid();
    STRUCT_JRST *own = nullptr;
    if (row.caller == Caller::Root) {
      // Starting at 3 tells the outcomes apart: a kept context must show 4, a refusal leaves 3,
      // and a move starts again at 1.
      own = AddRoot(self, 3);
      AddDependent(3002, own);
    } else if (row.caller == Caller::DependentOfR) {
      own = AddDependent(self, r, 3);
    }
    // The baseline is taken after the caller's own nodes are added and before the call, and the
    // recorded calls are cleared, so that what differs later comes from ZepNewAttachToTID alone.
    std::vector<std::pair<unsigned long, int>> before = Snapshot();
    int madeA = jvm.GlobalsMade(), madeB = jvm2.GlobalsMade();
    ClearAllCalls();

    STRUCT_JRST *got = ZepNewAttachToTID(TargetTid(self));

    ExpectLockFree();
    // No outcome may create global references. A new context shares those of its root, which is
    // why the cases below compare rexxAndJava and the string references with the root's.
    EXPECT_EQ(jvm.GlobalsMade(), madeA);
    EXPECT_EQ(jvm2.GlobalsMade(), madeB);
    std::vector<std::pair<unsigned long, int>> after = Snapshot();
    switch (row.outcome) {
      case Outcome::Kept: {
        EXPECT_EQ(got, own);
        EXPECT_TRUE(AllFunctionsCalled().empty());
        // Turns the old snapshot into the expected one by raising the caller's counter, for
        // example from 3 to 4. The comparison then also proves that no node moved or changed
        // besides this one.
        for (auto &node : before)
          if (node.first == self) ++node.second;
        EXPECT_EQ(after, before);
        break;
      }
      case Outcome::Refused:
        EXPECT_EQ(got, nullptr);
        EXPECT_TRUE(AllFunctionsCalled().empty());
        EXPECT_EQ(after, before);
        break;
      case Outcome::MovedToR2: {
        ASSERT_NE(got, nullptr);
        // The new context hangs directly on the root even when the call named the dependent 2002,
        // so dependents never form chains.
        EXPECT_EQ(got->dependent, r2);
        EXPECT_EQ(got->rexxAndJava, r2->rexxAndJava);
        EXPECT_EQ(got->clzString, r2->clzString);
        EXPECT_EQ(got->emptyString, r2->emptyString);
        // Detached from the old root's VM first, then attached as a daemon
        // to the new one, whose environment the new context carries.
        std::vector<RecordedCall> a = jvm.Calls(), b = jvm2.Calls();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].function, "DetachCurrentThread");
        EXPECT_EQ(a[0].through, jvm.vm());
        // At least one call, not exactly one: building the context may make further calls through
        // the new VM, but the attach has to be the first.
        ASSERT_GE(b.size(), 1u);
        EXPECT_EQ(b[0].function, "AttachCurrentThreadAsDaemon");
        EXPECT_EQ(b[0].through, jvm2.vm());
        EXPECT_FALSE(jvm.IsAttached(self));
        EXPECT_TRUE(jvm2.IsDaemon(self));
        EXPECT_EQ(got->env, &jvm2.EnvFor(self, 0, 0)->env);
        EXPECT_EQ(got->jvm, jvm2.vm());
        // The old node is gone and the new one leads with counter 1.
        std::vector<std::pair<unsigned long, int>> expected = {{self, 1}};
        // The caller's old entry is left out and the new one stands at the head, so a node that
        // was reused in place or left behind would fail the comparison.
        for (auto &node : before)
          if (node.first != self) expected.push_back(node);
        EXPECT_EQ(after, expected);
        break;
      }
      case Outcome::AttachedToR:
      case Outcome::AttachedToR2: {
        // Naming 1002 or 2002 must lead to the same root and VM as naming 1001 or 2001, so the
        // expectation is chosen by outcome and not by target.
        STRUCT_JRST *root = row.outcome == Outcome::AttachedToR ? r : r2;
        RecordingJvm &vm = row.outcome == Outcome::AttachedToR ? jvm : jvm2;
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->dependent, root);
        EXPECT_EQ(got->rexxAndJava, root->rexxAndJava);
        EXPECT_EQ(got->ownerTid, self);
        std::vector<RecordedCall> calls = vm.Calls();
        ASSERT_GE(calls.size(), 1u);
        EXPECT_EQ(calls[0].function, "AttachCurrentThreadAsDaemon");
        // The attach happens under the registry lock, so the named root can't be unlinked by
        // another thread between the lookup and the linking of the new node.
        EXPECT_TRUE(calls[0].lockHeld);
        EXPECT_TRUE(vm.IsDaemon(self));
        EXPECT_EQ(got->env, &vm.EnvFor(self, 0, 0)->env);
        std::vector<std::pair<unsigned long, int>> expected = {{self, 1}};
        expected.insert(expected.end(), before.begin(), before.end());
        EXPECT_EQ(after, expected);
        // An environment belongs to one thread, so none of the calls may have used the environment
        // of another.
        EXPECT_EQ(jvm.WrongThreadUses() + jvm2.WrongThreadUses(), 0);
        break;
      }
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    EveryRow, CompatibilityTest,
    ::testing::Values(
        Row{"RootNamesItselfByZero", Caller::Root, Target::Zero, Outcome::Kept},
        Row{"RootNamesItselfById", Caller::Root, Target::OwnId, Outcome::Kept},
        Row{"RootNamesItsDependent", Caller::Root, Target::OwnDependent,
            Outcome::Kept},
        Row{"RootNamesAnotherRoot", Caller::Root, Target::R, Outcome::Kept},
        Row{"RootNamesARootOfAnotherVm", Caller::Root, Target::R2,
            Outcome::Kept},
        Row{"RootNamesAnotherRootsDependent", Caller::Root, Target::RDependent,
            Outcome::Refused},
        Row{"RootNamesUnknownId", Caller::Root, Target::Unknown,
            Outcome::Refused},
        Row{"DependentNamesItselfByZero", Caller::DependentOfR, Target::Zero,
            Outcome::Kept},
        Row{"DependentNamesItselfById", Caller::DependentOfR, Target::OwnId,
            Outcome::Kept},
        Row{"DependentNamesItsRoot", Caller::DependentOfR, Target::R,
            Outcome::Kept},
        Row{"DependentNamesASibling", Caller::DependentOfR, Target::RDependent,
            Outcome::Kept},
        Row{"DependentNamesAnotherRoot", Caller::DependentOfR, Target::R2,
            Outcome::MovedToR2},
        Row{"DependentNamesAnotherRootsDependent", Caller::DependentOfR,
            Target::R2Dependent, Outcome::MovedToR2},
        Row{"DependentNamesUnknownId", Caller::DependentOfR, Target::Unknown,
            Outcome::Refused},
        Row{"NoneNamesARoot", Caller::None, Target::R, Outcome::AttachedToR},
        Row{"NoneNamesADependent", Caller::None, Target::RDependent,
            Outcome::AttachedToR},
        Row{"NoneNamesADependentOfAnotherVm", Caller::None, Target::R2Dependent,
            Outcome::AttachedToR2},
        Row{"NoneNamesItself", Caller::None, Target::Zero, Outcome::Refused},
        Row{"NoneNamesUnknownId", Caller::None, Target::Unknown,
            Outcome::Refused}),
    [](const ::testing::TestParamInfo<Row> &info) {
      // The row's name becomes part of the test's name, so it must be unique within the suite and
      // hold only letters and digits.
      return std::string(info.param.name);
    });

// The counter's state machine for one thread, step by step: each step is an
// operation with its expected result and the thread's node afterwards.
enum class Op { Attach, AttachToR2, Acquire, Release };
// The state of the thread's node after a step, and also the state a walk starts from.
enum class Kind { NoNode, Root, DependentOfR, DependentOfR2 };

struct Step {
  Op op;
  int result;  // ReleaseAttachment's result, or 1 for a context, 0 for null
  Kind kind;
  // Not compared when the step leaves no node; the walks write 0 there.
  int counter;
};

// A start of NoNode links nothing, and startCounter is then ignored.
struct Walk {
  const char *name;
  Kind start;
  int startCounter;
  std::vector<Step> steps;
};

class CounterTest : public AttachmentTest,
                    public ::testing::WithParamInterface<Walk> {};

TEST_P(CounterTest, FollowsTheStateMachine) {
  OnNewThread([&] {
    unsigned long self = CurrentTid();
    if (GetParam().start == Kind::Root) AddRoot(self, GetParam().startCounter);
    if (GetParam().start == Kind::DependentOfR)
      AddDependent(self, r, GetParam().startCounter);
    int step = 0;
    // Holds the kind expected after the step before, since an attach counts as a move only in
    // relation to the root the thread depended on until then.
    Kind previous = GetParam().start;
    for (const Step &s : GetParam().steps) {
      SCOPED_TRACE("step " + std::to_string(++step));
      // Calls add up over the whole walk, so the detaches of one step are the difference between
      // the totals before and after it, over both VMs.
      size_t detachesBefore = jvm.CallsOf("DetachCurrentThread").size() +
                              jvm2.CallsOf("DetachCurrentThread").size();
      int result = 0;
      switch (s.op) {
        case Op::Attach:
          result = ZepNewAttachToTID(1001) != nullptr;
          break;
        case Op::AttachToR2:
          result = ZepNewAttachToTID(2001) != nullptr;
          break;
        case Op::Acquire:
          // Id 0 names the calling thread itself, so this succeeds only if the thread already has
          // a context.
          result = ZepNewAttachToTID(0) != nullptr;
          break;
        case Op::Release:
          result = ReleaseAttachment();
          break;
      }
      EXPECT_EQ(result, s.result);
      ExpectLockNotHeldByCaller();
      size_t detaches = jvm.CallsOf("DetachCurrentThread").size() +
                        jvm2.CallsOf("DetachCurrentThread").size() -
                        detachesBefore;
      // Taken after the operation, which locks for itself, and given up at the end of each pass,
      // so that the next step finds the lock free.
      RegistryLock hold;
      STRUCT_TID2JRST *node = NodeOf(self);
      switch (s.kind) {
        case Kind::NoNode:
          EXPECT_EQ(node, nullptr);
          EXPECT_EQ(LookupJrst(0), nullptr);
          break;
        case Kind::Root:
          // Fatal, because the next line goes through the pointer. A failure here ends the whole
          // walk.
          ASSERT_NE(node, nullptr);
          EXPECT_EQ(node->jrst->dependent, nullptr);
          break;
        case Kind::DependentOfR:
        case Kind::DependentOfR2:
          ASSERT_NE(node, nullptr);
          EXPECT_EQ(node->jrst->dependent,
                    s.kind == Kind::DependentOfR ? r : r2);
          break;
      }
      if (node != nullptr) {
        EXPECT_EQ(node->counter, s.counter);
      }
      // Only a last release and a move detach the thread.
      bool lastRelease = s.op == Op::Release && s.result == 1;
      // In MoveStartsOverAtOne the first step goes from R to R2 and the last one back, so each
      // expects one detach. A root that names 2001 keeps its context and expects none.
      bool moved = (s.op == Op::AttachToR2 && previous == Kind::DependentOfR) ||
                   (s.op == Op::Attach && previous == Kind::DependentOfR2);
      EXPECT_EQ(detaches, lastRelease || moved ? 1u : 0u);
      previous = s.kind;
    }
  });
}

// In the first walk the counter goes 1, 2, 3 and back to 2 and 1 with result 0; the release at 1
// removes the node and gives 1. A root differs: a release at 1 leaves 1, and one at 0 leaves 0,
// both with result 0.
INSTANTIATE_TEST_SUITE_P(
    Walks, CounterTest,
    ::testing::Values(Walk{"AttachAcquireReleaseToDetach",
                           Kind::NoNode,
                           0,
                           {{Op::Acquire, 0, Kind::NoNode, 0},
                            {Op::Release, 0, Kind::NoNode, 0},
                            {Op::Attach, 1, Kind::DependentOfR, 1},
                            {Op::Attach, 1, Kind::DependentOfR, 2},
                            {Op::Acquire, 1, Kind::DependentOfR, 3},
                            {Op::Release, 0, Kind::DependentOfR, 2},
                            {Op::Release, 0, Kind::DependentOfR, 1},
                            {Op::Release, 1, Kind::NoNode, 0},
                            {Op::Acquire, 0, Kind::NoNode, 0},
                            {Op::Release, 0, Kind::NoNode, 0}}},
                      Walk{"DependentWithCounterZeroDetachesAtOnce",
                           Kind::DependentOfR,
                           0,
                           {{Op::Release, 1, Kind::NoNode, 0}}},
                      Walk{"MoveStartsOverAtOne",
                           Kind::DependentOfR,
                           5,
                           {{Op::AttachToR2, 1, Kind::DependentOfR2, 1},
                            {Op::Acquire, 1, Kind::DependentOfR2, 2},
                            {Op::Attach, 1, Kind::DependentOfR, 1}}},
                      Walk{"RootNeverFallsBelowOne",
                           Kind::Root,
                           0,
                           {{Op::Release, 0, Kind::Root, 0},
                            {Op::Acquire, 1, Kind::Root, 1},
                            {Op::Attach, 1, Kind::Root, 2},
                            {Op::Release, 0, Kind::Root, 1},
                            {Op::Release, 0, Kind::Root, 1},
                            {Op::Release, 0, Kind::Root, 1}}},
                      Walk{"RootIsNotMovedToAnotherRootsDependent",
                           Kind::Root,
                           2,
                           {{Op::AttachToR2, 1, Kind::Root, 3}}}),
    [](const ::testing::TestParamInfo<Walk> &info) {
      return std::string(info.param.name);
    });

TEST_F(AttachmentTest, AttachWithoutEnvironmentLinksNothing) {
  // The attach call itself yields no environment, so there is nothing to build a context from and
  // the registry must stay exactly as it was.
  jvm.attachGivesNoEnv = true;
  OnNewThread([&] {
    std::vector<std::pair<unsigned long, int>> before = Snapshot();
    EXPECT_EQ(ZepNewAttachToTID(1001), nullptr);
    ExpectLockFree();
    EXPECT_EQ(Snapshot(), before);
  });
}

// A move whose new attachment fails leaves the thread with no node: its
// old context was given up before the attach.
TEST_F(AttachmentTest, FailedMoveLeavesTheThreadWithoutNode) {
  // Set on VM b alone, so that the detach from VM a still works and just the second half of the
  // move fails.
  jvm2.attachGivesNoEnv = true;
  OnNewThread([&] {
    unsigned long self = CurrentTid();
    AddDependent(self, r, 2);
    EXPECT_EQ(ZepNewAttachToTID(2001), nullptr);
    // Has to come before the lock is taken below, as it expects the lock to be free.
    ExpectLockFree();
    RegistryLock hold;
    EXPECT_EQ(NodeOf(self), nullptr);
    EXPECT_EQ(TidsInOrder(),
              (std::vector<unsigned long>{2002, 2001, 1002, 1001}));
  });
}

TEST_F(AttachmentTest, AttachThatCannotBuildTheContextDetachesAgain) {
  // Here the thread does get attached and the failure comes later, while the context is built, so
  // the attach has to be undone or the thread would stay attached without a node to release it.
  jvm.failGetJavaVM = true;
  OnNewThread([&] {
    unsigned long self = CurrentTid();
    EXPECT_EQ(ZepNewAttachToTID(1001), nullptr);
    ExpectLockFree();
    EXPECT_FALSE(jvm.IsAttached(self));
    std::vector<RecordedCall> calls = jvm.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().function, "DetachCurrentThread");
    RegistryLock hold;
    EXPECT_EQ(NodeOf(self), nullptr);
  });
}

TEST_F(AttachmentTest, LastReleaseDetachesThroughTheContextsVm) {
  OnNewThread([&] {
    unsigned long self = CurrentTid();
    // Naming the dependent 2002 gives a context under R2 with counter 1, so a single release is
    // the last one and must go to VM b.
    ASSERT_NE(ZepNewAttachToTID(2002), nullptr);
    ClearAllCalls();
    EXPECT_EQ(ReleaseAttachment(), 1);
    EXPECT_TRUE(jvm.Calls().empty());
    std::vector<RecordedCall> calls = jvm2.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "DetachCurrentThread");
    EXPECT_EQ(calls[0].through, jvm2.vm());
    EXPECT_TRUE(calls[0].lockHeld);
    EXPECT_FALSE(jvm2.IsAttached(self));
  });
}

}  // namespace
