// BSF: a Rexx program's request to Java. The arguments go to javaCallBSF of
// the calling thread's peer as one string array (for short calls made in
// Java, see CallJavaBSF); the returned string becomes the function result,
// and a Java exception becomes BSF_ERROR_MESSAGE and error 40.
//
// BSF runs on threads that have no Java frame (the thread that created the
// VM from Rexx, and Rexx threads attached to it), where a local reference
// lives until it is deleted. So every local reference made here is held by
// a LocalRef, which deletes it before BSF gives its use of the context back:
// that release may detach the thread.
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "registry/argument_cache.h"
#include "registry/field_sites.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "rexx/functions.h"
#include "run/run_record.h"
#include "text/contract.h"
#include "text/jnu.h"
#include "text/local_ref.h"
#include "text/owned_memory.h"

enum { BSF_ERROR_MESSAGE_LENGTH = sizeof KELVANE_BSF_ERROR_MESSAGE - 1 };

static void SetBsfErrorMessage(const char *text, size_t length) {
  SetRexxVariable(KELVANE_BSF_ERROR_MESSAGE, BSF_ERROR_MESSAGE_LENGTH, text,
                  static_cast<ULONG>(length));
}

// The thread has no context. Before any VM, or with nobody registered, the
// program is told by a bare "0"; otherwise BSF_ERROR_MESSAGE names the
// thread that should have attached first.
static APIRET ReportNotAttached(PRXSTRING result) {
  unsigned long tid = CurrentTid();
  if (currentJVM == nullptr || RegistryIsEmpty()) {
    SetShortResult(result, "0");
    return REXX_CALL_INCORRECT;
  }
  char text[128] = {0};
  std::snprintf(text, sizeof text,
                "Thread [%lu] is not attached to the existing JVM (Java "
                "Virtual Machine), aborting ...",
                tid);
  SetBsfErrorMessage(text, std::strlen(text));
  return REXX_CALL_INCORRECT;
}

// One element per argument: null for an omitted one, else its text through
// the codec, or the string kept for that text by the context's argument
// cache. None, with a Java exception pending, when it cannot be made.
static LocalRef<jobjectArray> NewArgumentArray(STRUCT_JRST *jrst, ULONG argc,
                                               const RXSTRING *argv) {
  JNIEnv *env = jrst->env;
  LocalRef<jobjectArray> array(
      env, env->NewObjectArray(static_cast<jsize>(argc), jrst->clzString,
                               jrst->emptyString));
  if (!array) return array;
  for (ULONG i = 0; i < argc; ++i) {
    jstring element = nullptr;
    LocalRef<jstring> owned;
    if (argv[i].strptr != nullptr) {
      element = ArgumentString(jrst, argv[i].strptr, argv[i].strlength, &owned);
      if (element == nullptr) return LocalRef<jobjectArray>();
    }
    env->SetObjectArrayElement(array.get(), static_cast<jsize>(i), element);
  }
  return array;
}

// javaCallBSF with an array made here. 1 when Java was called, its answer
// (or none) in `*value`; 0, with a Java exception pending, when the array or
// one of its strings could not be made.
static int CallWithArray(STRUCT_JRST *jrst, ULONG argc, const RXSTRING *argv,
                         LocalRef<jstring> *value) {
  JNIEnv *env = jrst->env;
  LocalRef<jobjectArray> arguments = NewArgumentArray(jrst, argc, argv);
  if (!arguments) return 0;
  RunRecord *run = EnterRunJavaCall();
  *value = LocalRef<jstring>(
      env, static_cast<jstring>(env->CallObjectMethod(
               jrst->rexxAndJava, jrst->midJavaCallBSF, arguments.get())));
  LeaveRunJavaCall(run);
  return 1;
}

