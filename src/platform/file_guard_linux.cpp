// Linux variant of the interpreter's file guard.
//
// The interpreter library's calls of the C library functions that take a
// file's name are redirected, once, to wrappers here
// (interpreter_slots_linux.h). A wrapper passes every call on unchanged,
// except on a thread that has a guard: there it tells the guard and fails
// the call. The list holds each name Regina 3.6 uses for opening, stating,
// testing, resolving and removing a file, and the large-file and newer C
// library names that other builds of it import in their place.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/file_guard.h"
#include "platform/interpreter_slots_linux.h"

static thread_local const FileGuard *threadGuard = nullptr;

// Whether the calling thread's interpreter is kept from `name`; the guard
// is told, and errno set last, so that nothing the guard does changes it.
static int Refused(const char *name) {
  const FileGuard *guard = threadGuard;
  if (guard == nullptr) return 0;
  if (guard->refused != nullptr)
    guard->refused(guard->context, name != nullptr ? name : "");
  errno = ENAMETOOLONG;
  return 1;
}

// --- The wrappers ---

typedef FILE *(*OpenFn)(const char *, const char *);
typedef int (*VersionedStatFn)(int, const char *, struct stat *);
typedef int (*VersionedStat64Fn)(int, const char *, struct stat64 *);
typedef int (*StatFn)(const char *, struct stat *);
typedef int (*Stat64Fn)(const char *, struct stat64 *);
typedef int (*AccessFn)(const char *, int);
typedef char *(*RealpathFn)(const char *, char *);
typedef int (*UnlinkFn)(const char *);

static OpenFn realFopen, realFopen64;
static VersionedStatFn realXstat, realLxstat;
static VersionedStat64Fn realXstat64, realLxstat64;
static StatFn realStat, realLstat;
static Stat64Fn realStat64, realLstat64;
static AccessFn realAccess;
static RealpathFn realRealpath;
static UnlinkFn realUnlink;

template <OpenFn *real>
static FILE *WrapOpen(const char *name, const char *mode) {
  return Refused(name) ? nullptr : RealFunction(*real)(name, mode);
}

template <typename Buffer, int (**real)(int, const char *, Buffer *)>
static int WrapVersionedStat(int version, const char *name, Buffer *buffer) {
  return Refused(name) ? -1 : RealFunction(*real)(version, name, buffer);
}

template <typename Buffer, int (**real)(const char *, Buffer *)>
static int WrapStat(const char *name, Buffer *buffer) {
  return Refused(name) ? -1 : RealFunction(*real)(name, buffer);
}

static int WrapAccess(const char *name, int mode) {
  return Refused(name) ? -1 : RealFunction(realAccess)(name, mode);
}

static int WrapUnlink(const char *name) {
  return Refused(name) ? -1 : RealFunction(realUnlink)(name);
}

// Regina uses the resolved buffer whatever realpath answers, so a refusal
// leaves the name there as it was given: it tells nothing, and the
// interpreter never reads what the buffer held before.
static char *WrapRealpath(const char *name, char *resolved) {
  if (!Refused(name)) return RealFunction(realRealpath)(name, resolved);
  if (resolved != nullptr) {
    size_t length = name == nullptr ? 0 : strnlen(name, PATH_MAX - 1);
    if (length > 0) std::memcpy(resolved, name, length);
    resolved[length] = '\0';
  }
  return nullptr;
}

static const Interposed interposed[] = {
    INTERPOSED("fopen", realFopen, WrapOpen<&realFopen>),
    INTERPOSED("fopen64", realFopen64, WrapOpen<&realFopen64>),
    INTERPOSED("__xstat", realXstat,
               (WrapVersionedStat<struct stat, &realXstat>)),
    INTERPOSED("__lxstat", realLxstat,
               (WrapVersionedStat<struct stat, &realLxstat>)),
    INTERPOSED("__xstat64", realXstat64,
               (WrapVersionedStat<struct stat64, &realXstat64>)),
    INTERPOSED("__lxstat64", realLxstat64,
               (WrapVersionedStat<struct stat64, &realLxstat64>)),
    INTERPOSED("stat", realStat, (WrapStat<struct stat, &realStat>)),
    INTERPOSED("lstat", realLstat, (WrapStat<struct stat, &realLstat>)),
    INTERPOSED("stat64", realStat64, (WrapStat<struct stat64, &realStat64>)),
    INTERPOSED("lstat64", realLstat64, (WrapStat<struct stat64, &realLstat64>)),
    INTERPOSED("access", realAccess, WrapAccess),
    INTERPOSED("realpath", realRealpath, WrapRealpath),
    INTERPOSED("unlink", realUnlink, WrapUnlink),
};

FileGuarding PrepareFileGuard(void) {
  static std::once_flag once;
  static FileGuarding guarding = FILE_GUARD_FAILED;
  std::call_once(once, [] {
    if (InterposeInInterpreter(interposed,
                               sizeof interposed / sizeof interposed[0]))
      guarding = FILE_GUARD_READY;
  });
  return guarding;
}

const FileGuard *SwapThreadFileGuard(const FileGuard *guard) {
  const FileGuard *before = threadGuard;
  threadGuard = guard;
  return before;
}
