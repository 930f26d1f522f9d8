// SetRexxVariable inside a real Regina: a test function that the script
// calls sets a variable of the script, which the script then returns.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/rexx_api.h"
#include "text/jnu.h"

namespace {

// SETVARPROBE(name, value [, name length]): sets the variable and returns
// SetRexxVariable's result. The optional length passes only a prefix of
// the name, to show that the counted length is what counts.
extern "C" APIRET APIENTRY SetVarProbe(PCSZ, ULONG argc, PRXSTRING argv, PCSZ,
                                       PRXSTRING result) {
  if (argc < 2) return 40;
  ULONG nameLength = argv[0].strlength;
  if (argc > 2)
    nameLength = static_cast<ULONG>(
        std::stoul(std::string(argv[2].strptr, argv[2].strlength)));
  int rc = SetRexxVariable(argv[0].strptr, nameLength, argv[1].strptr,
                           argv[1].strlength);
  result->strlength =
      static_cast<ULONG>(std::snprintf(result->strptr, 256, "%d", rc));
  return 0;
}

// Runs `source` as an in-storage program and returns its result.
std::string RunRexx(const std::string &source) {
  EXPECT_EQ(RexxRegisterFunctionExe("SETVARPROBE", SetVarProbe), 0u);
  RXSTRING instore[2] = {};
  instore[0].strptr = const_cast<char *>(source.c_str());
  instore[0].strlength = source.size();
  RXSTRING result = {};
  SHORT rc = 0;
  APIRET started = RexxStart(0, nullptr, "setvar.rexx", instore, "BSF",
                             RXFUNCTION, nullptr, &rc, &result);
  EXPECT_EQ(started, 0u);
  std::string text = result.strptr != nullptr
                         ? std::string(result.strptr, result.strlength)
                         : std::string("<no result>");
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  RexxDeregisterFunction("SETVARPROBE");
  return text;
}

TEST(SetRexxVariableTest, CreatesAndOverwritesVariablesOfTheCallingProgram) {
  EXPECT_EQ(RunRexx("fresh.1 = 'unset'; drop fresh.1\n"
                    "existing = 'old'\n"
                    "a = SetVarProbe('FRESH.1', 'first')\n"
                    "b = SetVarProbe('EXISTING', 'new')\n"
                    "return a b fresh.1 existing\n"),
            "0 0 first new");
}

TEST(SetRexxVariableTest, UsesTheCountedLengthsOfNameAndValue) {
  EXPECT_EQ(RunRexx("a = SetVarProbe('NAMEXYZ', 'x' || '00'x || 'y', 4)\n"
                    "return a length(name) c2x(name) symbol('NAMEXYZ')\n"),
            "0 3 780079 LIT");
}

TEST(SetRexxVariableTest, InvalidNameFails) {
  EXPECT_EQ(RunRexx("return SetVarProbe('NOT A NAME', 'x')\n"), "1");
}

TEST(SetRexxVariableTest, FailsOutsideAnExternalFunctionCall) {
  EXPECT_EQ(SetRexxVariable("X", 1, "y", 1), 1);
}

}  // namespace