// The same through the static callBSF of the peer's class, which takes up
// to KELVANE_SHORT_CALL_ARGUMENTS strings one by one and makes the array in
// Java: one JNI call where making the array here costs two and one per
// element. Larger calls, and peer classes without callBSF, take the array.
// Through the context's call frame, when it has one, the call takes just
// the peer and its strings, and a short ASCII result comes back in the
// frame's buffer, which `*bytes` then points to; otherwise `*bytes` is null.
// `call` is the peer's short call (ShortCallOf), or null for the array.
// A call that the frame keeps whole passes just the index of its memo; one
// that it is to keep tells the frame first, and `*memo` says so.
static int CallJavaBSF(STRUCT_JRST *jrst, const ShortCall *call, ULONG argc,
                       const RXSTRING *argv, LocalRef<jstring> *value,
                       const unsigned char **bytes, CallMemoLookup *memo) {
  *bytes = nullptr;
  *memo = CallMemoLookup{-1, -1, 0};
  if (call == nullptr) return CallWithArray(jrst, argc, argv, value);
  JNIEnv *env = jrst->env;
  jstring answer = nullptr;
  if (call->keepAs != nullptr) {
    *memo = FindCallMemo(jrst, argc, argv);
    if (memo->found >= 0) {
      RunRecord *run = EnterRunJavaCall();
      answer = static_cast<jstring>(env->CallObjectMethod(
          call->frame, call->memoCalls[argc], jrst->rexxAndJava,
          static_cast<jint>(memo->found)));
      LeaveRunJavaCall(run);
      *bytes = call->resultBytes;
      *value = LocalRef<jstring>(env, answer);
      return 1;
    }
  }
  jstring strings[KELVANE_SHORT_CALL_ARGUMENTS] = {};
  ArgumentRefs owned(env);
  if (ArgumentStrings(jrst, argc, argv, strings, &owned) != argc) return 0;
  if (memo->keep >= 0)
    env->SetIntField(call->frame, call->keepAs, static_cast<jint>(memo->keep));
  RunRecord *run = EnterRunJavaCall();
  if (call->frame != nullptr) {
    // The frame's method takes as many strings as it has parameters; the
    // VM reads no more of the rest.
    answer = static_cast<jstring>(env->CallObjectMethod(
        call->frame, call->frameCalls[argc], jrst->rexxAndJava, strings[0],
        strings[1], strings[2], strings[3], strings[4], strings[5]));
    *bytes = call->resultBytes;
  } else {
    answer = static_cast<jstring>(env->CallStaticObjectMethod(
        call->holder, call->method, jrst->rexxAndJava, static_cast<jint>(argc),
        strings[0], strings[1], strings[2], strings[3], strings[4],
        strings[5]));
  }
  LeaveRunJavaCall(run);
  *value = LocalRef<jstring>(env, answer);
  return 1;
}

static void SetNoValue(PRXSTRING result) {
  result->strptr = nullptr;
  result->strlength = 0;
}

// Puts `length` bytes of text and a NUL where the interpreter wants them:
// into its buffer when they fit (under REXX_RESULT_BUFFER_SIZE bytes), else
// into fresh memory that it takes over. 0, the result left unwritten, when
// that memory cannot be had.
static int PlaceResult(PRXSTRING result, const char *text, size_t length) {
  char *target = result->strptr;
  if (length >= REXX_RESULT_BUFFER_SIZE || target == nullptr) {
    target = static_cast<char *>(AllocResultMemory(length + 1));
    if (target == nullptr) return 0;
  }
  std::memcpy(target, text, length);
  target[length] = '\0';
  result->strptr = target;
  result->strlength = static_cast<ULONG>(length);
  return 1;
}

