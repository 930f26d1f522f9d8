// Linux variant of the interpreter's per-thread input.
//
// A stand-in is a C stream of the C library's own (fopencookie) that reads
// through the caller's callback. To let one thread's interpreter read it in
// place of stdin, the interpreter library's calls of the C library's stream
// functions are redirected, once, to wrappers here
// (interpreter_slots_linux.h). A wrapper passes every call on unchanged,
// except a call about stdin on a thread that has a stand-in: that one it
// makes about the stand-in. Other libraries, and every other thread's calls
// through the interpreter, reach the C library as before, and file
// descriptor 0 is never changed. Where the calls cannot be redirected,
// OpenInputStandIn answers null.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/input_platform.h"
#include "platform/interpreter_slots_linux.h"

struct InputStandIn {
  FILE *stream;  // opened at the first use: most scripts never read
  InputRead read;
  void *context;
};

// The calling thread's stand-in stream, or null for stdin.
static thread_local InputStandIn *threadInput = nullptr;

static FILE *StandInStream(InputStandIn *standIn);

// A stand-in whose stream cannot be opened leaves the call on stdin, as
// no stand-in would.
static FILE *Pick(FILE *stream) {
  InputStandIn *own = threadInput;
  if (own == nullptr || stream != stdin) return stream;
  FILE *standIn = StandInStream(own);
  return standIn != nullptr ? standIn : stream;
}

// --- The wrappers ---
//
// Each real function is the one the interpreter library was bound to, so a
// passed-on call goes exactly where it went before.

typedef int (*StreamIntFn)(FILE *);
typedef int (*UngetcFn)(int, FILE *);
typedef char *(*FgetsFn)(char *, int, FILE *);
typedef size_t (*FreadFn)(void *, size_t, size_t, FILE *);
typedef size_t (*FreadChkFn)(void *, size_t, size_t, size_t, FILE *);
typedef void (*ClearerrFn)(FILE *);
typedef int (*FseekFn)(FILE *, long, int);
typedef int (*FseekoFn)(FILE *, off_t, int);
typedef long (*FtellFn)(FILE *);
typedef off_t (*FtelloFn)(FILE *);
typedef int (*FxstatFn)(int, int, struct stat *);
typedef int (*FstatFn)(int, struct stat *);

static StreamIntFn realGetc, realFgetc, realFeof, realFerror, realFileno;
static UngetcFn realUngetc;
static FgetsFn realFgets;
static FreadFn realFread;
static FreadChkFn realFreadChk;
static ClearerrFn realClearerr;
static FseekFn realFseek;
static FseekoFn realFseeko;
static FtellFn realFtell;
static FtelloFn realFtello;
static FxstatFn realFxstat;
static FstatFn realFstat;

static int WrapGetc(FILE *s) { return RealFunction(realGetc)(Pick(s)); }
static int WrapFgetc(FILE *s) { return RealFunction(realFgetc)(Pick(s)); }
static int WrapFeof(FILE *s) { return RealFunction(realFeof)(Pick(s)); }
static int WrapFerror(FILE *s) { return RealFunction(realFerror)(Pick(s)); }
static int WrapUngetc(int c, FILE *s) {
  return RealFunction(realUngetc)(c, Pick(s));
}
static char *WrapFgets(char *b, int n, FILE *s) {
  return RealFunction(realFgets)(b, n, Pick(s));
}
static size_t WrapFread(void *b, size_t z, size_t n, FILE *s) {
  return RealFunction(realFread)(b, z, n, Pick(s));
}
static size_t WrapFreadChk(void *b, size_t l, size_t z, size_t n, FILE *s) {
  return RealFunction(realFreadChk)(b, l, z, n, Pick(s));
}
static void WrapClearerr(FILE *s) { RealFunction(realClearerr)(Pick(s)); }
static int WrapFseek(FILE *s, long o, int w) {
  return RealFunction(realFseek)(Pick(s), o, w);
}
static int WrapFseeko(FILE *s, off_t o, int w) {
  return RealFunction(realFseeko)(Pick(s), o, w);
}
static long WrapFtell(FILE *s) { return RealFunction(realFtell)(Pick(s)); }
static off_t WrapFtello(FILE *s) { return RealFunction(realFtello)(Pick(s)); }

