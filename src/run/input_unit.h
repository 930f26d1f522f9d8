// The default input of a script run for Java, from a source of lines.
//
// For the length of the run the unit stands in for the interpreter's stdin
// on the run's thread (input_platform.h), so that linein(), charin(),
// lines(), chars(), PARSE LINEIN and PARSE EXTERNAL read the source, and it
// serves the terminal reads of PULL and interactive trace (RXSIOTRD,
// RXSIODTR) from the same stand-in: the two kinds of reading share one
// position in the input, and neither reads ahead of what the script asks
// for by more than the line it is in. Where the platform has no stand-in,
// the unit does nothing and the terminal reads pass on to the next unit.
#ifndef KELVANE_JAVA_INPUT_UNIT_H
#define KELVANE_JAVA_INPUT_UNIT_H

#include <cstddef>

#include "platform/input_platform.h"
#include "run/run_record.h"

// Gives the next line of input, without its line end, as a malloc'd text of
// `*length` bytes that the unit frees; null at the end of input.
typedef char *(*NextInputLine)(void *context, size_t *length);

struct InputUnitState {
  NextInputLine nextLine;
  void *context;
  // Set by the unit while the run lasts.
  InputStandIn *standIn;
  // The line taken from the source, with its line feed, and how much of it
  // the interpreter has read; the source has ended once `ended` is set.
  char *line;
  size_t lineLength, lineRead;
  int ended;
};

// Prepares `state` for one run; its other fields start empty.
void InitInputUnit(InputUnitState *state, NextInputLine nextLine,
                   void *context);

extern const RunUnit inputUnit;

// Answers a terminal read of the interpreter with `text` (null: an empty
// line). A text longer than the interpreter's buffer goes into storage of
// the interpreter's own.
void AnswerTerminalRead(RXSTRING *answer, const char *text, size_t length);

#endif
