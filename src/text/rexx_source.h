// The lexical rules of Rexx source that the library needs before the
// interpreter sees a script: where its clauses begin, and which of them are
// labels. One scanner serves both questions, for jniRexxStart and RexxRun
// (whether to run a script at all) and for the Java side (whether a script
// has a routine of a given name).
//
// What the scanner steps over: a "#!" first line, blanks, line ends, null
// clauses (semicolons), comments, nested ones too, "--" line comments and
// the end-of-file character. A clause ends at a semicolon, a line end, or
// the colon after a label; a string in quotes hides all of these.
#ifndef KELVANE_TEXT_REXX_SOURCE_H
#define KELVANE_TEXT_REXX_SOURCE_H

#include <cstddef>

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

// 1 when `source` could trap HALT: it holds the symbol HALT (as
// SIGNAL ON HALT and CALL ON HALT do) or INTERPRET (which could build
// either), in any case, outside strings and comments. A symbol of that name
// used otherwise counts too: the answer errs on the side of "could".
int ScriptMayTrapHalt(const char *source);

#endif
