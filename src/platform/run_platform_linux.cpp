// Linux variant of the run platform: a real-time signal carries a halt
// request to the script's thread, and a memory file stands in for standard
// error while a script is parsed.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kelvane/run_platform.h"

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

void SignalHaltToThread(uintptr_t thread, void (*onHaltSignal)(void)) {
  std::call_once(haltSignalInstalled, [onHaltSignal] {
    haltSignalHandler = onHaltSignal;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnHaltSignal;
    // Interrupted system calls of the script's thread (Java waiting inside a
    // BSF call) carry on.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(HaltSignal(), &action, nullptr);
  });
  pthread_kill(static_cast<pthread_t>(thread), HaltSignal());
}

// --- Standard error while a script is parsed ---

static std::mutex stderrCaptureLock;
static int savedStderr = -1;
static int captureFile = -1;

int BeginStderrCapture(void) {
  stderrCaptureLock.lock();
  std::fflush(stderr);
  captureFile = memfd_create("kelvane-parse", MFD_CLOEXEC);
  savedStderr = captureFile < 0 ? -1 : dup(STDERR_FILENO);
  if (savedStderr < 0 || dup2(captureFile, STDERR_FILENO) < 0) {
    if (savedStderr >= 0) close(savedStderr);
    if (captureFile >= 0) close(captureFile);
    savedStderr = captureFile = -1;
    stderrCaptureLock.unlock();
    return 0;
  }
  return 1;
}

// Reads the whole memory file into a malloc'd, NUL-terminated text.
static char *ReadCaptureFile(int fd, size_t *length) {
  off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0 || lseek(fd, 0, SEEK_SET) != 0) return nullptr;
  char *text = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
  if (text == nullptr) return nullptr;
  size_t got = 0;
  while (got < static_cast<size_t>(size)) {
    ssize_t n = read(fd, text + got, static_cast<size_t>(size) - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text[got] = '\0';
  *length = got;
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
  if (captureFile < 0) return nullptr;
  std::fflush(stderr);
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  size_t length = 0;
  char *all = ReadCaptureFile(captureFile, &length);
  close(captureFile);
  savedStderr = captureFile = -1;
  stderrCaptureLock.unlock();
  if (all == nullptr) return nullptr;
  char *mine = SplitInterpreterLines(all, length);
  std::free(all);
  return mine;
}
