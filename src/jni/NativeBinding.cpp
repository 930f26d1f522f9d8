// The binding class: one library, any number of class loaders.
//
// The VM lets only one class loader at a time load a given library file,
// and binds a class's native methods by name only within the libraries of
// that class's own loader. So the library defines the small class
// NativeBinding (java/binding; its bytes are compiled into the library) in
// the VM's boot loader, which every class loader can name and which is
// never collected, and binds its one native method, bind, to itself.
// Java4Rexx of each class loader calls bind with one of its classes, and
// bind registers the native methods of that loader's RexxAndJava and RexxRun
// with RegisterNatives. Only a loader that finds no binding class loads the
// library, and defining the class is the first thing its JNI_OnLoad does;
// when a Rexx program creates the VM, BsfLoadJava does both before Java
// runs, so Java never loads the library at all.
//
// The library keeps no reference to any loader's classes, so each loader is
// collected when its program drops it. The library itself stays in the
// process for good (linked -z nodelete on Linux, pinned on Windows): the
// VM unloads it when the loader that loaded it goes, but other loaders'
// methods stay bound to it.
#include "jni/NativeBinding.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jni/native_binding_class.h"
#include "jni/org_telvix_bsf_engines_rexx_binding_NativeBinding.h"

#include "jni/RexxAndJava.h"
#include "jni/RexxRun.h"
#include "jni/native_methods.h"
#include "platform/platform.h"
#include "text/contract.h"
#include "text/jnu.h"

// Takes the pending Java exception into `failure` and clears it.
static void TakeFailure(JNIEnv *env, const char *what, const char *className,
                        JavaSideBindFailure *failure) {
  failure->what = what;
  failure->className = className;
  failure->detail[0] = '\0';
  jthrowable exception = env->ExceptionOccurred();
  env->ExceptionClear();
  if (exception == nullptr) return;
  jclass type = env->GetObjectClass(exception);
  jmethodID toString =
      env->GetMethodID(type, KELVANE_METHOD_TO_STRING, KELVANE_SIG_TO_STRING);
  jstring text =
      toString == nullptr
          ? nullptr
          : static_cast<jstring>(env->CallObjectMethod(exception, toString));
  char *chars = text == nullptr || env->ExceptionCheck()
                    ? nullptr
                    : JNU_GetStringNativeChars(env, text, nullptr);
  env->ExceptionClear();
  if (chars != nullptr)
    std::snprintf(failure->detail, sizeof failure->detail, "%s", chars);
  std::free(chars);
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(type);
  env->DeleteLocalRef(exception);
}

