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
static std::string capturedProgram;  // whose lines the capture keeps

int BeginStderrCapture(const char *programName) {
  stderrCaptureLock.lock();
  capturedProgram = programName;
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
    ssize_t got =
        text == nullptr ? -1 : pread(fd, text, static_cast<size_t>(size), 0);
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

// The length of "Error " and the digits after it at `line` (`n` bytes), or
// 0 when the line does not start so.
static size_t ErrorNumberEnd(const char *line, size_t n) {
  if (n < 6 || std::strncmp(line, "Error ", 6) != 0) return 0;
  size_t at = 6;
  while (at < n && line[at] >= '0' && line[at] <= '9') ++at;
  return at > 6 ? at : 0;
}

// Whether the line is the interpreter's first error line about `program`:
// "Error N running "PROGRAM"".
static bool IsErrorLineOf(const char *line, size_t n,
                          const std::string &program) {
  size_t at = ErrorNumberEnd(line, n);
  std::string running = " running \"" + program + "\"";
  return at > 0 && n - at >= running.size() &&
         std::memcmp(line + at, running.data(), running.size()) == 0;
}

// Whether the line is one that follows a first error line: "Error N.M".
static bool IsErrorDetailLine(const char *line, size_t n) {
  size_t at = ErrorNumberEnd(line, n);
  return at > 0 && at + 1 < n && line[at] == '.' && line[at + 1] >= '0' &&
         line[at + 1] <= '9';
}

// The interpreter's error lines about the captured program are its first
// error line and the detail lines right after it; every other line, other
// programs' error lines among them, goes on to the real standard error, in
// order.
static char *SplitInterpreterLines(char *all, size_t length,
                                   const std::string &program) {
  char *mine = static_cast<char *>(std::malloc(length + 1));
  size_t kept = 0;
  bool keeping = false;
  for (char *line = all; line < all + length;) {
    char *end =
        static_cast<char *>(std::memchr(line, '\n', all + length - line));
    size_t n = (end == nullptr ? all + length : end + 1) - line;
    keeping = IsErrorLineOf(line, n, program) ||
              (keeping && IsErrorDetailLine(line, n));
    if (mine != nullptr && keeping) {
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
  std::string program;
  program.swap(capturedProgram);
  stderrCaptureLock.unlock();
  if (all == nullptr) return nullptr;
  char *mine = SplitInterpreterLines(all, length, program);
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
    std::string copy = text.strptr == nullptr
                           ? std::string()
                           : std::string(text.strptr, text.strlength);
    if (text.strptr != nullptr) RexxFreeMemory(text.strptr);
    return copy;
  }();
  return version.c_str();
}
