// The native methods of RexxAndJava: how a Java VM meets the library outside
// a script run (jniRegisterBSF, jniInitialize4Rexx and the two termination
// queries that Java asks of the interpreter) and jniRexxStart, which runs a
// script through the run engine (run/script_run.h).
//
// They are exported under their JNI names, by which the VM binds them for
// the class loader that loaded the library; every other class loader's
// RexxAndJava gets them through RegisterRexxAndJavaNatives.
#include "jni/RexxAndJava.h"

#include "text/org_telvix_bsf_engines_rexx_RexxAndJava.h"

#include "jni/native_methods.h"
#include "platform/export.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/rexx_api.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "rexx/functions.h"
#include "run/script_run.h"
#include "text/contract.h"
#include "text/jnu.h"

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

#define NULL_SCRIPT_MESSAGE "jniRexxStart(): the script is null"

// A run of the run engine (run/script_run.h) with its defaults: the capture
// of trace lines for the error text, and a failed script thrown as a
// BSFException; and the functions a script started from Java may call in
// the interpreter it runs in.
static const ScriptRunHooks rexxStartHooks = {
    nullptr, nullptr, RegisterJavaFunctionsOnThisThread};

extern "C" KELVANE_EXPORT jstring JNICALL
Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxStart(JNIEnv *env,
                                                          jobject self,
                                                          jstring fileName,
                                                          jstring script,
                                                          jobjectArray args) {
  if (script == nullptr) {
    JNU_ThrowByName(env, "java/lang/NullPointerException", NULL_SCRIPT_MESSAGE);
    return nullptr;
  }
  ScriptRequest request = {fileName, script, args, nullptr};
  return RunScriptForJava(env, self, &request, &rexxStartHooks, nullptr);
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
