// The native methods of RexxAndJava: how a Java VM meets the library outside
// a script run (jniRegisterBSF, jniInitialize4Rexx and the two termination
// queries that Java asks of the interpreter) and jniRexxStart, which runs a
// script (src/jni/rexx_start.cpp).
//
// They are exported under their JNI names, by which the VM binds them for
// the class loader that loaded the library; every other class loader's
// RexxAndJava gets them through RegisterRexxAndJavaNatives.
#include "jni/RexxAndJava.h"

#include "org_telvix_bsf_engines_rexx_RexxAndJava.h"

#include "jni/native_methods.h"
#include "jni/rexx_start.h"
#include "platform/export.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/rexx_api.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "rexx/functions.h"
#include "text/contract.h"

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
    if (RecordJavaVM(env)) bsfInvokedBy = 1;
  } else if (bsfInvokedBy == 2) {
    GetOrCreateRootJrst(CurrentTid(), env, self);
  }
  PrepareInterpreterOnThisThread();
  RegisterJavaFunctionsOnThisThread();
  return 1;
}

extern "C" KELVANE_EXPORT jint JNICALL
Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniInitialize4Rexx(JNIEnv *env,
                                                                jobject self) {
  if (currentJVM == nullptr && RecordJavaVM(env)) bsfInvokedBy = 2;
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

extern "C" KELVANE_EXPORT jstring JNICALL
Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxStart(JNIEnv *env,
                                                          jobject self,
                                                          jstring fileName,
                                                          jstring script,
                                                          jobjectArray args) {
  return RexxStartForJava(env, self, fileName, script, args);
}

static const JNINativeMethod kRexxAndJavaNatives[] = {
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_REGISTER_BSF, KELVANE_SIG_NATIVE_INT,
        Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRegisterBSF),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_INITIALIZE, KELVANE_SIG_NATIVE_INT,
        Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniInitialize4Rexx),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_WAIT_FOR_TERMINATION, KELVANE_SIG_NATIVE_INT,
        Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxWaitForTermination),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_DID_TERMINATE, KELVANE_SIG_NATIVE_INT,
        Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxDidRexxTerminate),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_REXX_START, KELVANE_SIG_REXX_START,
        Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxStart)};

int RegisterRexxAndJavaNatives(JNIEnv *env, jclass peerClass) {
  return RegisterNativeTable(env, peerClass, kRexxAndJavaNatives);
}
