// JNI and Rexx-variable utilities shared by both directions of the bridge.
#ifndef KELVANE_JNU_H
#define KELVANE_JNU_H

#include <jni.h>

#include <cstddef>

#include "kelvane/rexx_api.h"

struct STRUCT_JRST;

// Throws a new exception of class `name` with `message` (may be null). When
// the class cannot be found, FindClass's own error stays pending instead.
void JNU_ThrowByName(JNIEnv *env, const char *name, const char *message);

// The bytes of `string` in the platform's default charset, NUL-terminated.
// The caller owns the buffer and releases it with free(). Null with a Java
// exception pending when getBytes throws or memory runs out. Runs on the
// thread that owns `jrst`.
char *JNU_GetStringNativeChars(STRUCT_JRST *jrst, jstring string);

// The opposite direction: a Java string from Rexx bytes in the platform's
// default charset. The text ends at its first NUL or after `length` bytes,
// whichever comes first. Returns a new local reference, or null with a Java
// exception pending. Runs on the thread that owns `jrst`.
jstring JNU_NewStringNative(STRUCT_JRST *jrst, const char *text, size_t length);

// Sets a variable of the calling Rexx program through the variable pool's
// direct interface. The name is used exactly as given. 0 success, 1 failure.
// Only valid inside an external function call, on the interpreter's thread.
int SetRexxVariable(const char *name, ULONG nameLength, const char *value,
                    ULONG valueLength);

#endif
