// The Java side's native methods in a VM that a Rexx program creates. The
// interpreter has loaded the library into the process already, so
// BsfLoadJava binds the native methods of the Java side's classes into the
// new VM directly, and Java loads no library: no java.library.path, no
// restricted method, any JDK.
//
// The native methods belong to src/jni, the layer above, which installs its
// binder here when the library is loaded (a static initialiser of
// src/jni/load_hooks.cpp); this layer only hands the call on.
#ifndef KELVANE_VM_JAVA_SIDE_H
#define KELVANE_VM_JAVA_SIDE_H

#include <jni.h>

// Why the binding failed: "can't WHAT: 'CLASS'", with the Java exception's
// text as the detail ("" when there is none).
struct JavaSideBindFailure {
  const char *what;       // "find class", "bind the native methods of class"
  const char *className;  // in the JNI form, org/telvix/...
  char detail[512];
};

// Binds the native methods of the Kelvane classes that the class loader of
// `anchor` (the Java side's Java4Rexx) finds. Returns 1, or 0 with
// `failure` filled in and no Java exception pending.
typedef int (*JavaSideBinder)(JNIEnv *env, jclass anchor,
                              JavaSideBindFailure *failure);

void InstallJavaSideBinder(JavaSideBinder binder);

// Calls the installed binder. Without one (a program that links the
// library's objects without src/jni) it fails, naming RexxAndJava.
int BindJavaSide(JNIEnv *env, jclass anchor, JavaSideBindFailure *failure);

#endif
