// Internal pieces of jniRexxStart that tests reach directly.
#ifndef KELVANE_JAVA_REXX_START_H
#define KELVANE_JAVA_REXX_START_H

// The name under which a script runs when Java gives no file name.
#define KELVANE_DEFAULT_PROGRAM_NAME \
  "a_Kelvane_script_without_supplied_source_location"

#include <jni.h>

#include <cstddef>

#include "platform/rexx_api.h"

struct STRUCT_JRST;

// The script arguments of `args` (null, or elements that may be null) as an
// argument vector for RexxStart: a null element is an omitted argument.
// Returns 1, or 0 with a Java exception pending, having converted only part
// of them. ReleaseScriptArguments releases what was converted, in any case.
int ConvertScriptArguments(JNIEnv *env, jobjectArray args, LONG *argc,
                           RXSTRING **argv);
void ReleaseScriptArguments(LONG argc, RXSTRING *argv);

struct ROOT_TEXT_MEMO;

// The run root's memo of its last run's texts, for every kind of run: the
// bytes of `string` when the memo holds this very string, else null; and
// RememberText, which hands the converted `text` over to the memo (setting
// `*borrowed`, and for the source memo its "no clause" answer) unless the
// root does not remember it. 0 with an
// OutOfMemoryError pending when it cannot, and the caller keeps `text`.
char *RecalledText(STRUCT_JRST *jrst, ROOT_TEXT_MEMO *memo, jstring string,
                   size_t *length);
int RememberText(STRUCT_JRST *jrst, ROOT_TEXT_MEMO *memo, jstring string,
                 char *text, size_t length, int *borrowed);

// The Java result of a run that ended with rc 0: null for no result, the
// shared strings for an empty and a one-character ASCII one. Null with a
// Java exception pending when it cannot be made.
jstring MakeResult(STRUCT_JRST *jrst, const RXSTRING *result);

// The frame of every script run for Java. The calling thread gets a root
// context bound to `peer` for the length of `body`; a context it had already
// (a run nested in a BSF call of another) is set aside and put back
// afterwards, and the nesting is refused, with a BSFException, while other
// Rexx threads are attached through it. `body` runs the script; a failure it
// prepares in `*failure` is thrown once the context is gone. Returns what
// `body` returns.
typedef jobject (*RunBody)(STRUCT_JRST *jrst, int nested, void *data,
                           jthrowable *failure);
jobject RunInPeerContext(JNIEnv *env, jobject peer, RunBody body, void *data);

#endif