// Writes Java's answer into the result: no value for null, its whole text
// through the codec otherwise, written into the interpreter's buffer by the
// codec itself when it fits; an answer that came back in the context's
// result buffer (`bytes` not null, for a null `value`) is copied from there.
// `*rc` becomes 40, the result left unwritten, when memory for a long text
// cannot be had. Returns 0, with a Java exception pending and no value in
// the result, when the text cannot be converted; else 1.
static int WriteResult(STRUCT_JRST *jrst, jstring value,
                       const unsigned char *bytes, PRXSTRING result,
                       APIRET *rc) {
  if (value == nullptr) {
    if (bytes != nullptr && (bytes[0] == KELVANE_RESULT_IN_BYTES ||
                             bytes[0] == KELVANE_RESULT_WITH_FIELD_SITE)) {
      if (!PlaceResult(
              result,
              reinterpret_cast<const char *>(bytes) + KELVANE_RESULT_HEADER,
              bytes[1]))
        *rc = REXX_CALL_INCORRECT;
    } else {
      SetNoValue(result);
    }
    return 1;
  }
  char *buffer = result->strptr;
  size_t length = 0;
  char *text = JNU_GetStringNativeCharsInto(
      jrst->env, value, buffer, buffer != nullptr ? REXX_RESULT_BUFFER_SIZE : 0,
      &length);
  if (text == nullptr) {
    SetNoValue(result);
    return 0;
  }
  if (text == buffer) {
    result->strlength = static_cast<ULONG>(length);
    return 1;
  }
  // The codec's malloc memory: copied where the interpreter wants it.
  MallocText copied(text);
  if (!PlaceResult(result, copied.get(), length)) *rc = REXX_CALL_INCORRECT;
  return 1;
}

// Describes `exception`, which is not pending: through the peer class's
// describeFailure, which writes its stack trace where the thread's script
// run sends its error lines (or to System.err), or, for a peer class
// without that method, or when it fails, by the VM's own description on
// standard error.
static void DescribeFailure(STRUCT_JRST *jrst, jthrowable exception) {
  JNIEnv *env = jrst->env;
  LocalRef<jclass> type(env, env->GetObjectClass(jrst->rexxAndJava));
  jmethodID describe = !type ? nullptr
                             : env->GetStaticMethodID(
                                   type.get(), KELVANE_METHOD_DESCRIBE_FAILURE,
                                   KELVANE_SIG_DESCRIBE_FAILURE);
  if (describe != nullptr) {
    env->CallStaticVoidMethod(type.get(), describe, exception);
  } else {
    env->ExceptionClear();
    env->Throw(exception);
  }
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
  }
}

// The text of the exception's toString(), or none. A failure inside
// toString is described as bShowErrorString asks: at the bottom of a deep
// recursion the Java stack is spent and toString throws StackOverflowError
// in turn.
static LocalRef<jstring> ExceptionText(STRUCT_JRST *jrst,
                                       jthrowable exception) {
  JNIEnv *env = jrst->env;
  LocalRef<jclass> type(env, env->GetObjectClass(exception));
  jmethodID toString = env->GetMethodID(type.get(), KELVANE_METHOD_TO_STRING,
                                        KELVANE_SIG_TO_STRING);
  LocalRef<jstring> text;
  if (toString != nullptr)
    text = LocalRef<jstring>(
        env, static_cast<jstring>(env->CallObjectMethod(exception, toString)));
  LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
  if (!failure) return text;
  env->ExceptionClear();
  if (bShowErrorString == 1) DescribeFailure(jrst, failure.get());
  return LocalRef<jstring>();
}

// The error branch: clears the pending exception, describes it when
// bShowErrorString asks for that, and puts its text into BSF_ERROR_MESSAGE.
// Without a text the variable keeps what it had. The text crosses through
// the codec, like results do.
static void ReportJavaFailure(STRUCT_JRST *jrst) {
  JNIEnv *env = jrst->env;
  LocalRef<jthrowable> exception(env, env->ExceptionOccurred());
  env->ExceptionClear();
  if (bShowErrorString == 1) DescribeFailure(jrst, exception.get());
  LocalRef<jstring> text = ExceptionText(jrst, exception.get());
  MallocText chars;
  size_t length = 0;
  if (text) {
    chars.reset(JNU_GetStringNativeChars(env, text.get(), &length));
    if (!chars) {
      if (bShowErrorString == 1) env->ExceptionDescribe();
      env->ExceptionClear();
    }
  }
  if (chars) {
    SetBsfErrorMessage(chars.get(), length);
  } else {
    // The program still learns that the call failed, and why it cannot
    // say more.
    static const char unknown[] =
        "Java threw an exception whose text could not be had (its toString() "
        "failed, as it does when the Java stack is spent)";
    SetBsfErrorMessage(unknown, sizeof unknown - 1);
  }
}

