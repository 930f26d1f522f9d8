// The process-wide globals. They are read and written without JRST_lock.
#ifndef KELVANE_GLOBALS_H
#define KELVANE_GLOBALS_H

#include <jni.h>

// The process's Java VM once it is known; null before.
extern JavaVM *currentJVM;

// How the VM became known, one of the values below.
extern int bsfInvokedBy;
enum {
  BSF_INVOKED_BY_NONE = 0,  // not at all
  BSF_INVOKED_BY_JAVA = 1,  // through jniRegisterBSF: Java came first
  // Created by BsfLoadJava, or made known by jniInitialize4Rexx.
  BSF_INVOKED_BY_REXX = 2
};

// 1 once teardown has destroyed the process's VM, whoever created it: the
// process cannot have another.
extern int vmDestroyed;

// 1: BSF also describes a Java exception that it catches on standard error.
extern int bShowErrorString;

#endif
