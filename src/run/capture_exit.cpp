// Zep_RXSIO_Exit and the ring of the last four trace lines of a script run,
// with the error text that a failed run gets from it.
//
// Regina keeps exit registrations per thread, refuses a second registration
// of a name on a thread (RXEXIT_NOTREG) while keeping the first one's user
// area, and goes on calling a handler that a running script named after the
// name was deregistered. So the user area cannot tell a nested run's ring
// from the outer run's. Each thread therefore keeps its own stack of
// capturing runs, and the handler writes into the innermost one: an inner
// run's lines reach the inner ring, the outer ring takes the outer run's
// lines again once the inner run has ended, and runs on other threads never
// see either.
//
// The exit is registered once per thread, by the thread's first capturing
// run, and stays registered: registering and deregistering it for every run
// cost more than a short script's run. Its handler is called only for the
// scripts whose exit list names it, ours, and writes nothing outside them.
// Its user area leads to a ring record of the thread that always leads to
// the innermost capturing run's slots and counters, and to none between
// runs.
#include "run/capture_exit.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "run/run_record.h"
#include "run/thread_interpreters.h"

// The innermost capturing run of this thread; null outside script runs.
static thread_local CaptureRun *capturingRun = nullptr;

// What the thread's registrations lead to; whether one took effect is
// marked in the record of the interpreter it was made in.
static thread_local CaptureRing threadRing = {nullptr, nullptr};
static thread_local unsigned char threadUserArea[CAPTURE_USER_AREA_SIZE];

static const RXSYSEXIT captureExitList[] = {
    {const_cast<char *>(ZEP_RXSIO_EXIT_NAME), RXSIO}, {nullptr, RXENDLST}};

const RXSYSEXIT *CaptureExitList(void) { return captureExitList; }

// Points the thread's ring at `run`'s storage, or at none.
static void LeadThreadRingTo(CaptureRun *run) {
  threadRing.slots = run != nullptr ? run->slotArea : nullptr;
  threadRing.counters = run != nullptr ? &run->counters : nullptr;
}

// A registration refused because the name is taken on this thread (by a
// host of its own) is tried again by the next run.
static void RegisterThreadExit(void) {
  unsigned *registrations = CurrentInterpreterRegistrations();
  if (*registrations & INTERPRETER_HAS_CAPTURE_EXIT) return;
  std::memset(threadUserArea, 0, sizeof threadUserArea);
  CaptureRing *ringAddress = &threadRing;
  std::memcpy(threadUserArea, &ringAddress, sizeof ringAddress);
  APIRET rc =
      RexxRegisterExitExe(ZEP_RXSIO_EXIT_NAME, Zep_RXSIO_Exit, threadUserArea);
  if (rc == RXEXIT_OK || rc == RXEXIT_DUP)
    *registrations |= INTERPRETER_HAS_CAPTURE_EXIT;
}

void BeginCapture(CaptureRun *run) {
  std::memset(run, 0, sizeof *run);
  run->ring.slots = run->slotArea;
  run->ring.counters = &run->counters;
  run->outer = capturingRun;
  capturingRun = run;
  LeadThreadRingTo(run);
  RegisterThreadExit();
}

void EndCapture(CaptureRun *run) {
  capturingRun = run->outer;
  LeadThreadRingTo(capturingRun);
}

// Stores one line in the ring's next slot and advances the counters.
static void CaptureLine(CaptureRing *ring, const RXSTRING *line) {
  CaptureCounters *counters = ring->counters;
  char *slot = ring->slots + CAPTURE_SLOT_SIZE * counters->nextSlot;
  size_t length = line->strptr == nullptr ? 0 : line->strlength;
  size_t n =
      length <= CAPTURE_LINE_WHOLE_MAX ? length : CAPTURE_LINE_WHOLE_MAX + 1;
  // strncpy stops at a NUL inside the line, and never reads past n bytes,
  // which is within the line's counted length.
  if (n > 0) std::strncpy(slot, line->strptr, n);
  slot[n] = '\0';
  if (n == CAPTURE_LINE_WHOLE_MAX + 1)
    std::memset(slot + CAPTURE_CUT_KEEP, '.', 3);
  if (++counters->lineCount > CAPTURE_LINE_COUNT_MAX)
    counters->lineCount = CAPTURE_LINE_COUNT_RESTART;
  if (++counters->nextSlot > CAPTURE_SLOT_COUNT - 1) counters->nextSlot = 0;
}

// After the capture, the run's other units may take the request (console
// streams); without them the interpreter handles it as usual.
LONG APIENTRY Zep_RXSIO_Exit(LONG exitNumber, LONG subfunction,
                             PEXIT parameters) {
  CaptureRun *run = capturingRun;
  if (run == nullptr || parameters == nullptr) return RXEXIT_NOT_HANDLED;
  if (subfunction == RXSIOTRC) {
    const RXSIOTRC_PARM *trace = reinterpret_cast<RXSIOTRC_PARM *>(parameters);
    CaptureLine(&run->ring, &trace->rxsio_string);
  }
  return OfferStandardIo(subfunction, parameters);
}

static char *BuildReturnCodeMessage(long rc) {
  char *text = static_cast<char *>(AllocResultMemory(CAPTURE_RC_MESSAGE_SIZE));
  if (text == nullptr) return nullptr;
  std::snprintf(text, CAPTURE_RC_MESSAGE_SIZE,
                "..._jniRexxStart(): Rexx execution error has occurred (Rexx "
                "reported error # [%ld])!",
                rc);
  return text;
}

char *BuildCaptureErrorText(const CaptureRing *ring, long rc) {
  const CaptureCounters *counters = ring->counters;
  if (counters->lineCount < 1) return BuildReturnCodeMessage(rc);
  int k = counters->lineCount < CAPTURE_ERROR_LINES ? counters->lineCount
                                                    : CAPTURE_ERROR_LINES;
  const char *lines[CAPTURE_ERROR_LINES];
  size_t lengths[CAPTURE_ERROR_LINES];
  size_t total = 1;
  for (int i = 0; i < k; ++i) {
    int slot = ((counters->nextSlot - k + i) % CAPTURE_SLOT_COUNT +
                CAPTURE_SLOT_COUNT) %
               CAPTURE_SLOT_COUNT;
    // Every slot holds a terminator within its 512 bytes.
    lines[i] = ring->slots + CAPTURE_SLOT_SIZE * slot;
    lengths[i] = std::strlen(lines[i]);
    total += lengths[i] + 1;
  }
  char *text = static_cast<char *>(AllocResultMemory(total));
  if (text == nullptr) return nullptr;
  char *end = text;
  for (int i = 0; i < k; ++i) {
    std::memcpy(end, lines[i], lengths[i]);
    end += lengths[i];
    *end++ = '\n';
  }
  // The last line feed becomes the terminator: no line feed at the end.
  end[-1] = '\0';
  return text;
}
