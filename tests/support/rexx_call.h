// Calls an external function handler as the interpreter does, outside any
// Rexx program, and tells what the function did with the result it was
// handed. Header-only, so that the test programs and the test's own
// function library loaded by regina can share it.
#ifndef KELVANE_TESTS_SUPPORT_REXX_CALL_H
#define KELVANE_TESTS_SUPPORT_REXX_CALL_H

#include <cstring>
#include <string>

#ifndef INCL_REXXSAA
#define INCL_REXXSAA
#endif
#include <rexxsaa.h>

// What a function did with its result: left it as it came, set no value
// (a null text), or set a text.
enum class RexxResultKind { kUnwritten, kNoValue, kText };

struct RexxCallOutcome {
  APIRET rc;
  RexxResultKind kind;
  std::string text;  // the result when kind is kText
};

// Calls `handler` with the interpreter's result buffer of RXAUTOBUFLEN
// bytes, filled with '#' so that a function cannot pass off what happens to
// lie there as its result. A longer result comes in memory that the caller
// owns; `release` frees it, as the interpreter would.
inline RexxCallOutcome CallRexxFunction(RexxFunctionHandler *handler, PCSZ name,
                                        ULONG argc, PRXSTRING argv,
                                        PCSZ queueName,
                                        void (*release)(void *)) {
  char buffer[RXAUTOBUFLEN];
  std::memset(buffer, '#', sizeof buffer);
  RXSTRING result = {RXAUTOBUFLEN, buffer};
  RexxCallOutcome outcome{handler(name, argc, argv, queueName, &result),
                          RexxResultKind::kText, ""};
  if (result.strptr == buffer && result.strlength == RXAUTOBUFLEN)
    outcome.kind = RexxResultKind::kUnwritten;
  else if (result.strptr == nullptr)
    outcome.kind = RexxResultKind::kNoValue;
  else
    outcome.text.assign(result.strptr, result.strlength);
  if (result.strptr != nullptr && result.strptr != buffer)
    release(result.strptr);
  return outcome;
}

// A call's code and its result as one text, for tests that compare both:
// "<unwritten>" or "<novalue>" when the function set no text.
struct RexxOutcomeText {
  APIRET rc;
  std::string result;
};

inline RexxOutcomeText AsText(const RexxCallOutcome &outcome) {
  switch (outcome.kind) {
    case RexxResultKind::kUnwritten:
      return {outcome.rc, "<unwritten>"};
    case RexxResultKind::kNoValue:
      return {outcome.rc, "<novalue>"};
    case RexxResultKind::kText:
      break;
  }
  return {outcome.rc, outcome.text};
}

#endif
