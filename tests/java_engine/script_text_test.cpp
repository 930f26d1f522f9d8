// The guard in front of RexxStart: Regina crashes on an in-storage program
// without a clause, so jniRexxStart must recognise every such text, and must
// let every text with a clause through to the interpreter, which then runs
// it without crashing.
#include <gtest/gtest.h>

#include <string>

#include "run/script_inputs.h"
#include "platform/rexx_api.h"

namespace {

TEST(ScriptHasNoClause, TextsWithoutAClauseAreRecognised) {
  const std::string texts[] = {
      "",
      " ",
      "\t\n\r\f\v",
      ";",
      " ;; ; ",
      "/* comment */",
      "/* a /* nested */ comment */",
      "/**/;--x\n;",
      "-- line comment",
      "-- one\n-- two\n",
      "/* -- */",
      "-- /*\n",
      "#!/usr/bin/regina",
      "#!/usr/bin/regina\n",
      "#!/usr/bin/regina\n/* nothing */\n",
      "\x1a",
  };
  for (const std::string &text : texts)
    EXPECT_EQ(1, ScriptHasNoClause(text.c_str())) << "[" << text << "]";
}

// Texts that hold a clause, with the return code Regina gives each when it
// runs it.
struct ClauseCase {
  const char *text;
  long rc;
};

TEST(ScriptHasNoClause, TextsWithAClauseRunWithoutACrash) {
  const ClauseCase cases[] = {
      {"nop", 0},
      {"a:", 0},
      {"return 1", 0},
      {"/* */ return 2", 0},
      {"-- comment\nreturn 3", 0},
      {"#!/usr/bin/regina\nreturn 4", 0},
      {"return '--'", 0},
      {"return '/*'", 0},
      {"/* never closed", -6},
      {"/* /* only one closed */", -6},
      {"\x1areturn 5", -13},
      {"; \x1a return 6", -13},
  };
  for (const ClauseCase &c : cases) {
    EXPECT_EQ(0, ScriptHasNoClause(c.text)) << "[" << c.text << "]";
    RXSTRING instore[2];
    instore[0].strptr = const_cast<char *>(c.text);
    instore[0].strlength = std::string(c.text).size();
    instore[1].strptr = nullptr;
    instore[1].strlength = 0;
    SHORT returnCode = 0;
    RXSTRING result = {0, nullptr};
    long rc = RexxStart(0, nullptr, "clause", instore, "BSF", RXFUNCTION,
                        nullptr, &returnCode, &result);
    EXPECT_EQ(c.rc, rc) << "[" << c.text << "]";
    if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
    if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
  }
}

}  // namespace
