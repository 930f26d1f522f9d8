// jniRexxStart: Java runs one Rexx script on the calling thread.
//
// For the length of the run the thread owns a root context bound to the
// calling RexxAndJava object, so that the script's BSF calls reach that
// object. A run that starts while the thread already has a context (Java
// called from a script starts another script) sets that context aside and
// puts it back afterwards; it is refused while other Rexx threads are
// attached through it.
//
// Text crosses through the codec pair of jnu.h in both directions: the
// source, the program name, the arguments, the result and the exception
// text. The interpreter takes the source and the name as C strings, so a
// NUL in either is refused rather than left to cut the text short.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/capture_exit.h"
#include "run/result_strings.h"
#include "jni/rexx_start.h"
#include "run/run_record.h"
#include "text/contract.h"
#include "platform/export.h"
#include "rexx/functions.h"
#include "platform/host.h"
#include "text/jnu.h"
#include "platform/platform.h"
#include "registry/registry.h"
#include "platform/rexx_api.h"
#include "text/rexx_source.h"

#define NULL_SCRIPT_MESSAGE "jniRexxStart(): the script is null"
#define NO_CONTEXT_MESSAGE \
  "jniRexxStart(): no Java context could be made for the calling thread"

// The inputs of one run, as Rexx bytes. The texts come from
// JNU_GetStringNativeChars and go back with free, unless they are borrowed
// from the run root's memo of its last run; the vector comes from
// AllocResultMemory. ReleaseScriptInputs releases whatever was acquired.
struct ScriptInputs {
  char *programName;  // null: the default name
  char *source;
  size_t sourceLength;
  int noClause;  // ScriptHasNoClause(source)
  int programNameBorrowed;
  int sourceBorrowed;
  LONG argc;
  RXSTRING *argv;  // argc entries; an entry without text is omitted
};

// Texts up to this size are remembered for the thread's next run.
enum { TEXT_MEMO_MAX = 64 * 1024 };

// --- Exceptions ---

