// The run's default input from a source of lines; see input_unit.h.
#include "run/input_unit.h"

#include <cstdlib>
#include <cstring>

#include "text/owned_memory.h"

void InitInputUnit(InputUnitState *state, NextInputLine nextLine,
                   void *context) {
  std::memset(state, 0, sizeof *state);
  state->nextLine = nextLine;
  state->context = context;
}

// The stand-in's reads: the rest of the current line, then the next one.
static size_t ReadInput(void *data, char *buffer, size_t size) {
  InputUnitState *state = static_cast<InputUnitState *>(data);
  if (state->lineRead == state->lineLength) {
    if (state->ended) return 0;
    std::free(state->line);
    state->line = nullptr;
    state->lineLength = state->lineRead = 0;
    size_t length = 0;
    MallocText text(state->nextLine(state->context, &length));
    char *line =
        text == nullptr
            ? nullptr
            : static_cast<char *>(std::realloc(text.get(), length + 1));
    if (line == nullptr) {
      // The end of input, or no memory for the line: either way no more.
      state->ended = 1;
      return 0;
    }
    // The line is the text, moved; the state owns it from here.
    text.release();
    line[length] = '\n';
    state->line = line;
    state->lineLength = length + 1;
  }
  size_t n = state->lineLength - state->lineRead;
  if (n > size) n = size;
  std::memcpy(buffer, state->line + state->lineRead, n);
  state->lineRead += n;
  return n;
}

void AnswerTerminalRead(RXSTRING *answer, const char *text, size_t length) {
  if (text != nullptr && length > answer->strlength) {
    // The interpreter's buffer is too small: it takes storage of its own.
    char *bigger = static_cast<char *>(RexxAllocateMemory(length));
    if (bigger == nullptr) {
      length = answer->strlength;
    } else {
      answer->strptr = bigger;
    }
  }
  if (text != nullptr && answer->strptr != nullptr)
    std::memcpy(answer->strptr, text, length);
  answer->strlength = text == nullptr ? 0 : length;
}

static void InputBegin(RunRecord *, void *data) {
  InputUnitState *state = static_cast<InputUnitState *>(data);
  state->standIn = OpenInputStandIn(ReadInput, state);
  // The run began on the process's input (ExecuteRun) and puts back what
  // came before it.
  if (state->standIn != nullptr) SwapThreadInput(state->standIn);
}

static LONG InputStandardIo(RunRecord *, void *data, LONG subfunction,
                            PEXIT parameters) {
  InputUnitState *state = static_cast<InputUnitState *>(data);
  if (state->standIn == nullptr) return RXEXIT_NOT_HANDLED;
  RXSTRING *answer;
  if (subfunction == RXSIOTRD)
    answer = &reinterpret_cast<RXSIOTRD_PARM *>(parameters)->rxsiotrd_retc;
  else if (subfunction == RXSIODTR)
    answer = &reinterpret_cast<RXSIODTR_PARM *>(parameters)->rxsiodtr_retc;
  else
    return RXEXIT_NOT_HANDLED;
  size_t length = 0;
  MallocText line(ReadStandInLine(state->standIn, &length));
  AnswerTerminalRead(answer, line.get(), length);
  return RXEXIT_HANDLED;
}

static void InputEnd(RunRecord *, void *data) {
  InputUnitState *state = static_cast<InputUnitState *>(data);
  if (state->standIn != nullptr) {
    // Never a closed stand-in in the thread's place.
    SwapThreadInput(nullptr);
    CloseInputStandIn(state->standIn);
    state->standIn = nullptr;
  }
  std::free(state->line);
  state->line = nullptr;
}

const RunUnit inputUnit = {
    InputBegin, InputStandardIo, nullptr, nullptr, InputEnd, 0, nullptr};
