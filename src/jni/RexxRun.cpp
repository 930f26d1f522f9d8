// The native methods of RexxRun, the Java side's record of one script run:
// jniRun runs the script (src/jni/run_natives.cpp), jniHalt asks a running
// one to halt, and the others answer questions about a run's stack, an
// image, a script and the calling thread; jniCallbacks makes the table
// of a RexxRun class's callbacks. They are not
// exported: every class loader's RexxRun gets them through
// RegisterRexxRunNatives.
#include "jni/RexxRun.h"

#include "text/org_telvix_bsf_engines_rexx_RexxRun.h"

#include <cstdint>
#include <new>

#include "jni/native_methods.h"
#include "jni/run_natives.h"
#include "text/contract.h"
#include "text/jnu.h"

// One callback's id, unless an earlier look-up failed.
static void LookUp(JNIEnv *env, jclass type, const char *name,
                   const char *signature, jmethodID *id) {
  if (!env->ExceptionCheck()) *id = env->GetMethodID(type, name, signature);
}

// One field's id, likewise.
static void LookUp(JNIEnv *env, jclass type, const char *name,
                   const char *signature, jfieldID *id) {
  if (!env->ExceptionCheck()) *id = env->GetFieldID(type, name, signature);
}

// The callbacks and fields of a RexxRun class, and where each id goes.
static const struct {
  const char *name, *signature;
  jmethodID RunCallbacks::*id;
} kRunMethods[] = {
    {KELVANE_METHOD_ON_END, KELVANE_SIG_ON_END, &RunCallbacks::ended},
    {KELVANE_METHOD_ON_TRACE, KELVANE_SIG_ON_LINE, &RunCallbacks::trace},
    {KELVANE_METHOD_ON_SAY, KELVANE_SIG_ON_LINE, &RunCallbacks::say},
    {KELVANE_METHOD_ON_READ, KELVANE_SIG_ON_READ, &RunCallbacks::readLine},
    {KELVANE_METHOD_ON_VARIABLE, KELVANE_SIG_ON_VARIABLE,
     &RunCallbacks::variable},
    {KELVANE_METHOD_ON_REFUSED, KELVANE_SIG_ON_REFUSED, &RunCallbacks::refused},
    {KELVANE_METHOD_ON_IMAGE, KELVANE_SIG_ON_IMAGE, &RunCallbacks::image}};

static const struct {
  const char *name, *signature;
  jfieldID RunCallbacks::*id;
} kRunFields[] = {
    {KELVANE_FIELD_HANDLE, KELVANE_SIG_HANDLE, &RunCallbacks::handle},
    {KELVANE_FIELD_HALT_REQUESTED, KELVANE_SIG_HALT_REQUESTED,
     &RunCallbacks::haltRequested},
    {KELVANE_FIELD_RETURN_CODE, KELVANE_SIG_RETURN_CODE,
     &RunCallbacks::returnCode}};

// Makes the table of the callbacks and fields of the RexxRun class `type`. Each
// class loader's RexxRun asks once, as it is initialised, and keeps the table's
// address for its runs, so that the classes of any number of class loaders
// can run at once. The ids stay valid as long as their class, which alone
// holds the table; the table (a few words) outlives a class that is
// unloaded. 0 with an exception pending when the class lacks a callback or
// memory is short.
static jlong MakeRunCallbacks(JNIEnv *env, jclass type) {
  RunCallbacks ids{};
  for (const auto &method : kRunMethods)
    LookUp(env, type, method.name, method.signature, &(ids.*method.id));
  for (const auto &field : kRunFields)
    LookUp(env, type, field.name, field.signature, &(ids.*field.id));
  if (env->ExceptionCheck()) return 0;
  // Owned by the class from here on, through its static field.
  RunCallbacks *table = new (std::nothrow) RunCallbacks(ids);
  if (table == nullptr) {
    JNU_ThrowByName(env, "java/lang/OutOfMemoryError",
                    "RexxRun: no memory for the callback table");
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(table));
}

extern "C" JNIEXPORT jlong JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniCallbacks(JNIEnv *env,
                                                      jclass type) {
  return MakeRunCallbacks(env, type);
}

