// Rexx programs on several threads that Java did not create, sharing the one
// Java VM that a Rexx program on the test's own thread created. Each program
// runs through RexxStart on its thread, as any multi-threaded host of the
// interpreter would run it, and reaches the library the way Rexx programs
// do: by RxFuncAdd from libKelvane_OREXX.so, which is also the copy that
// Java loads. Nothing of the library is linked in here.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#define INCL_REXXSAA
#include <rexxsaa.h>

#include "task_thread.h"

namespace {

struct RexxRun {
  APIRET rc;
  std::string result;
};

// Runs the program `name` of this folder as a subroutine with `args`, on the
// calling thread.
RexxRun RunRexx(const std::string &name, const std::vector<std::string> &args) {
  std::string path = std::string(KELVANE_THREADS_DIR) + "/" + name;
  std::vector<RXSTRING> argv(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i].strptr = const_cast<char *>(args[i].c_str());
    argv[i].strlength = args[i].size();
  }
  SHORT returnCode = 0;
  RXSTRING result = {0, nullptr};
  APIRET rc =
      RexxStart(static_cast<LONG>(argv.size()), argv.data(), path.c_str(),
                nullptr, nullptr, RXSUBROUTINE, nullptr, &returnCode, &result);
  RexxRun run{rc, std::string()};
  if (result.strptr != nullptr) {
    run.result.assign(result.strptr, result.strlength);
    RexxFreeMemory(result.strptr);
  }
  return run;
}

// Calls an export of the library directly, outside any Rexx program: for
// a function whose result text error 40 would hide from the program.
RexxRun CallExport(const char *name) {
  void *library = dlopen("libKelvane_OREXX.so", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return {99, "library not loaded"};
  auto *function =
      reinterpret_cast<RexxFunctionHandler *>(dlsym(library, name));
  if (function == nullptr) return {99, "no such export"};
  char buffer[RXAUTOBUFLEN] = {0};
  RXSTRING result = {RXAUTOBUFLEN, buffer};
  APIRET rc = function(name, 0, nullptr, nullptr, &result);
  return {rc, std::string(result.strptr, result.strlength)};
}

// Creates the VM on this thread; returns the thread id that the program
// reports for the others to attach to.
std::string StartJava() {
  RexxRun starter = RunRexx("starter.rexx", {});
  EXPECT_EQ(0u, starter.rc);
  EXPECT_FALSE(starter.result.empty());
  return starter.result;
}

// Runs finish.rexx on this thread, which checks the shared list's size and
// unloads Java: the unload has to succeed.
void ExpectFinish(const std::string &expectedSize) {
  RexxRun finish = RunRexx("finish.rexx", {expectedSize});
  EXPECT_EQ(0u, finish.rc);
  EXPECT_EQ("0", finish.result);
}

// Runs newcomer.rexx on a new thread, which must get the id of `endedTid`,
// a thread that has ended: BSF must refuse it as not attached. The case only
// shows when the id came round again; the C library reuses a joined thread's
// stack, and with it its id, for the next thread.
void ExpectNewcomerUnderItsIdIsNotAttached(unsigned long endedTid) {
  unsigned long newcomerTid = 0;
  RexxRun newcomer;
  std::thread([&newcomerTid, &newcomer] {
    newcomerTid = static_cast<unsigned long>(pthread_self());
    newcomer = RunRexx("newcomer.rexx", {});
  }).join();
  ASSERT_EQ(endedTid, newcomerTid);
  EXPECT_EQ(0u, newcomer.rc);
  EXPECT_EQ("40 Thread [" + std::to_string(newcomerTid) +
                "] is not attached to the existing JVM (Java Virtual "
                "Machine), aborting ...",
            newcomer.result);
}

TEST(RexxThreads, ShareTheVmOfTheThreadThatCreatedIt) {
  const int kThreads = 4;
  const int kCalls = 2000;
  std::string rootTid = StartJava();

  // A thread without a context may not tear the VM down.
  RexxRun refused;
  testing::internal::CaptureStderr();
  std::thread([&refused] { refused = CallExport("BsfUnloadJava"); }).join();
  std::string refusal = testing::internal::GetCapturedStderr();
  EXPECT_EQ(40u, refused.rc);
  EXPECT_EQ("-997", refused.result);
  EXPECT_EQ("BSFUnloadJava(): this thread cannot attach to Java, aborting!\n",
            refusal);

  std::vector<RexxRun> runs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&runs, &rootTid, i] {
      runs[i] = RunRexx("worker.rexx", {rootTid, std::to_string(kCalls),
                                        std::to_string(i + 1)});
    });
  for (std::thread &thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(0u, runs[i].rc) << "thread " << i + 1;
    EXPECT_EQ("done", runs[i].result) << "thread " << i + 1;
  }

  // Every thread has detached, so destroying the VM has nobody to wait for.
  ExpectFinish(std::to_string(kThreads * kCalls));
}

