// Where a Java VM meets the library outside a script run: the JNI load hooks,
// the registration native methods of RexxAndJava, and the two termination
// queries that Java asks of the interpreter.
#include <jni.h>

#include "jni/run_natives.h"

#include "platform/export.h"
#include "rexx/functions.h"
#include "registry/globals.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "registry/registry.h"
#include "platform/rexx_api.h"

// The VM passed in is not recorded: the VM becomes known to the library only
// through jniRegisterBSF, jniInitialize4Rexx or BsfLoadJava.
extern "C" KELVANE_EXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
  InitRegistryLock();
  RegisterRunNatives(vm);
  return JNI_VERSION_1_2;
}

// The registry, the globals and the function registrations outlive an unload
// of the library by one class loader, so there is nothing to undo.
extern "C" KELVANE_EXPORT void JNICALL JNI_OnUnload(JavaVM *vm,
                                                    void *reserved) {}

// Records the VM of `env` as the process's VM. Returns 1 when it did.
static int RecordJavaVM(JNIEnv *env) {
  JavaVM *vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) return 0;
  currentJVM = vm;
  return 1;
}

// A RexxAndJava object announces itself. When Java came first, this records
// the VM. When Rexx created the VM, the calling thread (the one that ran
// BsfLoadJava) gets a root context bound to this object, so that its BSF
// calls reach it; a thread that has a context keeps it.
extern "C" KELVANE_EXPORT jint JNICALL
Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRegisterBSF(JNIEnv *env,
                                                           jobject self) {
  if (currentJVM == nullptr) {
    if (RecordJavaVM(env)) bsfInvokedBy = BSF_INVOKED_BY_JAVA;
  } else if (bsfInvokedBy == BSF_INVOKED_BY_REXX) {
    GetOrCreateRootJrst(CurrentTid(), env, self);
  }
  PrepareInterpreterOnThisThread();
  RegisterJavaFunctionsOnThisThread();
  return 1;
}

extern "C" KELVANE_EXPORT jint JNICALL
Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniInitialize4Rexx(JNIEnv *env,
                                                               jobject self) {
  if (currentJVM == nullptr && RecordJavaVM(env))
    bsfInvokedBy = BSF_INVOKED_BY_REXX;
  return 1;
}

extern "C" KELVANE_EXPORT jint JNICALL
Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxWaitForTermination(
    JNIEnv *env, jobject self) {
  RexxWaitForTermination();
  return 1;
}

extern "C" KELVANE_EXPORT jint JNICALL
Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxDidRexxTerminate(
    JNIEnv *env, jobject self) {
  return static_cast<jint>(RexxDidRexxTerminate());
}
