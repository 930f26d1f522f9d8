#include "stress_trace.h"

#include <cstdio>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

struct InFlight {
  std::mutex mutex;
  long step = -1;  // -1: none
  std::string script;
  std::string previous;  // the slot's step before, which a fault may need
};

InFlight inFlight[STRESS_SLOTS_MAX];
bool tracing = false;
thread_local int ownSlot = -1;  // the slot of the calling thread's last step
std::mutex traceOutput;

#if defined(__SANITIZE_ADDRESS__)
// Runs while the process dies under the address sanitizer; a slot whose
// thread holds its lock is skipped rather than waited for.
void PrintStepsInFlight(void) {
  std::fprintf(stderr, "stress: the dying thread is thread %d\n", ownSlot);
  for (int slot = 0; slot < STRESS_SLOTS_MAX; ++slot) {
    std::unique_lock<std::mutex> hold(inFlight[slot].mutex, std::try_to_lock);
    if (!hold.owns_lock() || inFlight[slot].step < 0) continue;
    std::fprintf(stderr, "stress: thread %d was running step %ld:\n%s\n", slot,
                 inFlight[slot].step, inFlight[slot].script.c_str());
    if (slot == ownSlot)
      std::fprintf(stderr, "stress: its step before:\n%s\n",
                   inFlight[slot].previous.c_str());
  }
}
#endif

}  // namespace

void StressTraceOn(void) { tracing = true; }

bool StressTracing(void) { return tracing; }

void StressTraceArmCrashReport(void) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(PrintStepsInFlight);
#endif
}

void NoteStepStarted(int slot, long step, const std::string &script) {
  if (tracing) {
    std::lock_guard<std::mutex> hold(traceOutput);
    std::fprintf(stderr, "stress: thread %d step %ld:\n%s\n", slot, step,
                 script.c_str());
  }
  ownSlot = slot;
  std::lock_guard<std::mutex> hold(inFlight[slot].mutex);
  inFlight[slot].step = step;
  inFlight[slot].previous.swap(inFlight[slot].script);
  inFlight[slot].script = script;
}

void NoteStepEnded(int slot) {
  std::lock_guard<std::mutex> hold(inFlight[slot].mutex);
  inFlight[slot].step = -1;
}
