// The trace-line capture of a script run for Java: the ring that the
// standard-I/O exit handler fills while the script runs, and the error text
// that is made from it when the run fails. Used by jniRexxStart.
#ifndef KELVANE_JAVA_CAPTURE_EXIT_H
#define KELVANE_JAVA_CAPTURE_EXIT_H

#include <cstdint>

#include "platform/rexx_api.h"

// The one exit name of the whole process.
#define ZEP_RXSIO_EXIT_NAME "Zep_RXSIO_Exit"

enum {
  CAPTURE_SLOT_COUNT = 4,
  CAPTURE_SLOT_SIZE = 512,
  // A line of this many bytes is still stored whole; a longer one is cut to
  // its first CAPTURE_CUT_KEEP bytes followed by "...".
  CAPTURE_LINE_WHOLE_MAX = 510,
  CAPTURE_CUT_KEEP = 508,
  // lineCount restarts at CAPTURE_LINE_COUNT_RESTART once it passes
  // CAPTURE_LINE_COUNT_MAX, so it never overflows and never looks empty.
  CAPTURE_LINE_COUNT_MAX = 2000000,
  CAPTURE_LINE_COUNT_RESTART = 5,
  // The error text shows at most this many of the newest lines.
  CAPTURE_ERROR_LINES = 3,
  CAPTURE_USER_AREA_SIZE = 8,
  CAPTURE_RC_MESSAGE_SIZE = 512
};

struct CaptureCounters {
  int32_t lineCount;  // lines captured so far
  int32_t nextSlot;   // slot 0..3 that receives the next line
};

// What the handler writes through: the slot area and the counter pair.
struct CaptureRing {
  char *slots;
  CaptureCounters *counters;
};

// All storage of one run's capture. It lives in the frame of the run that
// owns it and nothing of it comes from the heap.
struct CaptureRun {
  char slotArea[CAPTURE_SLOT_COUNT * CAPTURE_SLOT_SIZE];
  CaptureCounters counters;
  CaptureRing ring;
  // The run that captured on this thread before this one began: the run
  // that a nested run interrupts, or null.
  CaptureRun *outer;
};

// The RXSIO exit handler. It copies each trace line (RXSIOTRC) into the ring
// of the run that is capturing on the calling thread, then offers the
// request to the other units of that run (run_record.h). The capture itself
// never consumes a line: unless a unit takes it (a run whose console streams
// go to Java), it answers RXEXIT_NOT_HANDLED and the interpreter still
// writes the line itself, as it always does for jniRexxStart. With no
// capturing run on the thread it writes nothing.
LONG APIENTRY Zep_RXSIO_Exit(LONG exitNumber, LONG subfunction,
                             PEXIT parameters);

// BeginCapture clears `run` and makes it the calling thread's
// capturing run, registering the exit on the thread's first run; EndCapture
// gives the thread back to the run that captured before. The exit stays
// registered on the thread, its user area leading to a ring record of the
// thread that leads to the capturing run's slots and counters, and to none
// between runs. The pair brackets one RexxStart on the calling thread;
// nested pairs end innermost first.
void BeginCapture(CaptureRun *run);
void EndCapture(CaptureRun *run);

// The exit list that names the capture exit, for RexxStart.
const RXSYSEXIT *CaptureExitList(void);

// The message of a failed run: the newest captured lines (at most three)
// joined by line feeds, or the return-code message when no line was
// captured. The text comes from AllocResultMemory and the caller releases it
// with FreeResultMemory; null when memory is exhausted.
char *BuildCaptureErrorText(const CaptureRing *ring, long rc);

#endif
