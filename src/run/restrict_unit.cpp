// The restricted interpreter; see restrict_unit.h.
#include "run/restrict_unit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/capture_exit.h"

// The functions of this library that a restricted script may call: they
// reach Java only through the policy, or merely tell something.
static const char *const openFunctions[] = {"BSF",
                                            "BSFVERSION",
                                            "BSFINVOKEDBY",
                                            "BSFGETTID",
                                            "BSFQUERYREGISTEREDFUNCTIONS",
                                            "BSFQUERYALLFUNCTIONS"};

static int IsOpenFunction(const unsigned char *name, size_t length) {
  for (const char *open : openFunctions) {
    if (std::strlen(open) != length) continue;
    size_t i = 0;
    while (i < length &&
           (name[i] & 0xDF) == static_cast<unsigned char>(open[i]))
      ++i;
    if (i == length) return 1;
  }
  return 0;
}

// Writes `line` as a trace line of the run: into the capture ring and to
// the units that take trace lines (a run whose streams go to Java), or
// else, as the interpreter would, to standard error.
static void TraceLine(const char *line) {
  RXSIOTRC_PARM parameters;
  parameters.rxsio_string.strptr = const_cast<char *>(line);
  parameters.rxsio_string.strlength = static_cast<ULONG>(std::strlen(line));
  if (Zep_RXSIO_Exit(RXSIO, RXSIOTRC, reinterpret_cast<PEXIT>(&parameters)) ==
      RXEXIT_HANDLED)
    return;
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
}

static void Refuse(RestrictUnitState *state, const char *what,
                   const RXSTRING &detail, int errorNumber) {
  const char *text = detail.strptr == nullptr ? "" : detail.strptr;
  size_t length = detail.strptr == nullptr ? 0 : detail.strlength;
  char *line =
      state->report == nullptr
          ? nullptr
          : state->report(state->context, what, text, length, errorNumber);
  if (line != nullptr) {
    TraceLine(line);
    std::free(line);
    return;
  }
  char fallback[CAPTURE_SLOT_SIZE];
  std::snprintf(fallback, sizeof fallback,
                "Kelvane: the restricted interpreter refused a %s: '%.*s'",
                what, static_cast<int>(length > 400 ? 400 : length), text);
  TraceLine(fallback);
}

static RXSTRING RexxText(const char *text) {
  RXSTRING string;
  string.strptr = const_cast<char *>(text);
  string.strlength = static_cast<ULONG>(std::strlen(text));
  return string;
}

static void RefuseFile(void *data, const char *name) {
  RestrictUnitState *state = static_cast<RestrictUnitState *>(data);
  if (state->lastRefusedFile != nullptr &&
      std::strcmp(state->lastRefusedFile, name) == 0)
    return;
  std::free(state->lastRefusedFile);
  // Without memory for the copy, the next refusal is told again.
  state->lastRefusedFile = strdup(name);
  Refuse(state, "file", RexxText(name), 40);
}

static void RestrictBegin(RunRecord *run, void *data) {
  RestrictUnitState *state = static_cast<RestrictUnitState *>(data);
  run->callType |= RXRESTRICTED;
  state->files.refused = RefuseFile;
  state->files.context = state;
  state->lastRefusedFile = nullptr;
  switch (PrepareFileGuard()) {
    case FILE_GUARD_READY:
      // The run began with no guard (ExecuteRun), which puts back what
      // came before it.
      SwapThreadFileGuard(&state->files);
      break;
    case FILE_GUARD_FAILED:
      run->unguarded = 1;
      break;
    case FILE_GUARD_ABSENT:
      break;
  }
}

static void RestrictEnd(RunRecord *, void *data) {
  RestrictUnitState *state = static_cast<RestrictUnitState *>(data);
  SwapThreadFileGuard(nullptr);
  std::free(state->lastRefusedFile);
  state->lastRefusedFile = nullptr;
}

// A refused host command's return code, in the interpreter's buffer.
static void FailCommand(RXCMDHST_PARM *command) {
  command->rxcmd_flags.rxfcfail = 1;
  command->rxcmd_flags.rxfcerr = 0;
  if (command->rxcmd_retc.strptr != nullptr &&
      command->rxcmd_retc.strlength >= 2) {
    std::memcpy(command->rxcmd_retc.strptr, "-1", 2);
    command->rxcmd_retc.strlength = 2;
  } else {
    command->rxcmd_retc.strlength = 0;
  }
}

static LONG RestrictExit(RunRecord *, void *data, LONG number, LONG subfunction,
                         PEXIT parameters) {
  RestrictUnitState *state = static_cast<RestrictUnitState *>(data);
  switch (number) {
    case RXCMD: {
      RXCMDHST_PARM *command = reinterpret_cast<RXCMDHST_PARM *>(parameters);
      Refuse(state, "host command", command->rxcmd_command, 0);
      FailCommand(command);
      return RXEXIT_HANDLED;
    }
    case RXENV:
      if (subfunction == RXENVGET || subfunction == RXENVSET) {
        Refuse(state, "environment",
               reinterpret_cast<RXENVGET_PARM *>(parameters)->rxenv_name, 48);
        return RXEXIT_RAISE_ERROR;
      }
      // DIRECTORY() reads the working directory, and changes it when given
      // one.
      if (subfunction == RXCWDSET) {
        Refuse(state, "working directory",
               reinterpret_cast<RXCWDSET_PARM *>(parameters)->rxcwd_value, 48);
        return RXEXIT_RAISE_ERROR;
      }
      if (subfunction == RXCWDGET) {
        Refuse(state, "working directory", RexxText("directory()"), 48);
        return RXEXIT_RAISE_ERROR;
      }
      return RXEXIT_NOT_HANDLED;
    case RXFNC: {
      RXFNCCAL_PARM *call = reinterpret_cast<RXFNCCAL_PARM *>(parameters);
      if (IsOpenFunction(call->rxfnc_name, call->rxfnc_namel))
        return RXEXIT_NOT_HANDLED;
      RXSTRING name;
      name.strptr = reinterpret_cast<char *>(call->rxfnc_name);
      name.strlength = call->rxfnc_namel;
      Refuse(state, "external function", name, 43);
      call->rxfnc_flags.rxffnfnd = 1;
      return RXEXIT_HANDLED;
    }
    default:
      return RXEXIT_NOT_HANDLED;
  }
}

const RunUnit restrictUnit = {
    RestrictBegin,
    nullptr,
    nullptr,
    nullptr,
    RestrictEnd,
    RUN_EXIT_BIT(RXFNC) | RUN_EXIT_BIT(RXCMD) | RUN_EXIT_BIT(RXENV),
    RestrictExit};
