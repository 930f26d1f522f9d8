// A halt that reaches a script run for Java while its last clause runs must
// not halt the thread's next script, nor the script a nested run returns
// to. The halt is asked from inside the last clause, as Java does when it
// halts the script that called it: it is raised when the call returns, after
// the last check of the interpreter, so the case needs no timing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/rexx_api.h"
#include "run/run_record.h"

namespace {

// The run that HaltMe halts, and the source of the run that Nested runs.
RunRecord *haltTarget = nullptr;
const char *nestedSource = nullptr;
std::string nestedOutcome;

void SetResult(PRXSTRING result, const std::string &text) {
  std::memcpy(result->strptr, text.data(), text.size());
  result->strlength = text.size();
}

// A script's BSF call whose Java code halts the run it came from.
APIRET APIENTRY HaltMe(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  RunRecord *run = EnterRunJavaCall();
  RequestRunHalt(haltTarget);
  LeaveRunJavaCall(run);
  SetResult(result, "x");
  return 0;
}

// Runs units that need the initialisation and termination exits, as every
// run for Java does; they have nothing else to do here.
void NoHook(RunRecord *, void *) {}
const RunUnit lifeUnit = {nullptr, nullptr, NoHook, NoHook,
                          nullptr, 0,       nullptr};

struct Outcome {
  long rc;
  std::string result;
  int halted;
};

Outcome RunScript(const char *source, int nested) {
  RunRecord run;
  InitRunRecord(&run, "late.rex", source, std::strlen(source));
  run.nested = nested;
  AddRunUnit(&run, &lifeUnit, nullptr);
  RunRecord *outerTarget = haltTarget;
  haltTarget = &run;
  ExecuteRun(&run);
  haltTarget = outerTarget;
  Outcome outcome{run.rc,
                  run.result.strptr == nullptr
                      ? std::string("(none)")
                      : std::string(run.result.strptr, run.result.strlength),
                  run.halted};
  EndRunRecord(&run);
  return outcome;
}

// A BSF call that runs a script nested in it, as Java may, then another.
APIRET APIENTRY Nested(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  RunRecord *run = EnterRunJavaCall();
  Outcome first = RunScript(nestedSource, 1);
  Outcome second = RunScript("return 'next'", 1);
  LeaveRunJavaCall(run);
  nestedOutcome = std::to_string(first.rc) + " " + first.result + " " +
                  std::to_string(second.rc) + " " + second.result;
  SetResult(result, "inner");
  return 0;
}

class LateHalt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0u, RexxRegisterFunctionExe("HaltMe", HaltMe));
    ASSERT_EQ(0u, RexxRegisterFunctionExe("Nested", Nested));
  }
};

// Scripts whose last clause asks for the halt: it comes too late for each.
// The next script of the thread runs, and nothing was written about a halt.
TEST_F(LateHalt, TheNextScriptOfTheThreadIsNotHalted) {
  const char *lastClauses[] = {
      "return HaltMe()",
      "call HaltMe",
      "exit HaltMe()",
      "x = HaltMe()",
      "say 'first'; return HaltMe() || 'y'",
  };
  for (const char *source : lastClauses) {
    testing::internal::CaptureStderr();
    Outcome late = RunScript(source, 0);
    Outcome next = RunScript("return 5", 0);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, late.rc) << source;
    EXPECT_EQ(1, late.halted) << source;
    EXPECT_EQ(0, next.rc) << source;
    EXPECT_EQ("5", next.result) << source;
    EXPECT_EQ(std::string::npos, written.find("Error 4")) << source << written;
  }
}

// A halt in time is raised as before, trapped or not, and what runs after
// it is not halted a second time.
TEST_F(LateHalt, AHaltInTimeStillHaltsOnce) {
  Outcome untrapped = RunScript("call HaltMe; return 'ran on'", 0);
  EXPECT_EQ(-4, untrapped.rc);
  EXPECT_EQ(0, RunScript("return 6", 0).rc);

  Outcome trapped = RunScript(
      "signal on halt; call HaltMe; return 'ran on'; halt: return 'trapped'",
      0);
  EXPECT_EQ(0, trapped.rc);
  EXPECT_EQ("trapped", trapped.result);
  Outcome next = RunScript("return 7", 0);
  EXPECT_EQ(0, next.rc);
  EXPECT_EQ("7", next.result);
}

// A nested run halted in its last clause: the next nested run and the
// outer script, which goes on after the call, both run to their end.
TEST_F(LateHalt, TheOuterScriptAndTheNextNestedRunAreNotHalted) {
  nestedSource = "return HaltMe()";
  Outcome outer =
      RunScript("r = Nested(); return r 'and the outer script ran on'", 0);
  EXPECT_EQ(0, outer.rc);
  EXPECT_EQ("inner and the outer script ran on", outer.result);
  EXPECT_EQ("0 x 0 next", nestedOutcome);
}

}  // namespace
