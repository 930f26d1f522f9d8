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
      {"\x1a"
       "f:",
       1},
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

// What a run may do to its thread: the scan that decides whether a script
// runs on the calling thread (SHALLOW), whether the thread's interpreter is
// left stale (EXIT) and whether its variables must be read back. Every text
// that could recurse, or set a variable, must be recognised; a wrong "no"
// only costs speed.
struct ReachCase {
  const char *text;
  int shallow, mayExit, setsNothing;
};

TEST(ScanScriptReach, WhatCanRecurseExitOrSet) {
  const ReachCase cases[] = {
      {"return 1", 1, 0, 1},
      {"return a+b+c+d+e", 1, 0, 1},
      {"say 'x'; return length('abc') + abs(-5)", 1, 0, 1},
      {"if a = 1 then say a; else return b", 1, 0, 1},
      {"do forever; nop; end", 1, 0, 1},
      {"do 3; say 'x'; end", 1, 0, 1},
      {"numeric digits 20; return 1/3", 1, 0, 1},
      {"return a == b", 1, 0, 1},
      {"exit", 1, 1, 1},
      {"say 1\nexit 3", 1, 1, 1},
      {"/* exit */ return 'exit'", 1, 0, 1},
      {"x = 1; return x", 1, 0, 0},
      {"if a then x = 1", 1, 0, 0},
      {"select; when a then nop; otherwise y.1 = 2; end", 1, 0, 0},
      {"do i = 1 to 3; end", 1, 0, 0},
      {"parse arg a, b", 1, 0, 0},
      {"pull line", 1, 0, 0},
      {"drop a", 1, 0, 0},
      {"'ls -l'", 1, 0, 0},
      {"a == 1", 1, 0, 0},
      {"return value('A', 2)", 1, 0, 0},
      {"return BSF('invoke', 'list', 'size')", 1, 0, 0},
      {"call BSF 'invoke', 'list', 'size'", 1, 0, 0},
      {"x = BSF('invokeStatic', 'java.lang.Math', 'abs', '-5',\n  'more')", 1,
       0, 0},
      {"call time 'R'", 1, 0, 0},
      {"return f(3)\nf: return 1", 0, 0, 0},
      {"f: procedure; call f", 0, 0, 0},
      {"call other", 0, 0, 0},
      {"return other(1)", 0, 0, 0},
      {"return 'other'(1)", 0, 0, 0},
      {"call 'other'", 0, 0, 0},
      {"if a then call other", 0, 0, 0},
      {"interpret 'call f'", 0, 0, 0},
      {"return a.b(1)", 0, 0, 0},
      {"return "
       "(((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))",
       0, 0, 1},
      {"say 'never closed", 0, 1, 0},
      {"/* never closed", 0, 1, 0},
  };
  for (const ReachCase &c : cases) {
    int reach = ScanScriptReach(c.text);
    EXPECT_EQ(c.shallow, (reach & SCRIPT_SHALLOW) != 0) << "[" << c.text << "]";
    EXPECT_EQ(c.mayExit, (reach & SCRIPT_MAY_EXIT) != 0)
        << "[" << c.text << "]";
    EXPECT_EQ(c.setsNothing, (reach & SCRIPT_SETS_NOTHING) != 0)
        << "[" << c.text << "]";
  }
}

TEST(ScanScriptReach, LongExpressionsAreNotShallow) {
  std::string sum = "return 1";
  for (int i = 0; i < 300; ++i) sum += "+1";
  EXPECT_EQ(0, ScanScriptReach(sum.c_str()) & SCRIPT_SHALLOW);
  // The count starts again with each clause.
  std::string clauses;
  for (int i = 0; i < 300; ++i) clauses += "say 1+1\n";
  EXPECT_NE(0, ScanScriptReach(clauses.c_str()) & SCRIPT_SHALLOW);
}

}  // namespace
