// The ring of one run as the exit handler fills it, and the error text made
// from it. Lines go in through Zep_RXSIO_Exit itself, exactly as Regina hands
// them over, so that exact lengths and bytes can be chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "run/capture_exit.h"

namespace {

LONG SendLine(LONG subfunction, const std::string &line) {
  RXSIOTRC_PARM parameters;
  parameters.rxsio_string.strptr = const_cast<char *>(line.data());
  parameters.rxsio_string.strlength = line.size();
  return Zep_RXSIO_Exit(RXSIO, subfunction,
                        reinterpret_cast<PEXIT>(&parameters));
}

std::string Slot(const CaptureRun &run, int slot) {
  return std::string(run.slotArea + CAPTURE_SLOT_SIZE * slot);
}

std::string ErrorText(const CaptureRun &run, long rc) {
  char *text = BuildCaptureErrorText(&run.ring, rc);
  EXPECT_NE(nullptr, text);
  if (text == nullptr) return std::string();
  std::string copy(text);
  FreeResultMemory(text);
  return copy;
}

// A run that is capturing on the test's thread for the length of one test.
class CaptureRingTest : public ::testing::Test {
 protected:
  void SetUp() override { BeginCapture(&run_); }
  void TearDown() override { EndCapture(&run_); }
  CaptureRun run_;
};

TEST_F(CaptureRingTest, TraceLinesFillTheSlotsInTurnAndCountersCycle) {
  const int expectedSlot[] = {1, 2, 3, 0, 1, 2};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(RXEXIT_NOT_HANDLED,
              SendLine(RXSIOTRC, "line " + std::to_string(i)));
    EXPECT_EQ(i + 1, run_.counters.lineCount);
    EXPECT_EQ(expectedSlot[i], run_.counters.nextSlot);
  }
  EXPECT_EQ("line 4", Slot(run_, 0));
  EXPECT_EQ("line 5", Slot(run_, 1));
  EXPECT_EQ("line 2", Slot(run_, 2));
  EXPECT_EQ("line 3", Slot(run_, 3));
}

TEST_F(CaptureRingTest, OtherStandardIoSubfunctionsAreNeverCaptured) {
  for (LONG subfunction : {RXSIOSAY, RXSIOTRD, RXSIODTR}) {
    EXPECT_EQ(RXEXIT_NOT_HANDLED, SendLine(subfunction, "said"))
        << "subfunction " << subfunction;
  }
  EXPECT_EQ(0, run_.counters.lineCount);
  EXPECT_EQ(0, run_.counters.nextSlot);
  EXPECT_EQ(std::string(sizeof run_.slotArea, '\0'),
            std::string(run_.slotArea, sizeof run_.slotArea));
}

TEST_F(CaptureRingTest, LongLinesAreCutAndNulEndsALine) {
  struct Case {
    std::string line;
    std::string stored;
  } cases[] = {
      {"", ""},
      {std::string(510, 'a'), std::string(510, 'a')},
      {std::string(511, 'b'), std::string(508, 'b') + "..."},
      {std::string(1000, 'c'), std::string(508, 'c') + "..."},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const Case &c : cases) {
    int slot = run_.counters.nextSlot;
    // Leftovers of an earlier line must not show through a shorter one.
    std::memset(run_.slotArea + CAPTURE_SLOT_SIZE * slot, 'x',
                CAPTURE_SLOT_SIZE);
    SendLine(RXSIOTRC, c.line);
    EXPECT_EQ(c.stored, Slot(run_, slot)) << "line of " << c.line.size();
  }
}

TEST_F(CaptureRingTest, LineCountRestartsAtFiveAfterTwoMillion) {
  run_.counters.lineCount = CAPTURE_LINE_COUNT_MAX - 1;
  run_.counters.nextSlot = 3;
  SendLine(RXSIOTRC, "A");
  EXPECT_EQ(CAPTURE_LINE_COUNT_MAX, run_.counters.lineCount);
  EXPECT_EQ(0, run_.counters.nextSlot);
  SendLine(RXSIOTRC, "B");
  EXPECT_EQ(5, run_.counters.lineCount);
  EXPECT_EQ(1, run_.counters.nextSlot);
  SendLine(RXSIOTRC, "C");
  EXPECT_EQ(6, run_.counters.lineCount);
  EXPECT_EQ(2, run_.counters.nextSlot);
  EXPECT_EQ("A\nB\nC", ErrorText(run_, -1));
}

