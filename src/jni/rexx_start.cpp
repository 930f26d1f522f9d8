// jniRexxStart: Java runs one Rexx script on the calling thread. It is a
// run of the run engine (run/script_run.h) with its defaults: the capture
// of trace lines for the error text, and a failed script thrown as a
// BSFException. Only the functions a script may call come from here.
#include <jni.h>

#include "platform/export.h"
#include "rexx/functions.h"
#include "run/script_run.h"
#include "text/jnu.h"

#define NULL_SCRIPT_MESSAGE "jniRexxStart(): the script is null"

// The defaults, and the functions a script started from Java may call in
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
