// The native methods of RexxRun (RexxRun.cpp), for their binding.
#ifndef KELVANE_JNI_REXX_RUN_H
#define KELVANE_JNI_REXX_RUN_H

#include <jni.h>

// Binds the native methods of `runClass`, one class loader's RexxRun. 1, or
// 0 with the VM's exception pending.
int RegisterRexxRunNatives(JNIEnv *env, jclass runClass);

#endif
