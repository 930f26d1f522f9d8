// The Linux platform layer: thread ids, the lock's debug check, memory,
// loading the Java VM's library, and upper-casing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "rexx/functions.h"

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

// The search after the loader, which knows no libjvm.so here (the test
// environment's loader path holds only our own libraries). Each case sets
// JAVA_HOME and PATH, and a last resort, and says where the search must end
// and what the report must list, in order.
class JvmSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    realHome_ = std::getenv("JAVA_HOME");
    ASSERT_FALSE(realHome_.empty());
    char pattern[] = "/tmp/kelvane-jvm-search-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    scratch_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(scratch_); }

  // A folder for PATH whose only `java` is a link to the one in /usr/bin,
  // itself a chain of links through the alternatives.
  std::string PathWithJavaLink() {
    std::string folder = scratch_ + "/bin";
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink("/usr/bin/java", folder + "/java");
    return folder;
  }

  // A Java home whose libjvm.so is a library without JNI_CreateJavaVM.
  std::string HomeWithoutEntryPoint() {
    std::string folder = scratch_ + "/fake/lib/server";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ReginaLibrary(), folder + "/libjvm.so");
    return scratch_ + "/fake";
  }

  static std::string ReginaLibrary() {
    Dl_info info;
    void *symbol = dlsym(RTLD_DEFAULT, "RexxStart");
    EXPECT_NE(nullptr, symbol);
    EXPECT_NE(0, dladdr(symbol, &info));
    return info.dli_fname;
  }

  static std::vector<std::string> Lines(const char *report) {
    std::vector<std::string> lines;
    std::string text = report;
    for (size_t begin = 0, end;
         (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
      lines.push_back(text.substr(begin, end - begin));
    return lines;
  }

  std::string realHome_;
  std::string scratch_;
};

TEST_F(JvmSearch, ReportsEveryPlaceWhenNoneHasIt) {
  unsetenv("JAVA_HOME");
  setenv("PATH", scratch_.c_str(), 1);
  JvmEntryPoints entry{};
  EXPECT_EQ(0, LoadJvmLibraryFrom("/kelvane/no-default-java", &entry));
  std::vector<std::string> lines = Lines(entry.searched);
  ASSERT_EQ(4u, lines.size()) << entry.searched;
  EXPECT_EQ(0u, lines[0].find(
                    "    tried libjvm.so on the loader's path: libjvm.so: "));
  EXPECT_EQ("    tried JAVA_HOME: not set", lines[1]);
  EXPECT_EQ("    tried java on PATH: none found", lines[2]);
  EXPECT_EQ(0u,
            lines[3].find("    tried /kelvane/no-default-java: "
                          "/kelvane/no-default-java/lib/server/libjvm.so: "));
}

TEST_F(JvmSearch, AWrongJavaHomeIsReportedAndPathFollowsThroughLinks) {
  setenv("JAVA_HOME", "/kelvane/no-java-home", 1);
  setenv("PATH", (scratch_ + "/none:" + PathWithJavaLink()).c_str(), 1);
  JvmEntryPoints entry{};
  ASSERT_EQ(1, LoadJvmLibraryFrom(nullptr, &entry)) << entry.searched;
  EXPECT_NE(nullptr, entry.createJavaVM);
  std::vector<std::string> lines = Lines(entry.searched);
  ASSERT_EQ(2u, lines.size()) << entry.searched;
  EXPECT_EQ(0u, lines[1].find("    tried JAVA_HOME=/kelvane/no-java-home: "
                              "/kelvane/no-java-home/lib/server/libjvm.so: "));
  // The home of the java that the links lead to.
  EXPECT_EQ(std::filesystem::canonical(realHome_).string(), entry.home);
}

TEST_F(JvmSearch, JavaHomeComesBeforePath) {
  setenv("PATH", PathWithJavaLink().c_str(), 1);
  JvmEntryPoints entry{};
  ASSERT_EQ(1, LoadJvmLibraryFrom(nullptr, &entry)) << entry.searched;
  EXPECT_EQ(1u, Lines(entry.searched).size()) << entry.searched;
  EXPECT_EQ(realHome_, entry.home);
}

// Once a libjvm.so is in the process, the loader's own search finds it, and
// its home is where its file lies.
TEST_F(JvmSearch, TheLoadersOwnFindHasItsHomeToo) {
  JvmEntryPoints first{};
  ASSERT_EQ(1, LoadJvmLibraryFrom(nullptr, &first)) << first.searched;
  unsetenv("JAVA_HOME");
  setenv("PATH", scratch_.c_str(), 1);
  JvmEntryPoints entry{};
  ASSERT_EQ(1, LoadJvmLibraryFrom(nullptr, &entry)) << entry.searched;
  EXPECT_STREQ("", entry.searched);
  EXPECT_EQ(realHome_, entry.home);
}

TEST_F(JvmSearch, ALibraryWithoutTheEntryPointIsPassedOver) {
  setenv("JAVA_HOME", HomeWithoutEntryPoint().c_str(), 1);
  setenv("PATH", PathWithJavaLink().c_str(), 1);
  JvmEntryPoints entry{};
  ASSERT_EQ(1, LoadJvmLibraryFrom(nullptr, &entry)) << entry.searched;
  EXPECT_NE(nullptr, entry.createJavaVM);
  std::vector<std::string> lines = Lines(entry.searched);
  ASSERT_EQ(2u, lines.size()) << entry.searched;
  EXPECT_NE(std::string::npos,
            lines[1].find("libjvm.so has no JNI_CreateJavaVM"));
  EXPECT_EQ(std::filesystem::canonical(realHome_).string(), entry.home);
}

TEST_F(JvmSearch, TheDefaultJavaHomeIsTheLastResort) {
  unsetenv("JAVA_HOME");
  setenv("PATH", scratch_.c_str(), 1);
  JvmEntryPoints entry{};
  ASSERT_EQ(1, LoadJvmLibraryFrom(realHome_.c_str(), &entry)) << entry.searched;
  EXPECT_EQ(3u, Lines(entry.searched).size()) << entry.searched;
}

TEST(OwnLibraryFolder, IsTheFolderOfTheFileThatHoldsTheCode) {
  // Linked statically into this test program, the code lives in it.
  std::string program = std::filesystem::canonical("/proc/self/exe").string();
  EXPECT_EQ(std::filesystem::path(program).parent_path().string(),
            std::filesystem::canonical(OwnLibraryFolder()).string());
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
