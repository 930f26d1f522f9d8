// The stress program's shared pieces: its options, its random numbers, and
// how it reports a failure so that the run can be replayed.
#ifndef KELVANE_TESTS_STRESS_STRESS_H
#define KELVANE_TESTS_STRESS_STRESS_H

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

struct StressOptions {
  std::string side;     // "rexx" (Rexx comes first) or "java"
  uint64_t seed = 0;    // every script follows from it
  int seconds = 20;     // the run ends after this long...
  long iterations = 0;  // ...or after this many scripts in all (0: no bound)
  int threads = 8;      // threads that run scripts
  // Scripts that Java runs from inside a BSF call, nested in the calling
  // program (off with --no-nested-runs).
  bool nestedRuns = true;
  // A switch for a fault that is known and open: Regina's parse error after
  // another failure on the same thread (rexx_scripts.h). Off, so that the
  // stress does not trip over it.
  bool parseErrorsAnywhere = false;
};

// A generator for one (slot, step) of a run: the same seed always gives the
// same scripts, whatever the threads' timing does to the order of steps.
inline std::mt19937_64 StepRandom(uint64_t seed, uint64_t slot, uint64_t step) {
  uint64_t x =
      seed ^ (slot * 0x9E3779B97F4A7C15ULL) ^ (step * 0xBF58476D1CE4E5B9ULL);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return std::mt19937_64(x ^ (x >> 31));
}

inline int Pick(std::mt19937_64 &random, int below) {
  return static_cast<int>(random() % static_cast<uint64_t>(below));
}

// The command line that repeats this run.
std::string ReplayLine(const StressOptions &options);

// Prints what went wrong with the replay line and ends the process at once,
// with code 1: a failed invariant leaves nothing worth unwinding.
[[noreturn]] void StressFail(const StressOptions &options,
                             const std::string &what);

// The side of each kind of run; each returns the report line.
std::string RunRexxFirst(const StressOptions &options);
std::string RunJavaFirst(const StressOptions &options);

class Deadline {
 public:
  explicit Deadline(int seconds)
      : end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {
  }
  bool Passed() const { return std::chrono::steady_clock::now() >= end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};

#endif
