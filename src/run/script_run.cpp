// The engine of a script run for Java; see script_run.h.
#include "run/script_run.h"

#include <cstring>

#include "platform/host.h"
#include "platform/platform.h"
#include "registry/registry.h"
#include "run/capture_exit.h"
#include "run/image_cache.h"
#include "run/result_strings.h"
#include "text/contract.h"
#include "text/jnu.h"
#include "text/local_ref.h"
#include "text/owned_memory.h"

#define NO_CONTEXT_MESSAGE \
  "jniRexxStart(): no Java context could be made for the calling thread"

// --- Exceptions ---

// A BSFException with `message` (Rexx bytes); none, with a Java exception
// pending, when it cannot be made.
static LocalRef<jthrowable> NewBsfException(JNIEnv *env, const char *message) {
  LocalRef<jstring> text(
      env, JNU_NewStringNative(env, message, std::strlen(message)));
  if (!text) return LocalRef<jthrowable>();
  LocalRef<jclass> exceptionClass(env,
                                  env->FindClass(KELVANE_CLASS_BSF_EXCEPTION));
  jmethodID init = !exceptionClass
                       ? nullptr
                       : env->GetMethodID(exceptionClass.get(), "<init>",
                                          "(Ljava/lang/String;)V");
  if (init == nullptr) return LocalRef<jthrowable>();
  return LocalRef<jthrowable>(
      env, static_cast<jthrowable>(
               env->NewObject(exceptionClass.get(), init, text.get())));
}

static void ThrowOutOfMemory(JNIEnv *env) {
  JNU_ThrowByName(env, KELVANE_CLASS_OUT_OF_MEMORY, nullptr);
}

// --- The run ---

// The Java result of a run that ended with rc 0: none for no result, the
// root's empty string and the shared one-character strings for such texts.
// None with a Java exception pending when it cannot be made.
static LocalRef<jstring> MakeResult(STRUCT_JRST *jrst, const RXSTRING *result) {
  JNIEnv *env = jrst->env;
  if (result->strptr == nullptr) return LocalRef<jstring>();
  if (result->strlength == 0)
    return LocalRef<jstring>(
        env, static_cast<jstring>(env->NewLocalRef(jrst->emptyString)));
  unsigned char first = static_cast<unsigned char>(result->strptr[0]);
  if (result->strlength == 1 && first != 0 && first < 0x80)
    return LocalRef<jstring>(env, SharedOneCharString(env, result->strptr[0]));
  return LocalRef<jstring>(
      env, JNU_NewStringNative(env, result->strptr, result->strlength));
}

// Begins the run's context. 0 when the run cannot begin: a refused nesting
// comes back prepared in `failure`, any other failure is pending. Either
// way the context is ended by the caller.
static int BeginContext(JNIEnv *env, jobject peer, RunContext *context,
                        LocalRef<jthrowable> *failure) {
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
static LocalRef<jstring> RunInputs(STRUCT_JRST *jrst, int nested,
                                   const ScriptInputs *in,
                                   const ScriptRunHooks *hooks, void *data,
                                   LocalRef<jthrowable> *failure) {
  RunRecord run;
  InitRunRecord(&run,
                in->programName != nullptr ? in->programName
                                           : KELVANE_DEFAULT_PROGRAM_NAME,
                in->source, in->sourceLength);
  run.instore[1].strptr = const_cast<char *>(in->image);
  run.instore[1].strlength = in->imageLength;
  run.argc = in->arguments.argc;
  run.argv = in->arguments.argv;
  run.nested = nested;
  run.setUpInterpreter = hooks->setUpInterpreter;
  if (hooks->prepare != nullptr) hooks->prepare(&run, data);
  ExecuteRun(&run);
  LocalRef<jstring> answer;
  if (run.rc == 0) answer = MakeResult(jrst, &run.result);
  ResultMemory<char> errorText(
      run.rc != 0 ? BuildCaptureErrorText(&run.capture.ring, run.rc) : nullptr);
  if (hooks->ended != nullptr)
    hooks->ended(&run, errorText.get(), data);
  else if (run.rc != 0 && errorText == nullptr)
    ThrowOutOfMemory(jrst->env);
  else if (run.rc != 0)
    *failure = NewBsfException(jrst->env, errorText.get());
  EndRunRecord(&run);
  return answer;
}

static const ScriptRunHooks noHooks = {nullptr, nullptr, nullptr};

// The run within its context: the inputs converted and run, unless the
// source holds no clause; they are released when the run is over.
static LocalRef<jstring> RunInContext(const RunContext *context,
                                      const ScriptRequest *request,
                                      const ScriptRunHooks *hooks, void *data,
                                      LocalRef<jthrowable> *failure) {
  ScriptInputs in;
  char refusal[SCRIPT_REFUSAL_SIZE];
  int converted = ConvertScriptInputs(context->jrst, request, &in, refusal);
  if (converted == SCRIPT_INPUTS_REFUSED) {
    *failure = NewBsfException(context->jrst->env, refusal);
  } else if (converted == SCRIPT_INPUTS_READY && in.noClause) {
    // Nothing to run, and Regina must not see it: no result.
    if (hooks->ended != nullptr) hooks->ended(nullptr, nullptr, data);
  } else if (converted == SCRIPT_INPUTS_READY) {
    return RunInputs(context->jrst, context->nested, &in, hooks, data, failure);
  }
  return LocalRef<jstring>();
}

jstring RunScriptForJava(JNIEnv *env, jobject peer,
                         const ScriptRequest *request,
                         const ScriptRunHooks *hooks, void *data) {
  if (hooks == nullptr) hooks = &noHooks;
  PrepareInterpreterOnThisThread();
  RunContext context;
  LocalRef<jthrowable> failure;
  LocalRef<jstring> answer;
  if (BeginContext(env, peer, &context, &failure))
    answer = RunInContext(&context, request, hooks, data, &failure);
  EndRunContext(&context);
  // A failure the run prepared is thrown once its context is gone.
  if (failure) env->Throw(failure.get());
  return answer.release();
}
