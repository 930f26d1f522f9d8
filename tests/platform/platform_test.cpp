// The Linux platform layer: thread ids, the lock's debug check, memory,
// loading the Java VM's library, and upper-casing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kelvane/functions.h"
#include "kelvane/platform.h"

TEST(CurrentTid, IsStableOnOneThreadAndDiffersBetweenLiveThreads) {
  unsigned long mine = CurrentTid();
  EXPECT_EQ(mine, CurrentTid());
  unsigned long other = 0;
  std::thread t([&] { other = CurrentTid(); });
  t.join();
  EXPECT_NE(0ul, other);
  EXPECT_NE(mine, other);
}

// Only debug builds track the holder; the others answer 1 everywhere.
TEST(RegistryLock, WorksBeforeAnyInitialisationAndTracksItsHolder) {
  LockRegistry();
  EXPECT_TRUE(RegistryLockHeldByCaller());
#ifndef NDEBUG
  bool otherHolds = true;
  std::thread t([&] { otherHolds = RegistryLockHeldByCaller(); });
  t.join();
  EXPECT_FALSE(otherHolds);
#endif
  UnlockRegistry();
#ifndef NDEBUG
  EXPECT_FALSE(RegistryLockHeldByCaller());
#endif
  // JNI_OnLoad's initialisation must leave a usable, unheld lock.
  InitRegistryLock();
  LockRegistry();
  UnlockRegistry();
}

TEST(RegistryLockDeathTest, TakingItTwiceOnOneThreadStopsTheProcess) {
#ifdef NDEBUG
  GTEST_SKIP() << "only debug builds check the lock; here the second "
                  "LockRegistry would wait for good";
#endif
  EXPECT_DEATH(
      {
        LockRegistry();
        LockRegistry();
      },
      "JRST_lock taken by thread \\[[0-9]+\\], which already holds it");
}

TEST(ResultMemory, HandsOutWritableBlocks) {
  char *block = static_cast<char *>(AllocResultMemory(300));
  ASSERT_NE(nullptr, block);
  std::memset(block, 'x', 300);
  FreeResultMemory(block);
}

// Each test runs in its own process, so the library is not yet loaded here.
TEST(LoadJvmLibrary, FindsTheJvmThroughJavaHome) {
  ASSERT_NE(nullptr, std::getenv("JAVA_HOME"));
  JvmEntryPoints entry{};
  ASSERT_EQ(1, LoadJvmLibrary(&entry));
  EXPECT_NE(nullptr, entry.createJavaVM);
  EXPECT_NE(nullptr, entry.getDefaultJavaVMInitArgs);
}

TEST(LoadJvmLibrary, FailsWhenNeitherTheLoaderNorJavaHomeKnowsIt) {
  // The test environment's loader path holds only our own libraries.
  setenv("JAVA_HOME", "/nonexistent-java-home", 1);
  JvmEntryPoints entry{};
  EXPECT_EQ(0, LoadJvmLibrary(&entry));
  unsetenv("JAVA_HOME");
  EXPECT_EQ(0, LoadJvmLibrary(&entry));
}

TEST(UpperCaseInPlace, ChangesOnlyLettersInTheCLocale) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"stem.x", "STEM.X"},
      {"", ""},
      {"Fn.12", "FN.12"},
      {"a\xe9z\x80", "A\xe9Z\x80"},
      {"MiXeD_case!", "MIXED_CASE!"},
  };
  for (const Case &c : cases) {
    std::string text = c.in;
    UpperCaseInPlace(&text[0]);
    EXPECT_EQ(c.out, text) << "input: " << c.in;
    EXPECT_EQ(std::strlen(c.in), std::strlen(text.c_str()));
  }
}

// The interpreter cannot pass a single omitted argument from Rexx (it drops
// trailing omitted arguments), so the handler is called directly.
TEST(BsfShowErrorMessage, RefusesASingleOmittedArgument) {
  char buffer[REXX_RESULT_BUFFER_SIZE] = "untouched";
  RXSTRING result{std::strlen(buffer), buffer};
  RXSTRING omitted{0, nullptr};
  EXPECT_EQ(REXX_CALL_INCORRECT,
            BsfShowErrorMessage("BsfShowErrorMessage", 1, &omitted, nullptr,
                                &result));
  EXPECT_STREQ("untouched", buffer);
}

// Counted arguments need not be NUL-terminated; the number is read from the
// counted bytes only.
TEST(BsfShowErrorMessage, ReadsOnlyTheCountedBytes) {
  char buffer[REXX_RESULT_BUFFER_SIZE];
  RXSTRING result{0, buffer};
  char text[] = {'0', '1'};  // counted length 1: the setting 0
  RXSTRING argument{1, text};
  ASSERT_EQ(REXX_CALL_OK, BsfShowErrorMessage("BsfShowErrorMessage", 1,
                                              &argument, nullptr, &result));
  EXPECT_STREQ("0", buffer);
  EXPECT_EQ(1u, result.strlength);
}
