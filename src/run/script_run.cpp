// The engine of a script run for Java; see script_run.h.
#include "run/script_run.h"

#include <cstring>

#include "platform/platform.h"
#include "registry/registry.h"
#include "run/capture_exit.h"
#include "run/image_cache.h"
#include "run/result_strings.h"
#include "text/contract.h"
#include "text/jnu.h"

#define NO_CONTEXT_MESSAGE \
  "jniRexxStart(): no Java context could be made for the calling thread"

// --- Exceptions ---

// A BSFException with `message` (Rexx bytes), as a local reference; null
// with a Java exception pending when it cannot be made.
static jthrowable NewBsfException(JNIEnv *env, const char *message) {
  jstring text = JNU_NewStringNative(env, message, std::strlen(message));
  if (text == nullptr) return nullptr;
  jthrowable exception = nullptr;
  jclass exceptionClass = env->FindClass(KELVANE_CLASS_BSF_EXCEPTION);
  if (exceptionClass != nullptr) {
    jmethodID init =
        env->GetMethodID(exceptionClass, "<init>", "(Ljava/lang/String;)V");
    if (init != nullptr)
      exception =
          static_cast<jthrowable>(env->NewObject(exceptionClass, init, text));
    env->DeleteLocalRef(exceptionClass);
  }
  env->DeleteLocalRef(text);
  return exception;
}

// Makes `exception` pending; with none, whatever failure prevented it is
// already pending.
static void ThrowPrepared(JNIEnv *env, jthrowable exception) {
  if (exception == nullptr) return;
  env->Throw(exception);
  env->DeleteLocalRef(exception);
}

static void ThrowOutOfMemory(JNIEnv *env) {
  JNU_ThrowByName(env, KELVANE_CLASS_OUT_OF_MEMORY, nullptr);
}

// --- The run ---

// The Java result of a run that ended with rc 0: null for no result, the
// root's empty string and the shared one-character strings for such texts.
// Null with a Java exception pending when it cannot be made.
static jstring MakeResult(STRUCT_JRST *jrst, const RXSTRING *result) {
  if (result->strptr == nullptr) return nullptr;
  if (result->strlength == 0)
    return static_cast<jstring>(jrst->env->NewLocalRef(jrst->emptyString));
  unsigned char first = static_cast<unsigned char>(result->strptr[0]);
  if (result->strlength == 1 && first != 0 && first < 0x80)
    return SharedOneCharString(jrst->env, result->strptr[0]);
  return JNU_NewStringNative(jrst->env, result->strptr, result->strlength);
}

// Begins the run's context. 0 when the run cannot begin: a refused nesting
// comes back prepared in `failure`, any other failure is pending. Either
// way the context is ended by the caller.
static int BeginContext(JNIEnv *env, jobject peer, RunContext *context,
                        jthrowable *failure) {
  char refusal[DUMP_TID2JRST_BUFFER_SIZE];
  int begun = BeginRunContext(env, peer, context, refusal, sizeof refusal);
  // Made now that JRST_lock is released: FindClass may run Java code.
  if (begun == RUN_CONTEXT_REFUSED)
    *failure = NewBsfException(env, refusal);
  else if (begun == RUN_CONTEXT_NO_MEMORY)
    ThrowOutOfMemory(env);
  else if (begun == RUN_CONTEXT_NO_ROOT && !env->ExceptionCheck())
    JNU_ThrowByName(env, KELVANE_CLASS_BSF_EXCEPTION, NO_CONTEXT_MESSAGE);
  return begun == RUN_CONTEXT_BEGUN;
}

// Runs the converted inputs through a run record on the root `jrst`.
static jstring RunInputs(STRUCT_JRST *jrst, int nested, const ScriptInputs *in,
                         const ScriptRunHooks *hooks, void *data,
                         jthrowable *failure) {
  RunRecord run;
  InitRunRecord(&run,
                in->programName != nullptr ? in->programName
                                           : KELVANE_DEFAULT_PROGRAM_NAME,
                in->source, in->sourceLength);
  if (in->cachedImage != nullptr) {
    run.instore[1].strptr = in->cachedImage->image;
    run.instore[1].strlength = in->cachedImage->imageLength;
  } else if (in->imageCopy != nullptr) {
    run.instore[1].strptr = in->imageCopy;
    run.instore[1].strlength = in->imageLength;
  }
  run.argc = in->argc;
  run.argv = in->argv;
  run.nested = nested;
  if (hooks->prepare != nullptr) hooks->prepare(&run, data);
  ExecuteRun(&run);
  jstring answer = run.rc == 0 ? MakeResult(jrst, &run.result) : nullptr;
  char *errorText =
      run.rc != 0 ? BuildCaptureErrorText(&run.capture.ring, run.rc) : nullptr;
  if (hooks->ended != nullptr)
    hooks->ended(&run, errorText, data);
  else if (run.rc != 0 && errorText == nullptr)
    ThrowOutOfMemory(jrst->env);
  else if (run.rc != 0)
    *failure = NewBsfException(jrst->env, errorText);
  FreeResultMemory(errorText);
  EndRunRecord(&run);
  return answer;
}

static const ScriptRunHooks noHooks = {nullptr, nullptr};

// The run within its context: the inputs converted, run unless the source
// holds no clause, and released.
static jstring RunInContext(const RunContext *context,
                            const ScriptRequest *request,
                            const ScriptRunHooks *hooks, void *data,
                            jthrowable *failure) {
  ScriptInputs in;
  std::memset(&in, 0, sizeof in);
  char refusal[SCRIPT_REFUSAL_SIZE];
  jstring answer = nullptr;
  int converted = ConvertScriptInputs(context->jrst, request, &in, refusal);
  if (converted == SCRIPT_INPUTS_REFUSED) {
    *failure = NewBsfException(context->jrst->env, refusal);
  } else if (converted == SCRIPT_INPUTS_READY && in.noClause) {
    // Nothing to run, and Regina must not see it: no result.
    if (hooks->ended != nullptr) hooks->ended(nullptr, nullptr, data);
  } else if (converted == SCRIPT_INPUTS_READY) {
    answer =
        RunInputs(context->jrst, context->nested, &in, hooks, data, failure);
  }
  ReleaseScriptInputs(&in);
  return answer;
}

jstring RunScriptForJava(JNIEnv *env, jobject peer,
                         const ScriptRequest *request,
                         const ScriptRunHooks *hooks, void *data) {
  if (hooks == nullptr) hooks = &noHooks;
  RunContext context;
  jthrowable failure = nullptr;
  jstring answer = nullptr;
  if (BeginContext(env, peer, &context, &failure))
    answer = RunInContext(&context, request, hooks, data, &failure);
  EndRunContext(&context);
  ThrowPrepared(env, failure);
  return answer;
}
