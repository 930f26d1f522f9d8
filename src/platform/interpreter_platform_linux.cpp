// Linux variant of the interpreter's records.
//
// Regina's threaded library keeps the address of a thread's record under a
// pthread key that it makes on its first call and does not export. The key
// is found once, on a thread made for that: a new thread has no value under
// any key; the interpreter call that sets up the thread's interpreter gives
// exactly one key a value, and ReginaCleanup, which frees that interpreter,
// clears exactly that key. Anything else, and no key is used: the calls
// then do nothing and InterpretersSwitchable answers 0.
#include <limits.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <vector>

#include "platform/host.h"
#include "platform/interpreter_platform.h"
#include "platform/rexx_api.h"

#ifndef PTHREAD_KEYS_MAX
#define PTHREAD_KEYS_MAX 1024
#endif

static std::once_flag keyProbed;
static int interpreterKeyFound = 0;
static pthread_key_t interpreterKey;

// The values of all keys on the calling thread.
static std::vector<void *> KeyValues(void) {
  std::vector<void *> values(PTHREAD_KEYS_MAX);
  for (unsigned k = 0; k < PTHREAD_KEYS_MAX; ++k)
    values[k] = pthread_getspecific(static_cast<pthread_key_t>(k));
  return values;
}

// The one key whose value differs between `before` and `after`; -1 when
// none or several do.
static long OnlyChangedKey(const std::vector<void *> &before,
                           const std::vector<void *> &after) {
  long changed = -1;
  for (unsigned k = 0; k < PTHREAD_KEYS_MAX; ++k) {
    if (before[k] == after[k]) continue;
    if (changed >= 0) return -1;
    changed = static_cast<long>(k);
  }
  return changed;
}

static void *ProbeInterpreterKey(void *) {
  std::vector<void *> bare = KeyValues();
  SetUpInterpreterKeepingHostSignals();
  std::vector<void *> set = KeyValues();
  long key = OnlyChangedKey(bare, set);
  void *record = key >= 0 ? set[key] : nullptr;
  ReginaCleanup();
  std::vector<void *> cleared = KeyValues();
  if (key >= 0 && record != nullptr && OnlyChangedKey(set, cleared) == key &&
      cleared[key] == nullptr) {
    interpreterKey = static_cast<pthread_key_t>(key);
    interpreterKeyFound = 1;
  }
  return nullptr;
}

int InterpretersSwitchable(void) {
  std::call_once(keyProbed, [] {
    pthread_t prober;
    if (pthread_create(&prober, nullptr, ProbeInterpreterKey, nullptr) == 0)
      pthread_join(prober, nullptr);
  });
  return interpreterKeyFound;
}

void *CurrentInterpreter(void) {
  return InterpretersSwitchable() ? pthread_getspecific(interpreterKey)
                                  : nullptr;
}

void UseInterpreter(void *interpreter) {
  if (InterpretersSwitchable())
    pthread_setspecific(interpreterKey, interpreter);
}

void FreeCurrentInterpreter(void) {
  if (InterpretersSwitchable() &&
      pthread_getspecific(interpreterKey) != nullptr)
    ReginaCleanup();
}

static thread_local int signalHoldDepth = 0;
static thread_local sigset_t signalsBeforeHold;

void HoldThreadSignals(void) {
  if (signalHoldDepth++ > 0) return;
  sigset_t held;
  sigfillset(&held);
  static const int kFaults[] = {SIGSEGV, SIGBUS,  SIGFPE,
                                SIGILL,  SIGTRAP, SIGSYS};
  for (int fault : kFaults) sigdelset(&held, fault);
  pthread_sigmask(SIG_BLOCK, &held, &signalsBeforeHold);
}

void ReleaseThreadSignals(void) {
  if (--signalHoldDepth > 0) return;
  pthread_sigmask(SIG_SETMASK, &signalsBeforeHold, nullptr);
}

size_t HeapBlockSize(void *block) { return malloc_usable_size(block); }