// A BSFException with `message` (Rexx bytes), as a local reference; null with a Java exception pending when it cannot be made.
static jthrowable NewBsfException(STRUCT_JRST *jrst, const char *message) {
  JNIEnv *env = jrst->env;
  jstring text = JNU_NewStringNative(jrst->env, message, std::strlen(message));
  if (text == nullptr) return nullptr;
  jthrowable exception = nullptr;
  jclass exceptionClass = env->FindClass(KELVANE_CLASS_BSF_EXCEPTION);
  if (exceptionClass != nullptr) {
    jmethodID init =
        env->GetMethodID(exceptionClass, "<init>", "(Ljava/lang/String;)V");
    if (init != nullptr)
      exception = static_cast<jthrowable>(
          env->NewObject(exceptionClass, init, text));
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

// --- Nesting ---

// Sets the thread's context aside for a nested run. Refuses, with the
// BSFException prepared in `refusal`, while other Rexx threads are attached
// through it; the acquisition made by ZepNewAttachToTID then stays. When
// there is no memory to set the context aside, the run cannot have a root
// of its own and would free the outer context at its end: it is refused
// with an OutOfMemoryError pending, and the acquisition is given back.
static int SetAsideForNestedRun(unsigned long tid, STRUCT_JRST *outer,
                                jthrowable *refusal) {
  LockRegistry();
  int count = CountNestedJrst(tid);
  if (count <= 1) {
    int saved = SaveNestedJrst(tid);
    UnlockRegistry();
    if (saved) return 1;
    ReleaseAttachment();
    ThrowOutOfMemory(outer->env);
    return 0;
  }
  char heading[DUMP_TID2JRST_TITLE_SIZE] = {0};
  char text[DUMP_TID2JRST_BUFFER_SIZE] = {0};
  std::snprintf(heading, sizeof heading,
                "Kelvane: \n...jniRexxStart(): Illegal attempt to nest Rexx "
                "script invocations via BSF (more than one Rexx thread (%d) "
                "active on nested invocation: -> panic).",
                count);
  DumpTid2Jrst(heading, text, sizeof text);
  UnlockRegistry();
  // No JNI call while holding the lock: FindClass may run Java code.
  *refusal = NewBsfException(outer, text);
  return 0;
}

// Frees the run's root context and, for a nested run, puts the context that
// was set aside back and gives back the acquisition made at the start.
static void EndRun(unsigned long tid, STRUCT_JRST *jrst, int nested) {
  LockRegistry();
  // Threads attached to the run's root meanwhile keep it until they go;
  // otherwise the thread keeps it for its next run.
  EndRunRoot(jrst);
  if (nested) RestoreNestedJrst(tid);
  UnlockRegistry();
  // ReleaseAttachment takes the lock itself.
  if (nested) ReleaseAttachment();
}

// --- Inputs ---

void ReleaseScriptArguments(LONG argc, RXSTRING *argv) {
  if (argv == nullptr) return;
  for (LONG i = 0; i < argc; ++i) std::free(argv[i].strptr);
  FreeResultMemory(argv);
}

int ConvertScriptArguments(JNIEnv *env, jobjectArray args, LONG *argc,
                           RXSTRING **argv) {
  jsize count = args == nullptr ? 0 : env->GetArrayLength(args);
  if (count <= 0) return 1;
  if (count > REXX_START_ARGUMENTS_MAX) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "a Rexx script takes at most %d arguments in Regina; %ld "
                  "were given",
                  static_cast<int>(REXX_START_ARGUMENTS_MAX),
                  static_cast<long>(count));
    JNU_ThrowByName(env, KELVANE_CLASS_BSF_EXCEPTION, text);
    return 0;
  }
  if (static_cast<size_t>(count) > SIZE_MAX / sizeof(RXSTRING)) {
    ThrowOutOfMemory(env);
    return 0;
  }
  size_t size = sizeof(RXSTRING) * static_cast<size_t>(count);
  *argv = static_cast<RXSTRING *>(AllocResultMemory(size));
  if (*argv == nullptr) {
    ThrowOutOfMemory(env);
    return 0;
  }
  std::memset(*argv, 0, size);
  *argc = count;
  for (jsize i = 0; i < count; ++i) {
    jstring element =
        static_cast<jstring>(env->GetObjectArrayElement(args, i));
    if (element == nullptr) continue;  // omitted argument
    size_t length = 0;
    char *text = JNU_GetStringNativeChars(env, element, &length);
    env->DeleteLocalRef(element);
    if (text == nullptr) return 0;
    (*argv)[i].strptr = text;
    (*argv)[i].strlength = length;
  }
  return 1;
}

static void ReleaseScriptInputs(ScriptInputs *in) {
  ReleaseScriptArguments(in->argc, in->argv);
  if (!in->sourceBorrowed) std::free(in->source);
  if (!in->programNameBorrowed) std::free(in->programName);
}

// --- The texts of the last run ---

// The bytes of `string` when the memo holds this very string; null else.
char *RecalledText(STRUCT_JRST *jrst, ROOT_TEXT_MEMO *memo, jstring string,
                   size_t *length) {
  if (memo->string == nullptr || !jrst->env->IsSameObject(memo->string, string))
    return nullptr;
  *length = memo->length;
  return memo->bytes;
}

// Hands the converted `*text` over to the memo, which then owns it, in
// place of what it held; `*borrowed` tells the run so. A source memo also
// takes its "no clause" answer here, so that no caller can leave a stale one.
// Only a root's own runs remember, and only texts up to TEXT_MEMO_MAX. 0
// with an OutOfMemoryError pending when the weak reference cannot be made.
int RememberText(STRUCT_JRST *jrst, ROOT_TEXT_MEMO *memo, jstring string,
                 char *text, size_t length, int *borrowed) {
  if (jrst->dependent != nullptr || length > TEXT_MEMO_MAX) return 1;
  JNIEnv *env = jrst->env;
  if (memo->string != nullptr) env->DeleteWeakGlobalRef(memo->string);
  std::free(memo->bytes);
  memo->bytes = nullptr;
  memo->string = env->NewWeakGlobalRef(string);
  if (memo->string == nullptr) return 0;
  memo->bytes = text;
  memo->length = length;
  if (memo == &jrst->sourceMemo) memo->noClause = ScriptHasNoClause(text);
  *borrowed = 1;
  return 1;
}

