// Regina's own faults, shown with plain Regina and the library's run path,
// no JVM: a RexxStart nested in a running program, which destroyed that
// program's name and clause and let a parse error unwind it, and a deep
// traceback, which wrote past Regina's tracing block (seen under ASan).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/rexx_api.h"
#include "run/run_record.h"

namespace {

struct Outcome {
  long rc;
  std::string result;
  std::string error;
};

Outcome RunScript(const char *name, const char *source, int nested) {
  RunRecord run;
  InitRunRecord(&run, name, source, std::strlen(source));
  run.nested = nested;
  ExecuteRun(&run);
  Outcome outcome{run.rc,
                  run.result.strptr == nullptr
                      ? std::string("(none)")
                      : std::string(run.result.strptr, run.result.strlength),
                  ""};
  if (run.rc != 0) {
    char *text = BuildCaptureErrorText(&run.capture.ring, run.rc);
    outcome.error = text;
    FreeResultMemory(text);
  }
  EndRunRecord(&run);
  return outcome;
}

// An external function that runs its argument as a script nested in the
// calling program, as a BSF call whose Java code starts a script does, and
// returns the nested run's rc.
APIRET APIENTRY RunNested(PCSZ, ULONG argc, PRXSTRING argv, PCSZ,
                          PRXSTRING result) {
  std::string source(argv[0].strptr, argv[0].strlength);
  std::string rc =
      std::to_string(RunScript("nested.rex", source.c_str(), 1).rc);
  std::memcpy(result->strptr, rc.data(), rc.size());
  result->strlength = rc.size();
  return 0;
}

class ReginaGuards : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RexxRegisterFunctionExe("RunNested", RunNested);
  }
};

// Its fourth line ends it by EXIT, which left Regina's clause there.
#define ENDS_BY_EXIT \
  "'nop' || '0a'x || 'nop' || '0a'x || 'nop' || '0a'x || 'exit 5'"

TEST_F(ReginaGuards, TheOuterProgramKeepsItsNameAndLine) {
  Outcome outcome = RunScript("outer.rex",
                              "x = RunNested(" ENDS_BY_EXIT
                              ")\n"
                              "parse source . how name\n"
                              "call where\n"
                              "return x how name line\n"
                              "where: line = sigl; return\n",
                              0);
  EXPECT_EQ(0, outcome.rc);
  EXPECT_EQ("0 FUNCTION outer.rex 3", outcome.result);
}

TEST_F(ReginaGuards, TheOuterProgramsErrorNamesItAndItsLine) {
  Outcome outcome = RunScript("outer.rex",
                              "x = RunNested(" ENDS_BY_EXIT
                              ")\n"
                              "y = 'a' + 1\n",
                              0);
  EXPECT_EQ(-41, outcome.rc);
  std::string last = outcome.error.substr(outcome.error.rfind('\n') + 1);
  EXPECT_EQ("Error 41 running \"outer.rex\", line 2: Bad arithmetic conversion",
            last);
}

TEST_F(ReginaGuards, ANestedParseErrorIsTheNestedRunsCode) {
  // The outer program's trap never sees it.
  Outcome outcome = RunScript("outer.rex",
                              "signal on syntax name trapped\n"
                              "a = RunNested(\"say 'never closed\")\n"
                              "b = RunNested('do i = 1 to 2')\n"
                              "c = RunNested('if then else')\n"
                              "return a b c\n"
                              "trapped: return 'trapped' rc sigl\n",
                              0);
  EXPECT_EQ(0, outcome.rc);
  EXPECT_EQ("-6 -14 -64", outcome.result);
}

// A failed run left Regina's clause at its failing clause, in a program
// Regina had freed, and the thread's next parse error took its line and
// source from there (under ASan: a read past Regina's block).
TEST_F(ReginaGuards, AParseErrorAfterAFailureNamesItsOwnLine) {
  const char *failing =
      "do i = 1 to 3\n  nop\nend\n"
      "call f 1, 2, 3\n"
      "return 0\n"
      "f: procedure; parse arg a, b, c\n"
      "  y = 'a long line of text to leave a wide clause behind' + a + b + c\n"
      "  return y\n";
  const struct {
    const char *source;
    const char *message;
  } cases[] = {
      {"say 'never closed", "Error 6 running \"b.rex\", line 1: Unmatched"},
      {"nop\nnop\ndo i = 1 to 2",
       "Error 14 running \"b.rex\", line 3: Incomplete"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(-41, RunScript("a.rex", failing, 0).rc);
    testing::internal::CaptureStderr();
    Outcome outcome = RunScript("b.rex", c.source, 0);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_GT(0, outcome.rc);
    EXPECT_NE(std::string::npos, written.find(c.message)) << written;
    EXPECT_EQ(std::string::npos, written.find("+++")) << written;
  }
}

// A halt asked in the 30th call level, as a BSF call that halts its script.
RunRecord *haltTarget = nullptr;
APIRET APIENTRY HaltHere(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  RequestRunHalt(haltTarget);
  result->strlength = 0;
  return 0;
}

// A run takes a halt once its initialisation exit has run.
void NoHook(RunRecord *, void *) {}
const RunUnit lifeUnit = {nullptr, nullptr, NoHook, NoHook,
                          nullptr, 0,       nullptr};

TEST_F(ReginaGuards, ADeepTracebackStaysInItsBlock) {
  RexxRegisterFunctionExe("HaltHere", HaltHere);
  const char *deep =
      "return f(30)\n"
      "f: procedure; parse arg n\n"
      "if n > 0 then return f(n - 1)\n"
      "if arg(2) = 'halt' then call HaltHere; else return 'a' + 1\n"
      "return 0\n";
  EXPECT_EQ(-41, RunScript("deep.rex", deep, 0).rc);
  std::string halting = std::string(deep);
  halting.replace(halting.find("f(30)"), 5, "f(30, 'halt')");
  halting.replace(halting.find("f(n - 1)"), 8, "f(n - 1, arg(2))");
  RunRecord run;
  InitRunRecord(&run, "deep.rex", halting.c_str(), halting.size());
  AddRunUnit(&run, &lifeUnit, nullptr);
  haltTarget = &run;
  ExecuteRun(&run);
  EXPECT_EQ(1, run.halted);
  EXPECT_EQ(-4, run.rc);
  EndRunRecord(&run);
}

// A procedure with more variables than its table has buckets has its table
// reorganised, which loses the procedure's counter (variable.c,
// reorgHashtable): each level's 300 variables overflow a small table and
// the sum comes out wrong. So small tables serve only the run that asked,
// and the next run gets Regina's own.
const char *kDeepLocals =
    "return deep(50)\n"
    "deep: procedure; parse arg level\n"
    "do j = 1 to 300; call value 'L' || j, level; end\n"
    "below = 0; if level > 1 then below = deep(level - 1)\n"
    "return below + value('L300')\n";

TEST_F(ReginaGuards, SmallVariableTablesServeOnlyTheRunThatAskedForThem) {
  RunRecord run;
  InitRunRecord(&run, "few.rex", "return 1", 8);
  run.fewVariables = 1;
  ExecuteRun(&run);
  EXPECT_EQ(0, run.rc);
  EndRunRecord(&run);
  Outcome outcome = RunScript("deep.rex", kDeepLocals, 0);
  EXPECT_EQ(0, outcome.rc) << outcome.error;
  EXPECT_EQ("1275", outcome.result);
}

}  // namespace
