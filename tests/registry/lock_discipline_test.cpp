// The lock discipline, checked by the debug build's holder tracking: every
// primitive runs under JRST_lock and stops the process without it; every
// self-locking operation stops the process when its caller already holds
// the lock, instead of deadlocking on the Linux build's mutex.
#include "registry_fixture.h"

namespace {

// The state one operation may need, passed by reference because the table's entries are plain
// function pointers that cannot capture the fixture. SetUp() fills it anew for each test.
struct Registry {
  RecordingJvm *jvm;
  STRUCT_JRST *root;
  STRUCT_JRST *dependent;
  STRUCT_JRST *unlinked;  // built for RunLink, linked only by it
};

// The name serves twice: NameOf() makes it part of the test's name, and StopsWithoutTheLock
// expects it at the start of the message. It must therefore be spelled exactly as the primitive
// reports itself.
struct Operation {
  const char *name;
  void (*run)(Registry &);
};

void RunLookup(Registry &) { LookupJrst(1001); }
void RunCreate(Registry &r) {
  // Linked at once, because nothing else keeps the new pointer. Without the lock CreateJrst()
  // already stops the process, so the message names it and not LinkTid2Jrst().
  STRUCT_JRST *jrst =
      CreateJrst(3001, r.jvm->EnvOfThisThread(), r.root->rexxAndJava, r.root);
  LinkTid2Jrst(3001, jrst);
}
void RunLink(Registry &r) { LinkTid2Jrst(3001, r.unlinked); }
void RunUnlink(Registry &r) { UnlinkTid2Jrst(r.root, UNLINK_DEPENDENTS); }
void RunFree(Registry &r) { FreeJrst(r.dependent, FREE_JRST_ALONE); }
void RunCount(Registry &) { CountNestedJrst(1001); }
void RunSave(Registry &) {
  SaveNestedJrst(1001);
  // Puts the node back, so the registry is whole again when the fixture cleans up.
  RestoreNestedJrst(1001);
}
void RunRestore(Registry &) { RestoreNestedJrst(1001); }
void RunDump(Registry &) {
  char out[DUMP_TID2JRST_BUFFER_SIZE];
  DumpTid2Jrst("dump", out, sizeof out);
}
void RunGetOrCreateRoot(Registry &r) {
  GetOrCreateRootJrst(CurrentTid(), r.jvm->EnvOfThisThread(),
                      r.jvm->NewLocal());
}
void RunTearDown(Registry &) { TearDownJava(); }
void RunAttach(Registry &) { ZepNewAttachToTID(1001); }
void RunRelease(Registry &) { ReleaseAttachment(); }

const Operation kPrimitives[] = {
    {"LookupJrst", RunLookup},   {"CreateJrst", RunCreate},
    {"LinkTid2Jrst", RunLink},   {"UnlinkTid2Jrst", RunUnlink},
    {"FreeJrst", RunFree},       {"CountNestedJrst", RunCount},
    {"SaveNestedJrst", RunSave}, {"RestoreNestedJrst", RunRestore},
    {"DumpTid2Jrst", RunDump},
};

const Operation kSelfLocking[] = {
    {"GetOrCreateRootJrst", RunGetOrCreateRoot},
    {"TearDownJava", RunTearDown},
    {"ZepNewAttachToTID", RunAttach},
    {"ReleaseAttachment", RunRelease},
};

class LockDisciplineTest : public RegistryTest,
                           public ::testing::WithParamInterface<Operation> {
 protected:
  void SetUp() override {
#ifdef NDEBUG
    GTEST_SKIP() << "only debug builds track the holder of JRST_lock";
#endif
    // In this style the child process runs the test from its start, SetUp() included, instead of
    // going on from a fork of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    registry.jvm = &jvm;
    registry.root = AddRoot(1001);
    registry.dependent = AddDependent(1002, registry.root);
    // Taken only now: CreateJrst() is a primitive and needs the lock, while AddRoot() and
    // AddDependent() are called without it.
    RegistryLock hold;
    registry.unlinked = CreateJrst(3001, jvm.EnvOfThisThread(),
                                   registry.root->rexxAndJava, registry.root);
  }

  void TearDown() override {
    {
      RegistryLock hold;
      // Only RunLink leaves this very context under 3001; then the registry has it and it must not
      // be freed here. After RunCreate another context is found there, after the others none, so
      // it is freed. When SetUp() skipped, both sides are null and nothing is freed.
      if (LookupJrst(3001) != registry.unlinked)
        FreeResultMemory(registry.unlinked);
    }
    RegistryTest::TearDown();
  }
  Registry registry{};
};

using PrimitiveTest = LockDisciplineTest;
using SelfLockingTest = LockDisciplineTest;

TEST_P(PrimitiveTest, WorksWithTheLockHeld) {
  LockRegistry();
  GetParam().run(registry);
  // A primitive must leave its caller's lock alone, so it is still held afterwards.
  EXPECT_TRUE(RegistryLockHeldByCaller());
  UnlockRegistry();
}

// The operation runs in the child process only, so the parent's registry is untouched and
// TearDown() finds it as SetUp() left it.
TEST_P(PrimitiveTest, StopsWithoutTheLock) {
  EXPECT_DEATH(GetParam().run(registry),
               std::string(GetParam().name) +
                   "\\(\\) called by thread \\[[0-9]+\\] "
                   "without JRST_lock");
}

TEST_P(SelfLockingTest, ReleasesTheLockItTook) {
  GetParam().run(registry);
  EXPECT_FALSE(RegistryLockHeldByCaller());
}

// The lock is taken inside the death statement, hence in the child; the parent never holds it and
// can clean up normally.
TEST_P(SelfLockingTest, StopsWhenTheCallerHoldsTheLock) {
  EXPECT_DEATH(
      {
        LockRegistry();
        GetParam().run(registry);
      },
      "JRST_lock taken by thread \\[[0-9]+\\], which already holds it");
}

std::string NameOf(const ::testing::TestParamInfo<Operation> &info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Every, PrimitiveTest, ::testing::ValuesIn(kPrimitives),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(Every, SelfLockingTest,
                         ::testing::ValuesIn(kSelfLocking), NameOf);

}  // namespace
