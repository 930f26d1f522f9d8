// What runs when the library is loaded: JNI_OnLoad and JNI_OnUnload when a
// Java VM loads or unloads it, and, for whatever loads it, the installation
// of the binder with which BsfLoadJava gives a VM that a Rexx program
// creates the Java side's native methods (vm/java_side.h).
#include <jni.h>

#include "jni/NativeBinding.h"
#include "platform/export.h"
#include "platform/platform.h"
#include "vm/java_side.h"

// A static initialiser: it runs when the library is mapped, before any of
// its functions can be called.
static const bool binderInstalled =
    (InstallJavaSideBinder(BindJavaSideNatives), true);

// The VM passed in is not recorded: the VM becomes known to the library only
// through jniRegisterBSF, jniInitialize4Rexx or BsfLoadJava. The library is
// pinned, since other class loaders' native methods will be bound to it
// (NativeBinding.cpp), and the binding class defined for them; should that
// fail, Java4Rexx says so when it finds no binding class.
extern "C" KELVANE_EXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
  InitRegistryLock();
  PinOwnLibrary();
  JNIEnv *env = nullptr;
  if (vm != nullptr &&
      vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2) == JNI_OK) {
    JavaSideBindFailure failure;
    DefineNativeBinding(env, &failure);
  }
  return JNI_VERSION_1_2;
}

// The registry, the globals, the function registrations and the native
// methods bound to other class loaders outlive an unload of the library by
// one class loader, so there is nothing to undo.
extern "C" KELVANE_EXPORT void JNICALL JNI_OnUnload(JavaVM *vm,
                                                    void *reserved) {}
