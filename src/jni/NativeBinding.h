// How the native methods of the Java side reach every class loader of a VM
// (NativeBinding.cpp; docs/host.md tells the whole story).
#ifndef KELVANE_JNI_NATIVE_BINDING_H
#define KELVANE_JNI_NATIVE_BINDING_H

#include <jni.h>

#include "vm/java_side.h"

// Defines the binding class in the VM's boot loader, with its native method
// bound, once per process. Returns 1, or 0 with `failure` filled in and no
// Java exception pending.
int DefineNativeBinding(JNIEnv *env, JavaSideBindFailure *failure);

// BsfLoadJava's binder (a JavaSideBinder): pins the library, defines the
// binding class and binds the classes that the loader of `anchor` finds.
int BindJavaSideNatives(JNIEnv *env, jclass anchor,
                        JavaSideBindFailure *failure);

#endif