TEST_F(CaptureRingTest, ErrorTextHoldsTheNewestThreeLinesOrTheReturnCode) {
  struct Case {
    int lines;
    long rc;
    std::string text;
  } cases[] = {
      {0, -64,
       "..._jniRexxStart(): Rexx execution error has occurred (Rexx reported "
       "error # [-64])!"},
      {0, 5,
       "..._jniRexxStart(): Rexx execution error has occurred (Rexx reported "
       "error # [5])!"},
      {1, -1, "A"},
      {2, -1, "A\nB"},
      {3, -1, "A\nB\nC"},
      {5, -1, "C\nD\nE"},
      {9, -1, "G\nH\nI"},
  };
  for (const Case &c : cases) {
    EndCapture(&run_);
    BeginCapture(&run_);
    for (int i = 0; i < c.lines; ++i)
      SendLine(RXSIOTRC, std::string(1, static_cast<char>('A' + i)));
    EXPECT_EQ(c.text, ErrorText(run_, c.rc)) << c.lines << " lines";
  }
}

TEST_F(CaptureRingTest, ErrorTextOfCutLinesKeepsEveryByte) {
  std::string longLine(900, 'L');
  SendLine(RXSIOTRC, longLine);
  SendLine(RXSIOTRC, std::string(510, 'M'));
  std::string expected =
      std::string(508, 'L') + "...\n" + std::string(510, 'M');
  EXPECT_EQ(expected, ErrorText(run_, -1));
}

// The ring that the thread's registration of the exit leads to.
static CaptureRing *RegisteredRing() {
  USHORT flag = 0;
  unsigned char area[CAPTURE_USER_AREA_SIZE] = {0xff, 0xff, 0xff, 0xff,
                                                0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(RXEXIT_OK,
            RexxQueryExit(ZEP_RXSIO_EXIT_NAME, nullptr, &flag, area));
  CaptureRing *ring = nullptr;
  std::memcpy(&ring, area, sizeof ring);
  for (size_t i = sizeof ring; i < sizeof area; ++i) EXPECT_EQ(0, area[i]);
  return ring;
}

// The exit stays registered on the thread from its first run on; its user
// area always leads to the capturing run's slots and counters, and between
// runs to none, so that nothing reaches a run that has ended.
TEST(CaptureExit, UserAreaLeadsToTheRingOfTheCapturingRunOnly) {
  std::thread([] {
    CaptureRun first;
    BeginCapture(&first);
    CaptureRing *ring = RegisteredRing();
    ASSERT_NE(nullptr, ring);
    EXPECT_EQ(first.slotArea, ring->slots);
    EXPECT_EQ(&first.counters, ring->counters);
    EndCapture(&first);
    EXPECT_EQ(ring, RegisteredRing());
    EXPECT_EQ(nullptr, ring->slots);
    EXPECT_EQ(nullptr, ring->counters);
    EXPECT_EQ(RXEXIT_NOT_HANDLED, SendLine(RXSIOTRC, "between runs"));
    EXPECT_EQ(0, first.counters.lineCount);

    CaptureRun second;
    BeginCapture(&second);
    EXPECT_EQ(ring, RegisteredRing());
    EXPECT_EQ(second.slotArea, ring->slots);
    EXPECT_EQ(&second.counters, ring->counters);
    EndCapture(&second);
  }).join();
}

TEST(CaptureExit, HandlerWithNoCapturingRunWritesNothing) {
  // A run capturing on another thread must not receive this thread's line.
  CaptureRun other;
  std::thread owner([&] { BeginCapture(&other); });
  owner.join();
  std::string before(reinterpret_cast<char *>(&other), sizeof other);
  EXPECT_EQ(RXEXIT_NOT_HANDLED, SendLine(RXSIOTRC, "stray line"));
  EXPECT_EQ(RXEXIT_NOT_HANDLED, Zep_RXSIO_Exit(RXSIO, RXSIOTRC, nullptr));
  EXPECT_EQ(before,
            std::string(reinterpret_cast<char *>(&other), sizeof other));
  EXPECT_EQ(0, other.counters.lineCount);
}

TEST(CaptureExit, EndedRunGivesTheThreadBackToTheOuterRun) {
  CaptureRun outer;
  CaptureRun inner;
  BeginCapture(&outer);
  SendLine(RXSIOTRC, "outer 1");
  BeginCapture(&inner);
  SendLine(RXSIOTRC, "inner 1");
  EndCapture(&inner);
  SendLine(RXSIOTRC, "outer 2");
  EndCapture(&outer);
  SendLine(RXSIOTRC, "after both");
  EXPECT_EQ("outer 1\nouter 2", ErrorText(outer, -1));
  EXPECT_EQ("inner 1", ErrorText(inner, -1));
}

}  // namespace
