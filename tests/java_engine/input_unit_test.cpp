// A run's default input from a source of lines, under real Regina: the
// stream functions and PULL read the source in turn from one place, each
// thread reads its own run's source, and a run without the unit, nested or
// not, has no source.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_platform.h"
#include "platform/rexx_api.h"
#include "run/input_unit.h"
#include "run/run_record.h"

namespace {

// A source of lines; `before` runs ahead of each line it gives.
struct Lines {
  std::vector<std::string> lines;
  size_t next = 0;
  void (*before)(void) = nullptr;
};

char *NextLine(void *context, size_t *length) {
  Lines *source = static_cast<Lines *>(context);
  if (source->before != nullptr) source->before();
  if (source->next == source->lines.size()) return nullptr;
  const std::string &line = source->lines[source->next++];
  char *text = static_cast<char *>(std::malloc(line.size() + 1));
  std::memcpy(text, line.c_str(), line.size() + 1);
  *length = line.size();
  return text;
}

std::string RunWithInput(const char *source, Lines *lines) {
  RunRecord run;
  InitRunRecord(&run, "input.rex", source, std::strlen(source));
  InputUnitState input;
  InitInputUnit(&input, NextLine, lines);
  AddRunUnit(&run, &inputUnit, &input);
  ExecuteRun(&run);
  std::string outcome =
      run.rc != 0 ? "rc " + std::to_string(run.rc)
                  : std::string(run.result.strptr, run.result.strlength);
  EndRunRecord(&run);
  return outcome;
}

TEST(InputUnit, StreamFunctionsAndPullShareTheSource) {
  struct Case {
    std::vector<std::string> lines;
    const char *source;
    const char *result;
  };
  const Case cases[] = {
      {{"a1", "a2", "a3"},
       "return linein() '|' linein('<stdin>') '|' linein('stdin')",
       "a1 | a2 | a3"},
      {{"b1", "b2", "b3"},
       "parse pull x; y = linein(); pull z; return x '|' y '|' z",
       "b1 | b2 | B3"},
      {{"part of a line", "more"},
       "x = charin(, , 4); parse pull y; return x '|' y '|' linein()",
       "part |  of a line | more"},
      {{"c1"},
       "x = linein(); y = linein(); return x '|' y '|' lines() chars()",
       "c1 |  | 0 0"},
  };
  for (const Case &c : cases) {
    Lines lines;
    lines.lines = c.lines;
    EXPECT_EQ(c.result, RunWithInput(c.source, &lines)) << c.source;
  }
  ASSERT_EQ(nullptr, SwapThreadInput(nullptr)) << "the run put stdin back";
}

// A thread whose run waits for its next line while another thread's run
// reads its own source to the end.
std::mutex gateLock;
std::condition_variable gateChanged;
bool firstWaiting = false, secondDone = false;

void WaitForSecond(void) {
  std::unique_lock<std::mutex> lock(gateLock);
  firstWaiting = true;
  gateChanged.notify_all();
  gateChanged.wait(lock, [] { return secondDone; });
}

TEST(InputUnit, EachThreadReadsItsOwnSource) {
  std::string first;
  std::thread waiting([&first] {
    Lines lines;
    lines.lines = {"first thread"};
    lines.before = WaitForSecond;
    first = RunWithInput("return linein()", &lines);
  });
  {
    std::unique_lock<std::mutex> lock(gateLock);
    gateChanged.wait(lock, [] { return firstWaiting; });
  }
  Lines lines;
  lines.lines = {"second thread"};
  EXPECT_EQ("second thread", RunWithInput("return linein()", &lines));
  {
    std::lock_guard<std::mutex> lock(gateLock);
    secondDone = true;
  }
  gateChanged.notify_all();
  waiting.join();
  EXPECT_EQ("first thread", first);
}

// A run nested in a function call of a run with a source starts without
// one, and the outer run reads on afterwards.
APIRET APIENTRY NestedHasInput(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  InputStandIn *during = nullptr;
  RunRecord run;
  const char source[] = "return 1";
  InitRunRecord(&run, "nested.rex", source, sizeof source - 1);
  run.nested = 1;
  static const RunUnit probe = {
      nullptr,
      nullptr,
      [](RunRecord *, void *state) {
        InputStandIn *current = SwapThreadInput(nullptr);
        *static_cast<InputStandIn **>(state) = current;
        SwapThreadInput(current);
      },
      nullptr,
      nullptr,
      0,
      nullptr};
  AddRunUnit(&run, &probe, &during);
  ExecuteRun(&run);
  EndRunRecord(&run);
  result->strptr[0] = during == nullptr ? 'n' : 'y';
  result->strlength = 1;
  return 0;
}

TEST(InputUnit, ANestedRunStartsWithoutTheSource) {
  ASSERT_EQ(0u, RexxRegisterFunctionExe("NestedHasInput", NestedHasInput));
  Lines lines;
  lines.lines = {"d1", "d2"};
  EXPECT_EQ(
      "d1 | n | d2",
      RunWithInput(
          "x = linein(); y = NestedHasInput(); return x '|' y '|' linein()",
          &lines));
}

}  // namespace
