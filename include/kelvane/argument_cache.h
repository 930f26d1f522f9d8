// The Java strings of BSF arguments that a thread sends again and again: the
// command, class, method and bean names of a Rexx loop. Java strings are
// immutable, so one made for a text can stand for that text on every later
// call; each context keeps a few, as global references keyed by their bytes.
//
// A context's cache is used only by the context's own thread, inside a call
// that holds a use of the context, and is freed with the context: every
// string in it was made on the context's VM and dies before that VM does.
#ifndef KELVANE_ARGUMENT_CACHE_H
#define KELVANE_ARGUMENT_CACHE_H

#include <jni.h>

#include <cstddef>

struct STRUCT_JRST;

// Texts longer than this are never kept; names are much shorter.
enum { ARGUMENT_CACHE_TEXT_SIZE = 64 };

// The Java string for `length` bytes of argument text, through the text
// codec. A text seen for the second time in a while is kept, and from then
// on the kept string is handed out. `*isLocal` tells the caller whether it
// owns the result as a new local reference (1) or borrows the cache's global
// reference (0), valid while the caller holds its use of the context. Null,
// with a Java exception pending, when the string cannot be made. Runs on the
// thread that owns `jrst`.
jstring ArgumentString(STRUCT_JRST *jrst, const char *bytes, size_t length,
                       int *isLocal);

// Deletes the context's kept strings and frees its cache; the registry calls
// it just before it frees a context record, on any thread. The references
// go through the calling thread's own environment; a thread that is not
// attached to the VM cannot delete them, and leaves them (a few short
// strings) to the VM.
void ReleaseArgumentCache(STRUCT_JRST *jrst);

#endif