// The class `className` (JNI form) as `loader` finds it, through
// Class.forName(name, false, loader), as a local reference; null with the
// VM's exception pending.
static jclass FindInLoader(JNIEnv *env, jclass classClass, jobject loader,
                           const char *className) {
  char binaryName[128];
  std::snprintf(binaryName, sizeof binaryName, "%s", className);
  for (char *c = binaryName; *c != '\0'; ++c)
    if (*c == '/') *c = '.';
  jmethodID forName = env->GetStaticMethodID(
      classClass, "forName",
      "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
  if (forName == nullptr) return nullptr;
  jstring name = env->NewStringUTF(binaryName);
  if (name == nullptr) return nullptr;
  jclass found = static_cast<jclass>(env->CallStaticObjectMethod(
      classClass, forName, name, JNI_FALSE, loader));
  env->DeleteLocalRef(name);
  return env->ExceptionCheck() ? nullptr : found;
}

// Finds `className` through `loader` and registers its native methods with
// `registerNatives`. 1, or 0 with `failure` filled in.
static int BindClass(JNIEnv *env, jclass classClass, jobject loader,
                     const char *className,
                     int (*registerNatives)(JNIEnv *, jclass),
                     JavaSideBindFailure *failure) {
  jclass type = FindInLoader(env, classClass, loader, className);
  if (type == nullptr) {
    TakeFailure(env, "find class", className, failure);
    return 0;
  }
  int bound = registerNatives(env, type);
  env->DeleteLocalRef(type);
  if (!bound)
    TakeFailure(env, "bind the native methods of class", className, failure);
  return bound;
}

// Binds RexxAndJava and RexxRun as the class loader of `anchor` finds
// them. 1, or 0 with `failure` filled in and no Java exception pending.
static int BindLoaderClasses(JNIEnv *env, jclass anchor,
                             JavaSideBindFailure *failure) {
  jclass classClass = env->GetObjectClass(anchor);
  jmethodID getLoader = classClass == nullptr
                            ? nullptr
                            : env->GetMethodID(classClass, "getClassLoader",
                                               "()Ljava/lang/ClassLoader;");
  jobject loader =
      getLoader == nullptr ? nullptr : env->CallObjectMethod(anchor, getLoader);
  int bound = 0;
  if (env->ExceptionCheck()) {
    TakeFailure(env, "find class", KELVANE_CLASS_REXX_AND_JAVA, failure);
  } else {
    bound = BindClass(env, classClass, loader, KELVANE_CLASS_REXX_AND_JAVA,
                      RegisterRexxAndJavaNatives, failure) &&
            BindClass(env, classClass, loader, KELVANE_CLASS_REXX_RUN,
                      RegisterRexxRunNatives, failure);
  }
  env->DeleteLocalRef(loader);
  env->DeleteLocalRef(classClass);
  return bound;
}

extern "C" JNIEXPORT void JNICALL
Java_org_telvix_bsf_engines_rexx_binding_NativeBinding_bind(JNIEnv *env,
                                                            jclass binding,
                                                            jclass anchor) {
  JavaSideBindFailure failure;
  if (anchor == nullptr) {
    JNU_ThrowByName(env, "java/lang/NullPointerException", "no anchor class");
  } else if (!BindLoaderClasses(env, anchor, &failure)) {
    char message[sizeof failure.detail + 160];
    std::snprintf(message, sizeof message, "Kelvane: can't %s '%s' (%s)",
                  failure.what, failure.className, failure.detail);
    JNU_ThrowByName(env, "java/lang/UnsatisfiedLinkError", message);
  }
}

static const JNINativeMethod kBindingNatives[] = {KELVANE_NATIVE_METHOD(
    KELVANE_NATIVE_BIND, KELVANE_SIG_BIND,
    Java_org_telvix_bsf_engines_rexx_binding_NativeBinding_bind)};

// Whether this process's VM has the binding class: a VM per process, ever.
enum { BINDING_NONE, BINDING_DEFINING, BINDING_DEFINED };
static std::atomic<int> bindingState{BINDING_NONE};

int DefineNativeBinding(JNIEnv *env, JavaSideBindFailure *failure) {
  // The first caller defines; one that comes meanwhile waits for it.
  for (;;) {
    int state = bindingState.load();
    if (state == BINDING_DEFINED) return 1;
    if (state == BINDING_NONE &&
        bindingState.compare_exchange_strong(state, BINDING_DEFINING))
      break;
    PauseBriefly();
  }
  // A null loader is the boot loader.
  jclass binding =
      env->DefineClass(KELVANE_CLASS_NATIVE_BINDING, nullptr,
                       reinterpret_cast<const jbyte *>(kNativeBindingClass),
                       static_cast<jsize>(sizeof kNativeBindingClass));
  int defined =
      binding != nullptr && RegisterNativeTable(env, binding, kBindingNatives);
  if (!defined)
    TakeFailure(env, "define class", KELVANE_CLASS_NATIVE_BINDING, failure);
  env->DeleteLocalRef(binding);
  bindingState.store(defined ? BINDING_DEFINED : BINDING_NONE);
  return defined;
}

int BindJavaSideNatives(JNIEnv *env, jclass anchor,
                        JavaSideBindFailure *failure) {
  PinOwnLibrary();
  return DefineNativeBinding(env, failure) &&
         BindLoaderClasses(env, anchor, failure);
}
