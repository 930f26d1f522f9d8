// Converting what Java gives a script run into Rexx bytes; see
// script_inputs.h.
#include "run/script_inputs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "registry/registry.h"
#include "run/image_cache.h"
#include "run/image_seal.h"
#include "text/contract.h"
#include "text/jnu.h"
#include "text/local_ref.h"
#include "text/rexx_source.h"

// Texts up to this size are remembered for the thread's next run.
enum { TEXT_MEMO_MAX = 64 * 1024 };

static void ThrowOutOfMemory(JNIEnv *env) {
  JNU_ThrowByName(env, KELVANE_CLASS_OUT_OF_MEMORY, nullptr);
}

// --- The texts of the last run ---

// The bytes of `string` when the memo holds this very string; null else.
static const char *RecalledText(STRUCT_JRST *jrst, RootTextMemo *memo,
                                jstring string, size_t *length) {
  if (memo->string == nullptr || !jrst->env->IsSameObject(memo->string, string))
    return nullptr;
  *length = memo->length;
  return memo->bytes;
}

// Hands the converted `*text` over to the memo, which then owns it, in
// place of what it held. A source memo also takes its "no clause" answer
// here, so that no caller can leave a stale one. Only a root's own runs
// remember, and only texts up to TEXT_MEMO_MAX; `*text` stays the run's
// otherwise. 0 with an OutOfMemoryError pending when the weak reference
// cannot be made.
static int RememberText(STRUCT_JRST *jrst, RootTextMemo *memo, jstring string,
                        MallocText *text, size_t length) {
  if (jrst->dependent != nullptr || length > TEXT_MEMO_MAX) return 1;
  JNIEnv *env = jrst->env;
  if (memo->string != nullptr) env->DeleteWeakGlobalRef(memo->string);
  // The memo's own text, which it owns with the root (registry.h).
  std::free(memo->bytes);
  memo->bytes = nullptr;
  memo->string = env->NewWeakGlobalRef(string);
  if (memo->string == nullptr) return 0;
  memo->bytes = text->release();
  memo->length = length;
  if (memo == &jrst->sourceMemo)
    memo->noClause = ScriptHasNoClause(memo->bytes);
  return 1;
}

// Refuses a text that the interpreter would read only up to a NUL. Returns
// 1 when `text` has none; else 0 with the message in `refusal`, naming what
// holds the NUL and, for the source, its line.
static int RefuseNul(const char *what, const char *text, size_t length,
                     int isSource, char *refusal) {
  const char *nul = static_cast<const char *>(std::memchr(text, '\0', length));
  if (nul == nullptr) return 1;
  char where[32] = "";
  if (isSource) {
    unsigned long line = 1;
    for (const char *p = text; p < nul; ++p)
      if (*p == '\n') ++line;
    std::snprintf(where, sizeof where, " on line %lu", line);
  }
  std::snprintf(refusal, SCRIPT_REFUSAL_SIZE,
                "jniRexxStart(): the %s contains a NUL character (U+0000)%s, "
                "which Rexx cannot read",
                what, where);
  return 0;
}

// The bytes of the run's name or source (`what`, for a refusal): from the
// memo when it holds this very string, as it was accepted then, else
// converted, checked and remembered there; what the memo does not take
// goes to `*owned`. Null on failure, with a Java exception pending or, when
// `*refused` is set, the message in `refusal`.
static const char *ConvertText(STRUCT_JRST *jrst, RootTextMemo *memo,
                               jstring string, const char *what, size_t *length,
                               MallocText *owned, char *refusal, int *refused) {
  const char *recalled = RecalledText(jrst, memo, string, length);
  if (recalled != nullptr) return recalled;
  MallocText text(JNU_GetStringNativeChars(jrst->env, string, length));
  if (text == nullptr) return nullptr;
  const char *bytes = text.get();
  *refused =
      !RefuseNul(what, bytes, *length, memo == &jrst->sourceMemo, refusal);
  if (*refused || !RememberText(jrst, memo, string, &text, *length))
    return nullptr;
  *owned = std::move(text);
  return bytes;
}

// --- Arguments and image ---