// Refuses a text that the interpreter would read only up to a NUL. Returns
// 1 when `text` has none; else 0 with a BSFException prepared in `refusal`
// that names what holds the NUL and, for the source, its line.
static int RefuseNul(STRUCT_JRST *jrst, const char *what, const char *text,
                     size_t length, int isSource, jthrowable *refusal) {
  const char *nul = static_cast<const char *>(std::memchr(text, '\0', length));
  if (nul == nullptr) return 1;
  char where[32] = "";
  if (isSource) {
    unsigned long line = 1;
    for (const char *p = text; p < nul; ++p)
      if (*p == '\n') ++line;
    std::snprintf(where, sizeof where, " on line %lu", line);
  }
  char message[160];
  std::snprintf(message, sizeof message,
                "jniRexxStart(): the %s contains a NUL character (U+0000)%s, "
                "which Rexx cannot read",
                what, where);
  *refusal = NewBsfException(jrst, message);
  return 0;
}

// Converts name, source and arguments; 0 on failure, having converted only
// part of them, with a Java exception pending or a refusal prepared in
// `refusal`.
//
// A name or source that is the very string of the root's last run is taken
// from the root's memo, as it was accepted then; any other is converted,
// checked and remembered.
static int ConvertScriptInputs(STRUCT_JRST *jrst, jstring fileName,
                               jstring script, jobjectArray args,
                               ScriptInputs *in, jthrowable *refusal) {
  if (fileName != nullptr) {
    size_t length = 0;
    in->programName = RecalledText(jrst, &jrst->nameMemo, fileName, &length);
    if (in->programName != nullptr) {
      in->programNameBorrowed = 1;
    } else {
      in->programName = JNU_GetStringNativeChars(jrst->env, fileName, &length);
      if (in->programName == nullptr ||
          !RefuseNul(jrst, "script name", in->programName, length, 0,
                     refusal) ||
          !RememberText(jrst, &jrst->nameMemo, fileName, in->programName,
                        length, &in->programNameBorrowed))
        return 0;
    }
  }
  in->source = RecalledText(jrst, &jrst->sourceMemo, script, &in->sourceLength);
  if (in->source != nullptr) {
    in->sourceBorrowed = 1;
    in->noClause = jrst->sourceMemo.noClause;
  } else {
    in->source = JNU_GetStringNativeChars(jrst->env, script, &in->sourceLength);
    if (in->source == nullptr ||
        !RefuseNul(jrst, "script source", in->source, in->sourceLength, 1,
                   refusal))
      return 0;
    if (!RememberText(jrst, &jrst->sourceMemo, script, in->source,
                      in->sourceLength, &in->sourceBorrowed))
      return 0;
    in->noClause = in->sourceBorrowed ? jrst->sourceMemo.noClause
                                      : ScriptHasNoClause(in->source);
  }
  return ConvertScriptArguments(jrst->env, args, &in->argc, &in->argv);
}

// --- The run ---

// Runs the script with its capture; the interpreter's result storage goes
// to `result`. On failure `errorText` receives the message (from
// AllocResultMemory; null when memory ran out).
static LONG RunScript(const ScriptInputs *in, int nested, PRXSTRING result,
                      char **errorText) {
  RunRecord run;
  InitRunRecord(&run,
                in->programName != nullptr ? in->programName
                                           : KELVANE_DEFAULT_PROGRAM_NAME,
                in->source, in->sourceLength);
  run.argc = in->argc;
  run.argv = in->argv;
  run.nested = nested;
  run.setUpInterpreter = RegisterJavaFunctionsOnThisThread;
  ExecuteRun(&run);
  if (run.rc != 0) *errorText = BuildCaptureErrorText(&run.capture.ring, run.rc);
  // The result goes to the caller; the image cache keeps the tokenised
  // image, which EndRunRecord otherwise frees.
  *result = run.result;
  run.result.strptr = nullptr;
  EndRunRecord(&run);
  return run.rc;
}

