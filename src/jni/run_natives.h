// Registration of the native methods of RexxRun, the Java side's record of
// one script run. Not exported: JNI_OnLoad registers them.
#ifndef KELVANE_JAVA_RUN_NATIVES_H
#define KELVANE_JAVA_RUN_NATIVES_H

#include <jni.h>

// Binds RexxRun's native methods and caches its callbacks, once per VM.
// Without the class (a Java side that lacks it) it does nothing.
void RegisterRunNatives(JavaVM *vm);  // vm may be null: nothing happens

#endif
