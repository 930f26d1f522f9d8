// The process-wide globals. They are read and written without JRST_lock.
#ifndef KELVANE_GLOBALS_H
#define KELVANE_GLOBALS_H

#include <jni.h>

// The process's Java VM once it is known; null before.
extern JavaVM *currentJVM;

// How the VM became known: 0 not at all, 1 through jniRegisterBSF (Java came
// first), 2 created by BsfLoadJava or made known by jniInitialize4Rexx.
extern int bsfInvokedBy;

// 1 once teardown has destroyed the process's VM, whoever created it: the
// process cannot have another.
extern int vmDestroyed;

// 1: BSF also describes a Java exception that it catches on standard error.
extern int bShowErrorString;

#endif
