// The native methods of RexxAndJava (RexxAndJava.cpp), for their binding.
#ifndef KELVANE_JNI_REXX_AND_JAVA_H
#define KELVANE_JNI_REXX_AND_JAVA_H

#include <jni.h>

// Binds the five native methods of `peerClass`, one class loader's
// RexxAndJava. 1, or 0 with the VM's exception pending.
int RegisterRexxAndJavaNatives(JNIEnv *env, jclass peerClass);

#endif