// A stand-in has no file descriptor: its fileno is -1. The interpreter
// measures the default input with fstat on that number (chars()) and uses
// the answer without checking it, so on a thread with a stand-in fstat of
// -1 tells an empty transient stream, as a pipe does.
static int WrapFileno(FILE *s) { return RealFunction(realFileno)(Pick(s)); }
static int StandInStat(struct stat *buffer) {
  std::memset(buffer, 0, sizeof *buffer);
  buffer->st_mode = S_IFIFO | S_IRUSR;
  return 0;
}
static int WrapFxstat(int version, int fd, struct stat *buffer) {
  if (fd == -1 && threadInput != nullptr) return StandInStat(buffer);
  return RealFunction(realFxstat)(version, fd, buffer);
}
static int WrapFstat(int fd, struct stat *buffer) {
  if (fd == -1 && threadInput != nullptr) return StandInStat(buffer);
  return RealFunction(realFstat)(fd, buffer);
}

static const Interposed interposed[] = {
    INTERPOSED("getc", realGetc, WrapGetc),
    INTERPOSED("fgetc", realFgetc, WrapFgetc),
    INTERPOSED("ungetc", realUngetc, WrapUngetc),
    INTERPOSED("fgets", realFgets, WrapFgets),
    INTERPOSED("fread", realFread, WrapFread),
    INTERPOSED("__fread_chk", realFreadChk, WrapFreadChk),
    INTERPOSED("feof", realFeof, WrapFeof),
    INTERPOSED("ferror", realFerror, WrapFerror),
    INTERPOSED("clearerr", realClearerr, WrapClearerr),
    INTERPOSED("fileno", realFileno, WrapFileno),
    INTERPOSED("fseek", realFseek, WrapFseek),
    INTERPOSED("fseeko", realFseeko, WrapFseeko),
    INTERPOSED("ftell", realFtell, WrapFtell),
    INTERPOSED("ftello", realFtello, WrapFtello),
    INTERPOSED("__fxstat", realFxstat, WrapFxstat),
    INTERPOSED("fstat", realFstat, WrapFstat),
};

static int WrappersInstalled(void) {
  static std::once_flag once;
  static int installed = 0;
  std::call_once(once, [] {
    installed = InterposeInInterpreter(
        interposed, sizeof interposed / sizeof interposed[0]);
  });
  return installed;
}

// --- Stand-ins ---

static ssize_t ReadStandIn(void *cookie, char *buffer, size_t size) {
  InputStandIn *standIn = static_cast<InputStandIn *>(cookie);
  return static_cast<ssize_t>(standIn->read(standIn->context, buffer, size));
}

static FILE *StandInStream(InputStandIn *standIn) {
  if (standIn->stream == nullptr) {
    cookie_io_functions_t functions;
    std::memset(&functions, 0, sizeof functions);
    functions.read = ReadStandIn;
    standIn->stream = fopencookie(standIn, "r", functions);
  }
  return standIn->stream;
}

InputStandIn *OpenInputStandIn(InputRead read, void *context) {
  if (!WrappersInstalled()) return nullptr;
  InputStandIn *standIn =
      static_cast<InputStandIn *>(std::calloc(1, sizeof *standIn));
  if (standIn == nullptr) return nullptr;
  standIn->read = read;
  standIn->context = context;
  return standIn;
}

void CloseInputStandIn(InputStandIn *standIn) {
  if (standIn == nullptr) return;
  if (standIn->stream != nullptr) std::fclose(standIn->stream);
  std::free(standIn);
}

InputStandIn *SwapThreadInput(InputStandIn *standIn) {
  InputStandIn *before = threadInput;
  threadInput = standIn;
  return before;
}

char *ReadStandInLine(InputStandIn *standIn, size_t *length) {
  char *line = nullptr;
  size_t capacity = 0;
  FILE *stream = StandInStream(standIn);
  ssize_t got = stream == nullptr ? -1 : getline(&line, &capacity, stream);
  if (got < 0) {
    std::free(line);
    return nullptr;
  }
  if (got > 0 && line[got - 1] == '\n') --got;
  *length = static_cast<size_t>(got);
  return line;
}