// Answers the call from one of the field sites, when one serves it: 1, with
// `*rc` the call's return code; else 0, nothing done. Apart from CallJava,
// which most calls go through without a site, so that its buffer costs
// them nothing.
static int ServeFromFieldSite(JNIEnv *env, FieldSites *sites, ULONG argc,
                              const RXSTRING *argv, PRXSTRING result,
                              APIRET *rc) {
  char text[FIELD_SITE_VALUE_SIZE];
  int length = ReadFieldSite(env, sites, argc, argv, text);
  if (length < 0) return 0;
  *rc = PlaceResult(result, text, static_cast<size_t>(length))
            ? REXX_CALL_OK
            : REXX_CALL_INCORRECT;
  return 1;
}

// The call into Java and its answer, with the context in use; or, for a
// call that a field site serves, the field's value read here. Every local
// reference made for it is deleted when this returns.
static APIRET CallJava(STRUCT_JRST *jrst, ULONG argc, const RXSTRING *argv,
                       PRXSTRING result) {
  JNIEnv *env = jrst->env;
  APIRET rc = REXX_CALL_OK;
  const ShortCall *call = nullptr;
  if (argc > KELVANE_SHORT_CALL_ARGUMENTS || !ShortCallOf(jrst, &call))
    call = nullptr;
  if (call != nullptr && call->fieldSites != nullptr &&
      HasFieldSites(call->fieldSites) &&
      ServeFromFieldSite(env, call->fieldSites, argc, argv, result, &rc))
    return rc;
  LocalRef<jstring> value;
  const unsigned char *bytes = nullptr;
  CallMemoLookup memo;
  BeginArgumentStrings(jrst);
  // JRST_lock is not held while Java runs: it may call back into the
  // library on this thread, even run a nested script.
  // A successful call asks the VM about exceptions once.
  int failed = 0;
  if (CallJavaBSF(jrst, call, argc, argv, &value, &bytes, &memo)) {
    failed = env->ExceptionCheck();
    if (failed)
      SetNoValue(result);
    else
      failed = !WriteResult(jrst, value.get(), bytes, result, &rc);
    if (!failed) FillCallMemo(jrst, memo, argc, argv);
    // Only the frame's calls, which have sites, answer in bytes.
    if (!failed && value.get() == nullptr && bytes != nullptr &&
        bytes[0] == KELVANE_RESULT_WITH_FIELD_SITE)
      LearnFieldSite(env, call->fieldSites, call->frame, argc, argv);
  } else {
    failed = env->ExceptionCheck();
  }
  if (failed) {
    ReportJavaFailure(jrst);
    rc = REXX_CALL_INCORRECT;
  }
  return rc;
}

KELVANE_SAA_ENTRY APIRET APIENTRY BSF(PCSZ name, ULONG argc, PRXSTRING argv,
                                      PCSZ queue, PRXSTRING result) {
  // One use of the thread's context for the length of the call, given back
  // by the ReleaseCallJrst below on every path that got one.
  ThreadSlot *slot = nullptr;
  STRUCT_JRST *jrst = AcquireCallJrst(&slot);
  if (jrst == nullptr) return ReportNotAttached(result);
  APIRET rc = CallJava(jrst, argc, argv, result);
  ReleaseCallJrst(slot);
  return rc;
}