ScriptArguments::~ScriptArguments() {
  if (argv == nullptr) return;
  for (LONG i = 0; i < argc; ++i) std::free(argv[i].strptr);
  FreeResultMemory(argv);
}

// The script arguments of `args` (null, or elements that may be null) as an
// argument vector for RexxStart: a null element is an omitted argument.
// Returns 1, or 0 with a Java exception pending, having converted only part
// of them into `arguments`, which holds them.
static int ConvertScriptArguments(JNIEnv *env, jobjectArray args,
                                  ScriptArguments *arguments) {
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
  RXSTRING *argv = static_cast<RXSTRING *>(AllocResultMemory(size));
  if (argv == nullptr) {
    ThrowOutOfMemory(env);
    return 0;
  }
  std::memset(argv, 0, size);
  arguments->argv = argv;
  arguments->argc = count;
  for (jsize i = 0; i < count; ++i) {
    LocalRef<jstring> element(
        env, static_cast<jstring>(env->GetObjectArrayElement(args, i)));
    if (!element) continue;  // omitted argument
    size_t length = 0;
    // The vector owns the text from here.
    argv[i].strptr = JNU_GetStringNativeChars(env, element.get(), &length);
    if (argv[i].strptr == nullptr) return 0;
    argv[i].strlength = length;
  }
  return 1;
}

// The image to run: the cache's image of the converted source when it
// holds one, which needs no copy, else a copy of the given image, of which
// Regina gets only the part that it made (image_seal.h). 0 with an
// OutOfMemoryError pending when the copy cannot be had, or an
// IllegalArgumentException when the image is not sealed here.
static int TakeImage(JNIEnv *env, jbyteArray image, ScriptInputs *in) {
  if (in->source != nullptr)
    in->cachedImage.reset(AcquireScriptImage(in->source, in->sourceLength));
  if (in->cachedImage != nullptr) {
    in->image = in->cachedImage->image;
    in->imageLength = in->cachedImage->imageLength;
    return 1;
  }
  size_t length = static_cast<size_t>(env->GetArrayLength(image));
  in->imageCopy.reset(static_cast<char *>(std::malloc(length + 1)));
  if (in->imageCopy == nullptr) {
    ThrowOutOfMemory(env);
    return 0;
  }
  env->GetByteArrayRegion(image, 0, static_cast<jsize>(length),
                          reinterpret_cast<jbyte *>(in->imageCopy.get()));
  const char *refused =
      CheckSealedImage(in->imageCopy.get(), length, &in->imageLength);
  if (refused != nullptr) {
    JNU_ThrowByName(env, "java/lang/IllegalArgumentException", refused);
    return 0;
  }
  in->image = in->imageCopy.get();
  return 1;
}

int ConvertScriptInputs(STRUCT_JRST *jrst, const ScriptRequest *request,
                        ScriptInputs *in, char *refusal) {
  int refused = 0;
  if (request->fileName != nullptr) {
    size_t length = 0;
    in->programName =
        ConvertText(jrst, &jrst->nameMemo, request->fileName, "script name",
                    &length, &in->nameText, refusal, &refused);
    if (in->programName == nullptr)
      return refused ? SCRIPT_INPUTS_REFUSED : SCRIPT_INPUTS_FAILED;
  }
  // An image may come with its source: Regina then still reads the source
  // for sourceline(), trace lines and error texts, and skips the parse.
  if (request->image == nullptr || request->source != nullptr) {
    in->source =
        ConvertText(jrst, &jrst->sourceMemo, request->source, "script source",
                    &in->sourceLength, &in->sourceText, refusal, &refused);
    if (in->source == nullptr)
      return refused ? SCRIPT_INPUTS_REFUSED : SCRIPT_INPUTS_FAILED;
  }
  // A source that the memo holds was judged when it was remembered.
  if (request->image == nullptr)
    in->noClause = in->sourceText == nullptr ? jrst->sourceMemo.noClause
                                             : ScriptHasNoClause(in->source);
  else if (!TakeImage(jrst->env, request->image, in))
    return SCRIPT_INPUTS_FAILED;
  return ConvertScriptArguments(jrst->env, request->args, &in->arguments)
             ? SCRIPT_INPUTS_READY
             : SCRIPT_INPUTS_FAILED;
}
