#include "stress.h"

std::string RunJavaFirst(const StressOptions &options) {
  StressFail(options, "not yet");
}
