// The Java strings of one-character ASCII texts ("0", "1", ...), shared by
// every script result of such a text. A string is immutable, so one object
// serves every result of its text, as the root's empty string serves every
// empty result.
#ifndef KELVANE_JAVA_RESULT_STRINGS_H
#define KELVANE_JAVA_RESULT_STRINGS_H

#include <jni.h>

// A new local reference to the shared string of `c` (1..127), made on its
// first use. Null with a Java exception pending when it cannot be made.
jstring SharedOneCharString(JNIEnv *env, char c);

// Forgets the strings, whose global references go with their VM: teardown
// calls it once no run is left.
void ForgetOneCharStrings(void);

#endif
