// The capture exit under real Regina: which lines a script run puts into its
// ring, how nested runs on one thread and runs on different threads keep
// their rings apart, and what the error text of a failed run looks like.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "run/capture_exit.h"

namespace {

// Each test hands a short script to RunCaptured, which brackets RexxStart with BeginCapture and
// EndCapture and copies the return code, result and error text into a RunOutcome. The CaptureRun
// belongs to the caller, so its slots and counters can still be examined after the run. For the
// nested case a function registered with Regina calls RunCaptured again from inside a running
// script and leaves its findings in globals, because its signature has no room for the test's own
// objects.
struct RunOutcome {
  long rc;
  std::string result;
  std::string errorText;  // only for a failed run
};

// Runs `source` the way jniRexxStart does: capture begun, the exit named in
// the exit list, called as a function in the environment "BSF".
RunOutcome RunCaptured(const std::string &source, CaptureRun *run) {
  RXSTRING instore[2];
  instore[0].strptr = const_cast<char *>(source.c_str());
  instore[0].strlength = source.size();
  // A null second entry means there is no tokenised script to reuse, so the source in the first
  // one is interpreted.
  instore[1].strptr = nullptr;
  instore[1].strlength = 0;
  SHORT returnCode = 0;
  // With a null pointer the interpreter allocates the result itself, so it is released with
  // RexxFreeMemory after copying.
  RXSTRING result = {0, nullptr};
  BeginCapture(run);
  long rc = RexxStart(0, nullptr, "capture_test", instore, "BSF", RXFUNCTION,
                      const_cast<PRXSYSEXIT>(CaptureExitList()), &returnCode,
                      &result);
  EndCapture(run);
  RunOutcome outcome{rc, std::string(), std::string()};
  if (result.strptr != nullptr) {
    outcome.result.assign(result.strptr, result.strlength);
    RexxFreeMemory(result.strptr);
  }
  if (rc != 0) {
    // Works after EndCapture because the run keeps its own ring. The returned text is the caller's
    // to free, and a null one leaves errorText empty.
    char *text = BuildCaptureErrorText(&run->ring, rc);
    if (text != nullptr) {
      outcome.errorText = text;
      FreeResultMemory(text);
    }
  }
  return outcome;
}

size_t CountLineFeeds(const std::string &text) {
  size_t count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

TEST(CaptureUnderRegina, RunTimeErrorGivesTheLastThreeTraceLines) {
  CaptureRun run;
  RunOutcome outcome = RunCaptured(
      "trace r\n"
      "alpha = 1\n"
      "beta = alpha + 1\n"
      "if beta then nop\n"
      "return beta\n",
      &run);
  // `beta` is 2, which is no logical value, so the `if` raises Rexx error 34, reported as a
  // negative return code.
  EXPECT_EQ(-34, outcome.rc);
  EXPECT_GE(run.counters.lineCount, 4);
  // Three lines joined by two line feeds, with none after the last.
  EXPECT_EQ(2u, CountLineFeeds(outcome.errorText)) << outcome.errorText;
  EXPECT_NE('\n', outcome.errorText.back());
  EXPECT_NE(std::string::npos, outcome.errorText.find("+++ if beta then nop"))
      << outcome.errorText;
  // Without any line feed, rfind gives npos, and adding 1 wraps to 0, so the whole text would be
  // taken.
  std::string lastLine =
      outcome.errorText.substr(outcome.errorText.rfind('\n') + 1);
  EXPECT_EQ(0u, lastLine.find("Error 34 running")) << lastLine;
  EXPECT_EQ(std::string::npos, outcome.errorText.find("alpha = 1"));
}

TEST(CaptureUnderRegina, ErrorWithoutTraceGivesTheClauseAndTheErrorLine) {
  CaptureRun run;
  RunOutcome outcome = RunCaptured("x = 'a' + 1\nreturn x\n", &run);
  EXPECT_EQ(-41, outcome.rc);
  EXPECT_EQ(
      "     1 +++ x = 'a' + 1\n"
      "Error 41 running \"capture_test\", line 1: Bad arithmetic conversion",
      outcome.errorText);
}

TEST(CaptureUnderRegina, ParseTimeSyntaxErrorGivesTheReturnCodeMessage) {
  CaptureRun run;
  RunOutcome outcome = RunCaptured("x = 1 +\nreturn x\n", &run);
  EXPECT_EQ(-64, outcome.rc);
  // The script fails before a clause is executed, so no line reaches the ring and the text falls
  // back to the return code.
  EXPECT_EQ(0, run.counters.lineCount);
  EXPECT_EQ(
      "..._jniRexxStart(): Rexx execution error has occurred (Rexx reported "
      "error # [-64])!",
      outcome.errorText);
}

TEST(CaptureUnderRegina, SayOutputIsNotCaptured) {
  CaptureRun run;
  // The faulty `if` makes the run fail on purpose, since error text is only built for a failed
  // run.
  RunOutcome outcome =
      RunCaptured("say 'spoken words'\nif 'no' then nop\n", &run);
  EXPECT_NE(0, outcome.rc);
  EXPECT_EQ(std::string::npos, outcome.errorText.find("spoken words"));
  // The error text holds three lines at most, so the slots are searched as well.
  for (int slot = 0; slot < CAPTURE_SLOT_COUNT; ++slot)
    EXPECT_EQ(nullptr, std::strstr(run.slotArea + CAPTURE_SLOT_SIZE * slot,
                                   "spoken words"));
}

TEST(CaptureUnderRegina, SuccessfulRunReturnsItsResult) {
  CaptureRun run;
  RunOutcome outcome = RunCaptured("trace r\nreturn 6 * 7\n", &run);
  EXPECT_EQ(0, outcome.rc);
  EXPECT_EQ("42", outcome.result);
  // Tracing fills the ring in a successful run too; only the error text is left out.
  EXPECT_GT(run.counters.lineCount, 0);
}

// The nested run that NESTEDRUN starts from inside the outer script, and
// what it left behind.
CaptureRun nestedRun;
RunOutcome nestedOutcome;
// Where the thread's registration led when the nested run had ended.
CaptureRing ringRegisteredAfterNestedRun = {nullptr, nullptr};

APIRET APIENTRY NestedRun(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue,
                          PRXSTRING result) {
  nestedOutcome = RunCaptured(
      "trace r\n"
      "inner_value = 'inner'\n"
      "if inner_value then nop\n",
      &nestedRun);
  USHORT flag = 0;
  unsigned char area[CAPTURE_USER_AREA_SIZE] = {0};
  CaptureRing *ring = nullptr;
  if (RexxQueryExit(ZEP_RXSIO_EXIT_NAME, nullptr, &flag, area) == RXEXIT_OK)
    std::memcpy(&ring, area, sizeof ring);
  // Copies the ring's contents and not its address, because they change again when the outer run
  // ends.
  if (ring != nullptr) ringRegisteredAfterNestedRun = *ring;
  std::strcpy(result->strptr, "back");
  // The length leaves out the terminating NUL. The outer script receives "back", which then fails
  // its `if` as no logical value.
  result->strlength = 4;
  return 0;
}

TEST(CaptureUnderRegina, NestedRunsOnOneThreadKeepTheirRingsApart) {
  // Registered in upper case because Rexx upper-cases the unquoted name in `nestedrun()`.
  ASSERT_EQ(0u, RexxRegisterFunctionExe("NESTEDRUN", NestedRun));
  CaptureRun outer;
  RunOutcome outcome = RunCaptured(
      "trace r\n"
      "outer_before = 'before'\n"
      "answer = nestedrun()\n"
      "outer_after = answer\n"
      "if outer_after then nop\n",
      &outer);
  RexxDeregisterFunction("NESTEDRUN");

  // The thread's one registration leads to the outer run's ring again once
  // the inner run has ended.
  EXPECT_EQ(outer.slotArea, ringRegisteredAfterNestedRun.slots);
  EXPECT_EQ(&outer.counters, ringRegisteredAfterNestedRun.counters);

  EXPECT_EQ(-34, nestedOutcome.rc);
  EXPECT_NE(std::string::npos, nestedOutcome.errorText.find("inner_value"))
      << nestedOutcome.errorText;
  // The outer script's variables all start with "outer_", so this one search covers them.
  EXPECT_EQ(std::string::npos, nestedOutcome.errorText.find("outer_"));

  EXPECT_EQ(-34, outcome.rc);
  EXPECT_NE(std::string::npos,
            outcome.errorText.find("if outer_after then nop"))
      << outcome.errorText;
  EXPECT_EQ(std::string::npos, outcome.errorText.find("inner_value"));
}

TEST(CaptureUnderRegina, RunsOnDifferentThreadsKeepTheirRingsApart) {
  const int threadCount = 4;
  // Sized before the threads start, so no element moves while they run, and each thread writes
  // only its own.
  std::vector<CaptureRun> runs(threadCount);
  std::vector<RunOutcome> outcomes(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t, &runs, &outcomes] {
      std::string mark = "mark" + std::to_string(t);
      // The loop sends far more lines than the ring has slots, so the rings are overwritten
      // repeatedly while the threads may overlap. The variable ends at 300, which makes the `if`
      // fail with error 34.
      outcomes[t] = RunCaptured(
          "trace r\n"
          "do i = 1 to 300; " +
              mark +
              " = i; end\n"
              "if " +
              mark + " then nop\n",
          &runs[t]);
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < threadCount; ++t) {
    EXPECT_EQ(-34, outcomes[t].rc);
    for (int slot = 0; slot < CAPTURE_SLOT_COUNT; ++slot) {
      std::string line(runs[t].slotArea + CAPTURE_SLOT_SIZE * slot);
      for (int other = 0; other < threadCount; ++other) {
        if (other == t) continue;
        // The marks must not contain one another: "mark1" would be found in "mark10", so this
        // check holds for up to ten threads.
        EXPECT_EQ(std::string::npos, line.find("mark" + std::to_string(other)))
            << "thread " << t << " slot " << slot << ": " << line;
      }
    }
    EXPECT_NE(std::string::npos,
              outcomes[t].errorText.find("if mark" + std::to_string(t)))
        << outcomes[t].errorText;
  }
}

}  // namespace
