// Linux variant of the run platform: a real-time signal carries a halt
// request to the script's thread, and a memory file stands in for standard
// error while a script is parsed.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/rexx_api.h"
#include "platform/run_platform.h"

// A real-time signal that neither the C library nor the Java VM uses.
static int HaltSignal(void) { return SIGRTMIN + 5; }

static void (*haltSignalHandler)(void) = nullptr;
static std::once_flag haltSignalInstalled;

static void OnHaltSignal(int) {
  int savedErrno = errno;
  if (haltSignalHandler != nullptr) haltSignalHandler();
  errno = savedErrno;
}

uintptr_t CurrentRunThread(void) {
  return static_cast<uintptr_t>(pthread_self());
}

int SignalThread(uintptr_t thread, void (*onSignal)(void)) {
  std::call_once(haltSignalInstalled, [onSignal] {
    haltSignalHandler = onSignal;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnHaltSignal;
    // Interrupted system calls of the script's thread (Java waiting inside a
    // BSF call) carry on.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(HaltSignal(), &action, nullptr);
  });
  return pthread_kill(static_cast<pthread_t>(thread), HaltSignal()) == 0;
}

// The thread's handler raises the halt, where it can.
void SignalHaltToThread(uintptr_t thread, void (*onHaltSignal)(void)) {
  SignalThread(thread, onHaltSignal);
}

// The low end of a thread's stack does not move: it is asked once per
// thread. For the process's first thread the C library reckons it from the
// stack's size limit.
size_t ThreadStackRoom(void) {
  static thread_local uintptr_t low = 0;
  if (low == 0) {
    pthread_attr_t attributes;
    void *address = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      if (pthread_attr_getstack(&attributes, &address, &size) != 0)
        address = nullptr;
      pthread_attr_destroy(&attributes);
    }
    // 1: unknown, and not asked again.
    low = address == nullptr ? 1 : reinterpret_cast<uintptr_t>(address);
  }
  char here = 0;
  uintptr_t top = reinterpret_cast<uintptr_t>(&here);
  return low > 1 && top > low ? top - low : 0;
}

// Regina halts the calling thread's interpreter whatever the ids say; it
// only stores its halt flag.
void HaltThisThread(void) { RexxSetHalt(0, 0); }

// --- Standard error while a script is parsed ---
//
// One memory file serves every capture of the process; it is emptied after
// each. The lock serialises the captures of all threads.

static std::mutex stderrCaptureLock;
static int savedStderr = -1;
static int captureFile = -1;
static int capturing = 0;

int BeginStderrCapture(void) {
  stderrCaptureLock.lock();
  if (captureFile < 0) captureFile = memfd_create("kelvane-parse", MFD_CLOEXEC);
  // Standard error as it is now, which the program may have changed since
  // the last capture.
  savedStderr = captureFile < 0 ? -1 : fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  std::fflush(stderr);
  if (savedStderr < 0 || dup2(captureFile, STDERR_FILENO) < 0) {
    if (savedStderr >= 0) close(savedStderr);
    savedStderr = -1;
    stderrCaptureLock.unlock();
    return 0;
  }
  capturing = 1;
  return 1;
}

// Reads what the memory file holds into a malloc'd, NUL-terminated text and
// empties the file.
static char *TakeCaptureFile(int fd, size_t *length) {
  off_t size = lseek(fd, 0, SEEK_CUR);
  char *text = nullptr;
  if (size > 0) {
    text = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
    ssize_t got = text == nullptr ? -1 : pread(fd, text, static_cast<size_t>(size), 0);
    if (got < 0) {
      std::free(text);
      text = nullptr;
    } else {
      text[got] = '\0';
      *length = static_cast<size_t>(got);
    }
    if (ftruncate(fd, 0) != 0) {
      // The next capture still starts at 0 and reads only what it wrote.
    }
  }
  lseek(fd, 0, SEEK_SET);
  return text;
}

// The interpreter's error lines start with "Error "; every other line goes
// on to the real standard error, in order.
static char *SplitInterpreterLines(char *all, size_t length) {
  char *mine = static_cast<char *>(std::malloc(length + 1));
  size_t kept = 0;
  for (char *line = all; line < all + length;) {
    char *end = static_cast<char *>(std::memchr(line, '\n', all + length - line));
    size_t n = (end == nullptr ? all + length : end + 1) - line;
    if (mine != nullptr && std::strncmp(line, "Error ", 6) == 0) {
      std::memcpy(mine + kept, line, n);
      kept += n;
    } else if (write(STDERR_FILENO, line, n) < 0) {
      // Standard error is gone: nothing else can be told.
    }
    line += n;
  }
  if (mine == nullptr) return nullptr;
  if (kept == 0) {
    std::free(mine);
    return nullptr;
  }
  mine[kept] = '\0';
  return mine;
}

char *EndStderrCapture(void) {
  if (!capturing) return nullptr;
  std::fflush(stderr);
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  savedStderr = -1;
  capturing = 0;
  size_t length = 0;
  char *all = TakeCaptureFile(captureFile, &length);
  stderrCaptureLock.unlock();
  if (all == nullptr) return nullptr;
  char *mine = SplitInterpreterLines(all, length);
  std::free(all);
  return mine;
}

// --- The image cache's lock ---

static std::mutex imageCacheLock;

void LockImageCache(void) { imageCacheLock.lock(); }

void UnlockImageCache(void) { imageCacheLock.unlock(); }

// Regina's ReginaVersion fills an empty RXSTRING with storage of its own.
const char *InterpreterVersion(void) {
  static const std::string version = [] {
    RXSTRING text = {0, nullptr};
    ReginaVersion(&text);
    std::string copy =
        text.strptr == nullptr ? std::string() : std::string(text.strptr, text.strlength);
    if (text.strptr != nullptr) RexxFreeMemory(text.strptr);
    return copy;
  }();
  return version.c_str();
}
