/*
 * Forwards the built-in library's load hook to JNI_OnLoad and probes for a separately loaded
 * shared copy.
 */
#include "builtin_library.h"

#include <dlfcn.h>
#include <jni.h>

extern "C" jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved);

// Java asks a built-in library for version 1.8 at least.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_Kelvane_OREXX(JavaVM *vm,
                                                           void *reserved) {
  JNI_OnLoad(vm, reserved);
  return JNI_VERSION_1_8;
}

bool SharedLibraryLoaded(void) {
  void *library = dlopen("libKelvane_OREXX.so", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return false;
  // A successful RTLD_NOLOAD lookup also adds a reference, dropped here.
  dlclose(library);
  return true;
}
