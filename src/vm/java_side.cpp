// The hand-over from BsfLoadJava to the binder of src/jni.
#include "vm/java_side.h"

#include "text/contract.h"

// Set once, at the library's load, before any thread can call BindJavaSide.
static JavaSideBinder installedBinder = nullptr;

void InstallJavaSideBinder(JavaSideBinder binder) { installedBinder = binder; }

int BindJavaSide(JNIEnv *env, jclass anchor, JavaSideBindFailure *failure) {
  if (installedBinder != nullptr) return installedBinder(env, anchor, failure);
  failure->what = "bind the native methods of class";
  failure->className = KELVANE_CLASS_REXX_AND_JAVA;
  failure->detail[0] = '\0';
  return 0;
}
