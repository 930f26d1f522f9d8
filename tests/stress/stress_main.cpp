// The stress program: many threads call the library at once, from Rexx
// first or from Java first, with random calls and random halts, and check
// after every step what the library promises.
//
//   kelvane_stress rexx|java [--seed N] [--seconds S] [--iterations N]
//                  [--threads T] [--no-nested-runs] [--parse-errors-anywhere]
//                  [--trace]
//
// Without --seed it takes a fresh one; either way the seed comes first in
// the output, so that any run, failed or crashed, can be run again with
// the same scripts (the threads' timing, and so the interleaving, differs).
// --trace prints each script before it runs, for cutting a failure down.
// --no-nested-runs leaves out the scripts that Java runs from inside a BSF
// call (--nested-runs, their default, is taken too); --parse-errors-anywhere
// switches on what trips a fault known and open elsewhere (stress.h).
// It ends with "stress: N passed, 0 failed", or a report and code 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "stress.h"
#include "stress_trace.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: kelvane_stress rexx|java [--seed N] [--seconds S] "
               "[--iterations N] [--threads T] [--no-nested-runs]\n"
               "       [--parse-errors-anywhere] [--trace]\n");
  std::exit(2);
}

StressOptions ParseOptions(int argc, char **argv) {
  if (argc < 2) Usage();
  StressOptions options;
  options.side = argv[1];
  if (options.side != "rexx" && options.side != "java") Usage();
  options.seed = std::random_device()() |
                 (static_cast<uint64_t>(std::random_device()()) << 32);
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--nested-runs" || option == "--no-nested-runs") {
      options.nestedRuns = option == "--nested-runs";
    } else if (option == "--parse-errors-anywhere") {
      options.parseErrorsAnywhere = true;
    } else if (option == "--trace") {
      StressTraceOn();
    } else if (value == nullptr) {
      Usage();
    } else if (option == "--seed") {
      options.seed = std::strtoull(value, nullptr, 10);
      ++i;
    } else if (option == "--seconds") {
      options.seconds = std::atoi(value);
      ++i;
    } else if (option == "--iterations") {
      options.iterations = std::atol(value);
      ++i;
    } else if (option == "--threads") {
      options.threads = std::atoi(value);
      ++i;
    } else {
      Usage();
    }
  }
  if (options.threads < 1 || options.seconds < 1) Usage();
  return options;
}

}  // namespace

std::string ReplayLine(const StressOptions &options) {
  std::string line = "kelvane_stress " + options.side + " --seed " +
                     std::to_string(options.seed) + " --threads " +
                     std::to_string(options.threads) + " --seconds " +
                     std::to_string(options.seconds);
  if (options.iterations > 0)
    line += " --iterations " + std::to_string(options.iterations);
  if (!options.nestedRuns) line += " --no-nested-runs";
  if (options.parseErrorsAnywhere) line += " --parse-errors-anywhere";
  return line;
}

void StressFail(const StressOptions &options, const std::string &what) {
  std::fprintf(stderr, "stress: FAILED: %s\nstress: replay: %s\n", what.c_str(),
               ReplayLine(options).c_str());
  std::fprintf(stdout, "stress: 0 passed, 1 failed\n");
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

int main(int argc, char **argv) {
  StressOptions options = ParseOptions(argc, argv);
  std::printf("stress: %s\n", ReplayLine(options).c_str());
  std::fflush(stdout);
  StressTraceArmCrashReport();
  std::string report =
      options.side == "rexx" ? RunRexxFirst(options) : RunJavaFirst(options);
  std::printf("stress: %s\nstress: 1 passed, 0 failed\n", report.c_str());
  std::fflush(stdout);
  return 0;
}