TEST(RexxThreads, UnloadDoesNotWaitForAThreadThatEndedAttached) {
  std::string rootTid = StartJava();
  RexxRun abandoned;
  std::thread([&abandoned, &rootTid] {
    abandoned = RunRexx("abandon.rexx", {rootTid});
  }).join();
  EXPECT_EQ(0u, abandoned.rc);
  EXPECT_EQ("done", abandoned.result);

  ExpectFinish("1");
}

// The operating system hands a finished thread's id to a later thread. A
// thread that ended attached leaves its node behind under that id; the later
// thread must not inherit the node and the dead thread's JNI environment.
TEST(RexxThreads, ALaterThreadUnderTheIdOfOneThatEndedAttachedIsNotAttached) {
  std::string rootTid = StartJava();
  unsigned long abandonedTid = 0;
  std::thread([&abandonedTid, &rootTid] {
    abandonedTid = static_cast<unsigned long>(pthread_self());
    EXPECT_EQ("done", RunRexx("abandon.rexx", {rootTid}).result);
  }).join();

  ExpectNewcomerUnderItsIdIsNotAttached(abandonedTid);

  ExpectFinish("1");
}

// Unloading Java, or dropping the functions, while another thread stays
// inside a BSF call waits for it, then refuses with its own message and
// changes nothing; once the call is over, Java unloads as usual.
TEST(RexxThreads, UnloadRefusesWhileAnotherThreadStaysInsideBsf) {
  std::string rootTid = StartJava();
  ASSERT_EQ("handoff", RunRexx("handoff.rexx", {"make"}).result);
  RexxRun longCall;
  std::thread caller([&longCall, &rootTid] {
    longCall = RunRexx("long_call.rexx", {rootTid});
  });
  // The queue knows once the other thread waits inside its call.
  for (int polls = 0; RunRexx("handoff.rexx", {"waiting"}).result != "1";
       ++polls) {
    ASSERT_LT(polls, 60000) << "the long call never arrived";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const struct {
    const char *function;
    const char *message;
  } kRefusals[] = {
      {"BsfUnloadJava",
       "BSFUnloadJava(): other threads are still using Java, aborting!\n"},
      {"BsfDropFuncs",
       "BsfDropFuncs(): other threads are still using Java, aborting!\n"},
  };
  for (const auto &refusal : kRefusals) {
    testing::internal::CaptureStderr();
    RexxRun refused = CallExport(refusal.function);
    EXPECT_EQ(refusal.message, testing::internal::GetCapturedStderr());
    EXPECT_EQ(40u, refused.rc) << refusal.function;
    EXPECT_EQ("-996", refused.result) << refusal.function;
  }

  EXPECT_EQ("1", RunRexx("handoff.rexx", {"give"}).result);
  caller.join();
  EXPECT_EQ(0u, longCall.rc);
  EXPECT_EQ("done", longCall.result);
  ExpectFinish("0");
}

// The thread that created the VM (and holds the root that the others
// attached to) ends first. The attached thread keeps working; a newcomer
// under the ended thread's id does not inherit its context; and the VM,
// whose creating thread was detached when it ended, is destroyed without
// waiting for it.
TEST(RexxThreads, OthersKeepJavaWhenTheThreadThatCreatedItEnds) {
  TaskThread creator;
  TaskThread attached;
  std::string rootTid;
  unsigned long creatorTid = 0;
  creator.Run([&] {
    creatorTid = static_cast<unsigned long>(pthread_self());
    rootTid = StartJava();
  });
  attached.Run([&] {
    RexxRun abandoned = RunRexx("abandon.rexx", {rootTid});
    EXPECT_EQ(0u, abandoned.rc);
    EXPECT_EQ("done", abandoned.result);
  });
  creator.End();

  ExpectNewcomerUnderItsIdIsNotAttached(creatorTid);

  attached.Run([] { ExpectFinish("1"); });
}

}  // namespace
