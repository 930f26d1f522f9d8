// The frame that the Windows test programs share. A program runs the one
// case named on its command line, in a process of its own; each failed
// check prints a "FAIL:" line, and the last line is always "RESULT: PASS"
// or "RESULT: FAIL", which the wine wrapper requires.
#ifndef KELVANE_TESTS_WINDOWS_CASE_MAIN_H
#define KELVANE_TESTS_WINDOWS_CASE_MAIN_H

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

// The failed checks of the running case.
inline int failures = 0;

inline void Check(bool ok, const std::string &label) {
  if (!ok) {
    ++failures;
    std::printf("FAIL: %s\n", label.c_str());
  }
}

inline void CheckEqual(const std::string &actual, const std::string &expected,
                       const std::string &label) {
  if (actual != expected) {
    ++failures;
    std::printf("FAIL: %s: got \"%s\", expected \"%s\"\n", label.c_str(),
                actual.c_str(), expected.c_str());
  }
}

// The text of the file at `path`, which is deleted then: what a redirected
// stream or a child process wrote there.
inline std::string TakeFileText(const char *path) {
  std::string text;
  if (FILE *in = std::fopen(path, "r")) {
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
      text.append(chunk, n);
    std::fclose(in);
  }
  DeleteFileA(path);
  return text;
}

// The folder of this program, where the build puts the stand-ins and the
// fake Java home.
inline std::string ProgramDirectory() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path);
  return directory.substr(0, directory.find_last_of('\\'));
}

struct Case {
  const char *name;
  void (*run)();
};

// The program's main: runs the case that its one argument names. `prepare`,
// where given, runs first; when it fails, it has printed its "FAIL:" line
// and the case does not run. `program` names the program in the usage line.
template <std::size_t N>
int RunNamedCase(int argc, char **argv, const char *program,
                 const Case (&cases)[N], bool (*prepare)() = nullptr) {
  // Unbuffered, so that a crash keeps every line printed before it.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc != 2) {
    std::printf("usage: %s CASE\nRESULT: FAIL\n", program);
    return 2;
  }
  for (const Case &c : cases) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (prepare != nullptr && !prepare()) {
      std::printf("RESULT: FAIL\n");
      return 1;
    }
    c.run();
    std::printf("RESULT: %s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
  }
  std::printf("unknown case %s\nRESULT: FAIL\n", argv[1]);
  return 2;
}

#endif
