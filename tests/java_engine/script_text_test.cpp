// The scanner of Rexx source. As the guard in front of RexxStart: Regina
// crashes on an in-storage program without a clause, so every such text must
// be recognised, and every text with a clause let through to the
// interpreter, which then runs it without crashing. As the Java side's label
// finder: a routine is found where the interpreter would find it.
#include <gtest/gtest.h>

#include <string>

#include "platform/rexx_api.h"
#include "text/rexx_source.h"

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

struct LabelCase {
  const char *text;
  int hasLabelF;  // whether the text has the label "f"
};

TEST(ScriptHasLabel, LabelsStartClausesOutsideCommentsAndStrings) {
  const LabelCase cases[] = {
      {"f:", 1},
      {"F: return 1", 1},
      {"  f  :", 1},
      {"f\t:", 1},
      {"nop; f: return", 1},
      {"nop\nf:", 1},
      {"g: f: return", 1},
      {"call f\nexit\nf: return 1", 1},
      {"/* c */ f:", 1},
      {"/* a /* nested */ one */ f:", 1},
      {"-- comment\nf:", 1},
      {"#!/usr/bin/regina\nf:", 1},
      {"\x1a" "f:", 1},
      {"", 0},
      {"f", 0},
      {"call f", 0},
      {"x = 1 f:", 0},
      {"ff:", 0},
      {"f1:", 0},
      {"f.:", 0},
      {"1f:", 0},
      {"/* f: */", 0},
      {"/* a /* nested */ f: */", 0},
      {"/* never closed f:", 0},
      {"-- f:", 0},
      {"#!f:", 0},
      {"say 'f:'", 0},
      {"'f' f:", 0},
      {"say 'never closed; f:", 0},
      {"say \"a; f:\"", 0},
      {"f /* c */ :", 0},
  };
  for (const LabelCase &c : cases)
    EXPECT_EQ(c.hasLabelF, ScriptHasLabel(c.text, "f")) << "[" << c.text << "]";
}

TEST(ScriptHasLabel, NamesAreSymbolsInAnyCase) {
  const char *source = "Main_2: nop\n!q?@#$: nop";
  EXPECT_EQ(1, ScriptHasLabel(source, "main_2"));
  EXPECT_EQ(1, ScriptHasLabel(source, "MAIN_2"));
  EXPECT_EQ(1, ScriptHasLabel(source, "!Q?@#$"));
  EXPECT_EQ(0, ScriptHasLabel(source, "main"));
  EXPECT_EQ(0, ScriptHasLabel(source, "main_2 "));
  EXPECT_EQ(0, ScriptHasLabel(source, ""));
}

// A run with a budget refuses what could trap the halt that ends it: the
// forms that trap HALT, whatever their spacing, case, comments and line
// continuations, and INTERPRET, which could build them; not the words in
// strings and comments, nor symbols that merely hold them.
TEST(ScriptMayTrapHalt, TrapsAndInterpretOutsideStringsAndComments) {
  struct TrapCase {
    const char *text;
    int may;
  };
  const TrapCase cases[] = {
      {"signal on halt", 1},
      {"SIGNAL ON HALT NAME stop", 1},
      {"call on halt", 1},
      {"if x then signal/* c */on\thalt", 1},
      {"signal on,\n  halt", 1},
      {"nop; Halt: say 'stopped'", 1},
      {"interpret 'signal on ' || 'halt'", 1},
      {"INTERPRET x", 1},
      {"#!/usr/bin/regina\nsignal on halt", 1},
      {"", 0},
      {"do forever; end", 0},
      {"signal on syntax", 0},
      {"say 'signal on halt'", 0},
      {"say \"interpret\"", 0},
      {"/* signal on halt */ nop", 0},
      {"/* a /* nested */ call on halt */", 0},
      {"-- signal on halt\nnop", 0},
      {"halted = 1; halt.1 = 2; x = halting", 0},
      {"interpreter = 1", 0},
      {"say 'never closed signal on halt", 0},
  };
  for (const TrapCase &c : cases)
    EXPECT_EQ(c.may, ScriptMayTrapHalt(c.text)) << "[" << c.text << "]";
}

}  // namespace