// The Java result of a successful run: null for no result, an empty string
// for an empty one. Null with a Java exception pending when it cannot be
// made.
jstring MakeResult(STRUCT_JRST *jrst, const RXSTRING *result) {
  if (result->strptr == nullptr) return nullptr;
  if (result->strlength == 0)
    return static_cast<jstring>(jrst->env->NewLocalRef(jrst->emptyString));
  unsigned char first = static_cast<unsigned char>(result->strptr[0]);
  if (result->strlength == 1 && first != 0 && first < 0x80)
    return SharedOneCharString(jrst->env, result->strptr[0]);
  return JNU_NewStringNative(jrst->env, result->strptr, result->strlength);
}

// Runs the script for a thread that has its run context `jrst`. Returns the
// result; a failure comes back prepared in `failure`, or pending when even
// that could not be made.
static jstring RunForJava(STRUCT_JRST *jrst, jstring fileName, jstring script,
                          jobjectArray args, int nested,
                          jthrowable *failure) {
  ScriptInputs in = {nullptr, nullptr, 0, 0, 0, 0, 0, nullptr};
  jstring answer = nullptr;
  if (ConvertScriptInputs(jrst, fileName, script, args, &in, failure) &&
      !in.noClause) {
    RXSTRING result = {0, nullptr};
    char *errorText = nullptr;
    LONG rc = RunScript(&in, nested, &result, &errorText);
    if (rc == 0) {
      answer = MakeResult(jrst, &result);
    } else if (errorText == nullptr) {
      ThrowOutOfMemory(jrst->env);
    } else {
      *failure = NewBsfException(jrst, errorText);
      FreeResultMemory(errorText);
    }
    if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  }
  ReleaseScriptInputs(&in);
  return answer;
}

jobject RunInPeerContext(JNIEnv *env, jobject peer, RunBody body,
                         void *data) {
  unsigned long tid = CurrentTid();
  PrepareInterpreterOnThisThread();
  // The whole run counts as a call: teardown on another thread waits for it.
  int tracked = EnterRegistryCall();
  STRUCT_JRST *outer = ZepNewAttachToTID(tid);
  int nested = outer != nullptr;
  jthrowable failure = nullptr;
  if (nested && !SetAsideForNestedRun(tid, outer, &failure)) {
    if (tracked) LeaveRegistryCall();
    ThrowPrepared(env, failure);
    return nullptr;
  }

  jobject answer = nullptr;
  STRUCT_JRST *jrst = AcquireRunRoot(tid, env, peer);
  if (jrst != nullptr) {
    answer = body(jrst, nested, data, &failure);
  } else if (!env->ExceptionCheck()) {
    JNU_ThrowByName(env, KELVANE_CLASS_BSF_EXCEPTION, NO_CONTEXT_MESSAGE);
  }
  EndRun(tid, jrst, nested);
  if (tracked) LeaveRegistryCall();
  ThrowPrepared(env, failure);
  return answer;
}

// The inputs of jniRexxStart, for its run body.
struct RexxStartCall {
  jstring fileName;
  jstring script;
  jobjectArray args;
};

static jobject RexxStartBody(STRUCT_JRST *jrst, int nested, void *data,
                             jthrowable *failure) {
  const RexxStartCall *call = static_cast<const RexxStartCall *>(data);
  return RunForJava(jrst, call->fileName, call->script, call->args, nested,
                    failure);
}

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
  RexxStartCall call = {fileName, script, args};
  return static_cast<jstring>(
      RunInPeerContext(env, self, RexxStartBody, &call));
}
