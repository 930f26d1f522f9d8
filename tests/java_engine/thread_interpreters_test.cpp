// A host that halts a thread's program from a signal handler (RexxSetHalt
// on the interrupted thread), and a signal that lands while the thread has
// switched to its spare interpreter: the halt must reach the program the
// thread runs, in its own interpreter, not the spare. Plain Regina, no JVM.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/interpreter_platform.h"
#include "platform/rexx_api.h"
#include "run/thread_interpreters.h"

namespace {

int HostHaltSignal(void) { return SIGRTMIN + 6; }

void OnHostHaltSignal(int) {
  int saved = errno;
  RexxSetHalt(0, 0);
  errno = saved;
}

// Runs a short loop straight through RexxStart, as a host program does.
LONG RunLoop(std::string *result) {
  char source[] = "do i = 1 to 1000; nop; end\nreturn 'ran'\n";
  RXSTRING instore[2] = {{sizeof source - 1, source}, {0, nullptr}};
  SHORT returnCode = 0;
  RXSTRING out = {0, nullptr};
  LONG rc = RexxStart(0, nullptr, "loop.rex", instore, "SYSTEM", RXCOMMAND,
                      nullptr, &returnCode, &out);
  if (out.strptr != nullptr) {
    result->assign(out.strptr, out.strlength);
    RexxFreeMemory(out.strptr);
  }
  if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
  return rc;
}

TEST(ThreadInterpreters, AHaltThatLandsInTheSpareReachesTheThreadsProgram) {
  if (!InterpretersSwitchable())
    GTEST_SKIP() << "interpreters cannot be switched";
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnHostHaltSignal;
  sigemptyset(&action.sa_mask);
  sigaction(HostHaltSignal(), &action, nullptr);
  PrepareInterpreterOnThisThread();
  void *own = CurrentInterpreter();

  EnterSpareInterpreter();
  EXPECT_NE(own, CurrentInterpreter());
  raise(HostHaltSignal());
  LeaveSpareInterpreter();
  EXPECT_EQ(own, CurrentInterpreter());

  // Regina reports a halted program as error 4, negated.
  std::string result;
  EXPECT_EQ(-4, RunLoop(&result));
  EXPECT_EQ("", result);
  // The spare took no halt: a program run in it runs to its end.
  EnterSpareInterpreter();
  EXPECT_EQ(0, RunLoop(&result));
  LeaveSpareInterpreter();
  EXPECT_EQ("ran", result);
}

}  // namespace