extern "C" JNIEXPORT jstring JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniRun(
    JNIEnv *env, jobject self, jlong callbacks, jobject peer, jstring fileName,
    jstring source, jobjectArray args, jint options, jbyteArray image,
    jstring variables, jintArray ends) {
  return RunRexxRun(
      env, self,
      reinterpret_cast<const RunCallbacks *>(static_cast<intptr_t>(callbacks)),
      peer, fileName, source, args, options, image, variables, ends);
}

extern "C" JNIEXPORT void JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniHalt(JNIEnv *env, jclass type,
                                                 jlong run) {
  HaltRexxRun(run);
}

extern "C" JNIEXPORT jboolean JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniCheckStack(JNIEnv *env, jclass type,
                                                       jlong run) {
  return CheckRexxRunStack(run);
}

extern "C" JNIEXPORT jboolean JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniRexxRunsHere(JNIEnv *env,
                                                         jclass type) {
  return RexxRunsHere();
}

extern "C" JNIEXPORT jint JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniScanReach(JNIEnv *env, jclass type,
                                                      jstring source) {
  return RexxRunScanReach(env, source);
}

extern "C" JNIEXPORT jstring JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniCheckImage(JNIEnv *env, jclass type,
                                                       jbyteArray image) {
  return CheckRexxRunImage(env, image);
}

extern "C" JNIEXPORT jlong JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniStackRoom(JNIEnv *env,
                                                      jclass type) {
  return RexxRunStackRoom();
}

extern "C" JNIEXPORT jboolean JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniMayTrapHalt(JNIEnv *env,
                                                        jclass type,
                                                        jstring source) {
  return RexxRunMayTrapHalt(env, source);
}

extern "C" JNIEXPORT jboolean JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniHasLabel(JNIEnv *env, jclass type,
                                                     jstring source,
                                                     jstring name) {
  return RexxRunHasLabel(env, source, name);
}

extern "C" JNIEXPORT jstring JNICALL
Java_org_telvix_bsf_engines_rexx_RexxRun_jniLabelBefore(JNIEnv *env,
                                                        jclass type,
                                                        jstring source,
                                                        jint line) {
  return RexxRunLabelBefore(env, source, line);
}

static const JNINativeMethod kRexxRunNatives[] = {
    KELVANE_NATIVE_METHOD(KELVANE_NATIVE_RUN, KELVANE_SIG_RUN,
                          Java_org_telvix_bsf_engines_rexx_RexxRun_jniRun),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_CALLBACKS, KELVANE_SIG_CALLBACKS,
        Java_org_telvix_bsf_engines_rexx_RexxRun_jniCallbacks),
    KELVANE_NATIVE_METHOD(KELVANE_NATIVE_HALT, KELVANE_SIG_HALT,
                          Java_org_telvix_bsf_engines_rexx_RexxRun_jniHalt),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_CHECK_IMAGE, KELVANE_SIG_CHECK_IMAGE,
        Java_org_telvix_bsf_engines_rexx_RexxRun_jniCheckImage),
    KELVANE_NATIVE_METHOD(KELVANE_NATIVE_HAS_LABEL, KELVANE_SIG_HAS_LABEL,
                          Java_org_telvix_bsf_engines_rexx_RexxRun_jniHasLabel),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_CHECK_STACK, KELVANE_SIG_CHECK_STACK,
        Java_org_telvix_bsf_engines_rexx_RexxRun_jniCheckStack),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_REXX_RUNS_HERE, KELVANE_SIG_REXX_RUNS_HERE,
        Java_org_telvix_bsf_engines_rexx_RexxRun_jniRexxRunsHere),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_SCAN_REACH, KELVANE_SIG_SCAN_REACH,
        Java_org_telvix_bsf_engines_rexx_RexxRun_jniScanReach),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_STACK_ROOM, KELVANE_SIG_STACK_ROOM,
        Java_org_telvix_bsf_engines_rexx_RexxRun_jniStackRoom),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_MAY_TRAP_HALT, KELVANE_SIG_MAY_TRAP_HALT,
        Java_org_telvix_bsf_engines_rexx_RexxRun_jniMayTrapHalt),
    KELVANE_NATIVE_METHOD(
        KELVANE_NATIVE_LABEL_BEFORE, KELVANE_SIG_LABEL_BEFORE,
        Java_org_telvix_bsf_engines_rexx_RexxRun_jniLabelBefore)};

int RegisterRexxRunNatives(JNIEnv *env, jclass runClass) {
  return RegisterNativeTable(env, runClass, kRexxRunNatives);
}
