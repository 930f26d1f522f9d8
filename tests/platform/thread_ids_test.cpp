// BsfGetTID through the real interpreter on two threads, and the per-thread
// registrations of the interpreter that the library has to live with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "rexx/functions.h"

// Runs `source` as a function on the calling thread and returns its result,
// or "rc=N" when the run failed.
static std::string RunRexx(const char *source) {
  RXSTRING instore[2] = {{std::strlen(source), const_cast<char *>(source)},
                         {0, nullptr}};
  RXSTRING result{0, nullptr};
  SHORT code = 0;
  APIRET rc = RexxStart(0, nullptr, "thread_ids", instore, "BSF", RXFUNCTION,
                        nullptr, &code, &result);
  if (rc != 0) return "rc=" + std::to_string(rc);
  std::string text(result.strptr ? result.strptr : "", result.strlength);
  if (result.strptr) RexxFreeMemory(result.strptr);
  return text;
}

struct ThreadOutcome {
  unsigned long tid = 0;
  std::string reported;
};

static void ReportTid(ThreadOutcome *outcome) {
  outcome->tid = CurrentTid();
  RexxRegisterFunctionExe("BsfGetTID", BsfGetTID);
  outcome->reported = RunRexx("return BsfGetTID()");
  RexxDeregisterFunction("BsfGetTID");
}

TEST(BsfGetTID, ReportsEachThreadsOwnIdInDecimal) {
  ThreadOutcome a, b;
  std::thread ta(ReportTid, &a);
  std::thread tb(ReportTid, &b);
  ta.join();
  tb.join();
  EXPECT_EQ(std::to_string(a.tid), a.reported);
  EXPECT_EQ(std::to_string(b.tid), b.reported);
  EXPECT_NE(a.reported, b.reported);
}

TEST(InterpreterRegistrations, AreKeptPerThreadAndFoundCaseInsensitively) {
  ASSERT_EQ(0u, RexxRegisterFunctionExe("BsfVersion", BsfVersion));
  EXPECT_EQ(0u, RexxQueryFunction("BSFVERSION"));
  EXPECT_EQ("280.20080903 org/telvix/bsf/engines/rexx",
            RunRexx("return BsfVersion()"));
  APIRET elsewhere = 0;
  std::thread t([&] { elsewhere = RexxQueryFunction("BsfVersion"); });
  t.join();
  EXPECT_EQ(static_cast<APIRET>(RXFUNC_NOTREG), elsewhere);
  EXPECT_EQ(0u, RexxDeregisterFunction("BsfVersion"));
}
