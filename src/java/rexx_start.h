// Internal pieces of jniRexxStart that tests reach directly.
#ifndef KELVANE_JAVA_REXX_START_H
#define KELVANE_JAVA_REXX_START_H

// The name under which a script runs when Java gives no file name.
#define KELVANE_DEFAULT_PROGRAM_NAME \
  "a_Kelvane_script_without_supplied_source_location"

// 1 when `source` holds no clause at all: only blanks, line ends, null
// clauses (semicolons), comments, "--" line comments, a "#!" first line or
// an end-of-file character. Regina crashes on such an in-storage program, so
// jniRexxStart runs it without the interpreter: it returns no result.
int ScriptHasNoClause(const char *source);

#endif
