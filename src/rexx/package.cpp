// The package as a whole: registering and dropping it, and the two queries
// that report it to a Rexx program through a stem. Which functions it holds
// is rexx/package_table.h.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "rexx/functions.h"
#include "rexx/package_table.h"
#include "rexx/result_codes.h"
#include "run/regina_guards.h"
#include "text/jnu.h"
#include "vm/teardown.h"

void RegisterJavaFunctionsOnThisThread(void) {
  if (RexxQueryFunction("BSF") == RXFUNC_OK) return;
  for (int i = 0; i < API_FNC_JAVA_COUNT; ++i)
    RexxRegisterFunctionExe(ApiFncTable4Java[i], PApiFncTable4Java[i]);
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfLoadFuncs(PCSZ name, ULONG argc,
                                               PRXSTRING argv, PCSZ queue,
                                               PRXSTRING result) {
  // The program that loads the package runs in an interpreter that Java's
  // runs never get to prepare.
  GiveTracebackRoom();
  // BSF marks the whole package: if it is there, someone (the program or
  // Java) has registered the package already.
  if (RexxQueryFunction("BSF") != RXFUNC_NOTREG) {
    std::fprintf(stderr,
                 "BsfLoadFuncs(): 'BSF' already registered, aborting!\n");
    return RefuseCall(result, LOAD_FUNCS_BSF_REGISTERED);
  }
  long sum = 0;
  for (int i = 0; i < API_FNC_LOAD_COUNT; ++i) {
    APIRET rc = RexxRegisterFunctionExe(ApiFncTable[i], PApiFncTable[i]);
    if (rc != 0) {
      std::fprintf(stderr,
                   "BsfLoadFuncs(): error '%d' while registering function "
                   "'%s'\n",
                   static_cast<int>(rc), ApiFncTable[i]);
      sum += static_cast<long>(rc);
    }
  }
  if (sum != 0) return RefuseCall(result, LOAD_FUNCS_REGISTRATION_FAILED);
  SetShortResult(result, "0");
  return REXX_CALL_OK;
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfDropFuncs(PCSZ name, ULONG argc,
                                               PRXSTRING argv, PCSZ queue,
                                               PRXSTRING result) {
  if (currentJVM != nullptr) {
    // The functions stay registered while Java cannot be unloaded.
    jint destroyed = 0;
    int teardown = TearDownJavaWhenIdle(&destroyed);
    if (teardown != TEARDOWN_DONE) {
      ReportTeardownRefused("BsfDropFuncs", teardown);
      return RefuseCall(result, DROP_FUNCS_JAVA_BUSY);
    }
  }
  long sum = 0;
  for (int i = 0; i < API_FNC_COUNT; ++i) {
    APIRET rc = RexxDeregisterFunction(ApiFncTable[i]);
    if (rc != 0) {
      std::fprintf(stderr,
                   "BsfDropFuncs(): error '%d' while deregistering function "
                   "'%s'\n",
                   static_cast<int>(rc), ApiFncTable[i]);
      sum += static_cast<long>(rc);
    }
  }
  if (sum != 0) return RefuseCall(result, DROP_FUNCS_DEREGISTRATION_FAILED);
  SetShortResult(result, "0");
  return REXX_CALL_OK;
}

// Longest stem a caller may name: with ten digits and the terminator it
// fills a 255-byte variable name exactly.
enum { STEM_MAX_LENGTH = 244, STEM_BUFFER_SIZE = 255 };
// Of a refused stem name, at most this much is shown.
enum { STEM_SHOWN_MAX = 250 };

// Picks the stem for a query: the first argument when it has text, else the
// function's default. Returns 0, having written the refusal, when the given
// stem is too long or holds a NUL (the names are formed as C strings, so the
// NUL would cut them and name other variables). The stem comes back
// upper-cased, since the variable pool's direct interface takes names
// exactly as given.
static int ChooseStem(const char *function, const char *defaultStem, ULONG argc,
                      const RXSTRING *argv, char *stem) {
  if (argc >= 1 && argv[0].strptr != nullptr && argv[0].strlength != 0) {
    ULONG length = argv[0].strlength;
    if (length > STEM_MAX_LENGTH) {
      // The argument is counted, not terminated: print at most its length,
      // and of a name far too long only its start.
      int shown =
          length > STEM_SHOWN_MAX ? STEM_SHOWN_MAX : static_cast<int>(length);
      std::fprintf(stderr,
                   "%s(): supplied stem name ('%.*s%s') too long ('%lu' "
                   "characters exceed the maximum of 244 characters), "
                   "aborting!\n",
                   function, shown, argv[0].strptr,
                   length > STEM_SHOWN_MAX ? "..." : "",
                   static_cast<unsigned long>(length));
      return 0;
    }
    const void *nul = std::memchr(argv[0].strptr, '\0', length);
    if (nul != nullptr) {
      std::fprintf(stderr,
                   "%s(): supplied stem name contains a NUL character (at "
                   "position %lu), aborting!\n",
                   function,
                   static_cast<unsigned long>(static_cast<const char *>(nul) -
                                              argv[0].strptr + 1));
      return 0;
    }
    std::memcpy(stem, argv[0].strptr, length);
    stem[length] = '\0';
  } else {
    std::snprintf(stem, STEM_BUFFER_SIZE, "%s", defaultStem);
  }
  UpperCaseInPlace(stem);
  return 1;
}

// Sets stem+index to `value`. A variable that the pool refuses is passed
// over: the queries report through what they could set.
static void SetStemVariable(const char *stem, unsigned index,
                            const char *value) {
  char name[STEM_BUFFER_SIZE];
  int length = std::snprintf(name, sizeof name, "%s%u", stem, index);
  // A stem of at most 244 characters always fits; a cut name would name
  // another variable.
  if (length < 0 || static_cast<size_t>(length) >= sizeof name) return;
  SetRexxVariable(name, static_cast<ULONG>(length), value,
                  static_cast<ULONG>(std::strlen(value)));
}

static void SetStemCount(const char *stem, unsigned count) {
  char text[10];
  std::snprintf(text, sizeof text, "%u", count);
  SetStemVariable(stem, 0, text);
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfQueryAllFunctions(PCSZ name, ULONG argc,
                                                       PRXSTRING argv,
                                                       PCSZ queue,
                                                       PRXSTRING result) {
  char stem[STEM_BUFFER_SIZE];
  if (!ChooseStem("BsfQueryAllFunctions", "BsfQueryAllFunctions.", argc, argv,
                  stem))
    return RefuseCall(result, QUERY_ALL_STEM_REFUSED);
  for (unsigned i = 0; i < API_FNC_COUNT; ++i)
    SetStemVariable(stem, i + 1, ApiFncTableOrdered[i]);
  SetStemCount(stem, API_FNC_COUNT);
  SetShortResult(result, "0");
  return REXX_CALL_OK;
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfQueryRegisteredFunctions(
    PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result) {
  char stem[STEM_BUFFER_SIZE];
  if (!ChooseStem("BsfQueryRegisteredFunctions", "BsfQueryRegisteredFunctions.",
                  argc, argv, stem))
    return RefuseCall(result, QUERY_REGISTERED_STEM_REFUSED);
  // Entries beyond the new count are left as an earlier call set them; the
  // count tells the program how many are current.
  unsigned count = 0;
  for (unsigned i = 0; i < API_FNC_COUNT; ++i) {
    if (RexxQueryFunction(ApiFncTableOrdered[i]) != RXFUNC_OK) continue;
    ++count;
    SetStemVariable(stem, count, ApiFncTableOrdered[i]);
  }
  SetStemCount(stem, count);
  SetShortResult(result, "0");
  return REXX_CALL_OK;
}
