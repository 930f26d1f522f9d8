// The lexical rules of Rexx source that the library needs before the
// interpreter sees a script: where its clauses begin, and which of them are
// labels; and whether a script can call itself. The scanner of clauses
// serves jniRexxStart and RexxRun (whether to run a script at all) and the
// Java side (whether a script has a routine of a given name); the scan of
// words tells the Java side whether a script can run on a thread with a
// small stack and whether it may leave the thread's interpreter stale.
//
// What the scanner steps over: a "#!" first line, blanks, line ends, null
// clauses (semicolons), comments, nested ones too, "--" line comments and
// the end-of-file character. A clause ends at a semicolon, a line end, or
// the colon after a label; a string in quotes hides all of these.
#ifndef KELVANE_TEXT_REXX_SOURCE_H
#define KELVANE_TEXT_REXX_SOURCE_H

#include <cstddef>

#include "text/contract.h"

// 1 when `source` holds no clause at all. Regina crashes on such an
// in-storage program, so the runs return no result without the interpreter.
// An unterminated comment counts as a clause: the interpreter reports it.
int ScriptHasNoClause(const char *source);

// 1 when `source` has the label `name`, in any case: a symbol followed by a
// colon (blanks and tabs between them) at the start of a clause. Both texts
// are NUL-terminated; `name` is compared in ASCII, as Rexx symbols are.
int ScriptHasLabel(const char *source, const char *name);

// The label nearest above or on line `line` (counted from 1) of `source`:
// the routine that the line belongs to. Returns its length and sets `*name`
// to its first character within `source`; 0 when no label stands on or
// above the line.
size_t ScriptLabelBefore(const char *source, long line, const char **name);

// What a run of `source` may do to the thread it runs on, as bits:
// SCRIPT_SHALLOW when the script cannot call itself, so that it needs
// little stack: it has no label (so no internal routine), no INTERPRET, and
// calls only Regina's standard built-in functions and the library's own (so
// no external Rexx program, which could recurse), nor does a clause nest
// parentheses or operators deeply (the interpreter evaluates expressions by
// recursion). A script called from Java may still run another script,
// whose run is judged by itself. SCRIPT_MAY_EXIT when the script may end by
// EXIT, which leaves the thread's interpreter pointing at the script's last
// clause: a later syntax error on the thread then reports that clause's
// line. SCRIPT_SETS_NOTHING when no clause can set a variable: each is one
// of the instructions that set none (no assignment, command, CALL, PARSE,
// PULL, ARG, DROP, PROCEDURE, SIGNAL or DO with a control variable), and
// the expressions call only built-in functions other than VALUE.
// SCRIPT_MAY_TRAP_HALT as ScriptMayTrapHalt says. An unterminated comment
// or string ends the scan with SCRIPT_MAY_EXIT and what was found before it.
// The first three are RexxRun's too (text/contract.h); the last is the
// library's own.
enum {
  SCRIPT_SHALLOW = KELVANE_REACH_SHALLOW,
  SCRIPT_MAY_EXIT = KELVANE_REACH_MAY_EXIT,
  SCRIPT_SETS_NOTHING = KELVANE_REACH_SETS_NOTHING,
  SCRIPT_MAY_TRAP_HALT = 8
};
static_assert((SCRIPT_MAY_TRAP_HALT &
               (SCRIPT_SHALLOW | SCRIPT_MAY_EXIT | SCRIPT_SETS_NOTHING)) == 0,
              "the scan's bits are apart");
int ScanScriptReach(const char *source);

// 1 when `source` could trap HALT: it holds the symbol HALT (as
// SIGNAL ON HALT and CALL ON HALT do) or INTERPRET (which could build
// either), in any case, outside strings and comments. A symbol of that name
// used otherwise counts too: the answer errs on the side of "could". Text
// after an unterminated comment or string is not looked at: the interpreter
// refuses such a script. The scan is ScanScriptReach's.
int ScriptMayTrapHalt(const char *source);

#endif
