// Every RexxStart loses memory in the thread's interpreter (the copy of the
// environment's name, the argument list); a thread that runs scripts one
// after another must not grow by it without bound. The thread is one that
// Java came first on, so its interpreter is the library's own.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <thread>

#include "platform/host.h"
#include "platform/rexx_api.h"
#include "run/run_record.h"

namespace {

void RunWithArguments(RXSTRING *argv) {
  RunRecord run;
  const char source[] = "return arg(1)";
  InitRunRecord(&run, "loss.rex", source, sizeof source - 1);
  run.argc = 2;
  run.argv = argv;
  ExecuteRun(&run);
  EndRunRecord(&run);
}

TEST(InterpreterRetirement, ManyRunsOnOneThreadGrowTheHeapByABoundOnly) {
  // Each run loses some 180 bytes: 40,000 runs some 7 MB.
  size_t grown = 0;
  std::thread runner([&grown] {
    PrepareInterpreterOnThisThread();
    char text[] = "an argument of forty characters, exactly";
    RXSTRING argv[2] = {{sizeof text - 1, text}, {sizeof text - 1, text}};
    for (int i = 0; i < 2000; ++i) RunWithArguments(argv);
    size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 40000; ++i) RunWithArguments(argv);
    size_t after = mallinfo2().uordblks;
    grown = after > before ? after - before : 0;
  });
  runner.join();
  EXPECT_LT(grown, 3u * 1024 * 1024);
}

}  // namespace
