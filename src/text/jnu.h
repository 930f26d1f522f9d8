// JNI and Rexx-variable utilities shared by both directions of the bridge.
#ifndef KELVANE_JNU_H
#define KELVANE_JNU_H

#include <jni.h>

#include <cstddef>

#include "platform/rexx_api.h"

// Throws a new exception of class `name` with `message` (may be null). When
// the class cannot be found, FindClass's own error stays pending instead.
void JNU_ThrowByName(JNIEnv *env, const char *name, const char *message);

// --- Text: one codec pair for every crossing ---
//
// Rexx text is a counted string of bytes; Java text is UTF-16. These two
// functions are the only conversion between them: arguments and results of
// BSF, exception texts, a script's name, source, arguments and result, and
// console streams all go through them, so every path treats text alike.
//
// The VM's default charset decides the conversion, once per process (there
// is one VM per process):
// - UTF-8 or US-ASCII (the C/POSIX locale): the bytes are read as UTF-8 here,
//   a 4-byte character becoming a surrogate pair. A byte that is not part of
//   well-formed UTF-8 becomes the lone surrogate U+DC80..U+DCFF (U+DC00 plus
//   the byte) and turns back into that byte, so that any Rexx string comes
//   back from Java byte for byte. A lone surrogate of any other value, which
//   only Java can make, goes to Rexx as its 3-byte form.
// - any other charset (Latin-9, Windows code pages): the charset itself
//   converts, through new String(byte[]) and String.getBytes().
// Both directions take text by length: a NUL is a character like any other.
//
// Both run on the thread that owns `env`, with no Java exception pending,
// and need no registry context. The first use on a VM asks it for its
// default charset (FindClass and a static call), so JRST_lock may not be held.

// A Java string from `length` bytes of Rexx text (`bytes` may be null when
// `length` is 0). Returns a new local reference, or null with a Java
// exception pending.
jstring JNU_NewStringNative(JNIEnv *env, const char *bytes, size_t length);

// The Rexx bytes of `string` (not null), followed by a NUL that is not
// counted. The byte count goes to `*length` when `length` is not null. The
// caller owns the buffer and releases it with free(). Null with a Java
// exception pending when the text cannot be had (no memory: an
// OutOfMemoryError).
char *JNU_GetStringNativeChars(JNIEnv *env, jstring string, size_t *length);

// The same, but a text that fits into `buffer` (`capacity` bytes, its NUL
// included) may be written there, and then `buffer` is returned. Any other
// non-null result is the caller's, to release with free().
char *JNU_GetStringNativeCharsInto(JNIEnv *env, jstring string, char *buffer,
                                   size_t capacity, size_t *length);

// As JNU_GetStringNativeCharsInto, for `count` UTF-16 units that are not a
// string of their own: a piece of a longer one.
char *JNU_GetUnitsNativeCharsInto(JNIEnv *env, const jchar *units, size_t count,
                                  char *buffer, size_t capacity,
                                  size_t *length);

// 1 when a Java text of ASCII characters other than NUL comes to Rexx as
// those very bytes, as it does while texts cross as UTF-8; 0 while they go
// through a default charset other than UTF-8, and 0 with a Java exception
// pending when the VM cannot be asked.
int JNU_AsciiCrossesAsItself(JNIEnv *env);

// Sets a variable of the calling Rexx program through the variable pool's
// direct interface. The name is used exactly as given. 0 success, 1 failure.
// Only valid inside an external function call, on the interpreter's thread.
int SetRexxVariable(const char *name, ULONG nameLength, const char *value,
                    ULONG valueLength);

// Sets a variable of the running Rexx program by its symbolic name, as an
// assignment in the program would: the name upper-cased, and in a compound
// name each tail part that is a set simple variable replaced by its value.
// Names and tails of any length are safe. 0 success, 1 refused (not a
// symbol). Only valid on the interpreter's thread while a script runs.
int SetRexxVariableSymbolic(const char *name, size_t nameLength,
                            const char *value, size_t valueLength);

#endif
