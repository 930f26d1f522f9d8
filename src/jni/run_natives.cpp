// What the native methods of RexxRun (src/jni/RexxRun.cpp), the Java side's
// record of one script run, do: RunRexxRun runs a script with the units that
// the run's options ask for, HaltRexxRun asks a running script to halt, and
// the others answer the Java side's questions about a run's stack, an image,
// a script and the calling thread.
//
// The units that talk to Java call back into the RexxRun object on the
// run's own thread. Its methods catch whatever their Java code throws and
// keep it for the Java side, so an exception left pending here can only be
// an error of the VM itself; it is cleared, and the run goes on.
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jni/run_natives.h"
#include "platform/run_platform.h"
#include "rexx/functions.h"
#include "run/image_seal.h"
#include "run/input_unit.h"
#include "run/restrict_unit.h"
#include "run/run_handles.h"
#include "run/run_record.h"
#include "run/script_run.h"
#include "text/contract.h"
#include "text/jnu.h"
#include "text/local_ref.h"
#include "text/owned_memory.h"
#include "text/rexx_source.h"

// The state of the Java unit of one run.
struct JavaRunState {
  JNIEnv *env;
  jobject self;  // the RexxRun, a local reference of the native call
  const RunCallbacks *callbacks;
  jstring variables;  // the names and values to set, one after the other
  jintArray ends;     // where each of them ends in `variables`
  int options;
  int parsing;  // standard error is diverted while the script is parsed
  MallocText parseText;  // the interpreter's parse error lines
};

static void ClearVmError(JNIEnv *env) {
  if (env->ExceptionCheck()) env->ExceptionClear();
}

// Calls a void callback with one line of Rexx text.
static void SendLine(JavaRunState *state, jmethodID method,
                     const RXSTRING *line) {
  JNIEnv *env = state->env;
  LocalRef<jstring> text(
      env, JNU_NewStringNative(env, line->strptr,
                               line->strptr == nullptr ? 0 : line->strlength));
  if (text) env->CallVoidMethod(state->self, method, text.get());
  ClearVmError(env);
}

// The next line of the RexxRun's reader in the platform's encoding, as a
// malloc'd text; null at the end of input.
static char *NextReaderLine(void *data, size_t *length) {
  JavaRunState *state = static_cast<JavaRunState *>(data);
  JNIEnv *env = state->env;
  LocalRef<jstring> line(env, static_cast<jstring>(env->CallObjectMethod(
                                  state->self, state->callbacks->readLine)));
  ClearVmError(env);
  char *text =
      !line ? nullptr : JNU_GetStringNativeChars(env, line.get(), length);
  ClearVmError(env);
  return text;
}

// Fills the interpreter's read buffer with the next line of the RexxRun's
// reader; the end of input reads as an empty line.
static void ReadLine(JavaRunState *state, RXSTRING *answer) {
  size_t length = 0;
  MallocText text(NextReaderLine(state, &length));
  AnswerTerminalRead(answer, text.get(), length);
}

// Whether a trace line is one of the interpreter's traceback of an error:
// blanks, the line number, " +++ ", the clause.
static int IsTracebackLine(const RXSTRING *line) {
  const char *p = line->strptr;
  const char *end = p == nullptr ? p : p + line->strlength;
  while (p < end && *p == ' ') ++p;
  const char *digits = p;
  while (p < end && *p >= '0' && *p <= '9') ++p;
  return p > digits && end - p >= 5 && std::memcmp(p, " +++ ", 5) == 0;
}

static LONG JavaStandardIo(RunRecord *, void *data, LONG subfunction,
                           PEXIT parameters) {
  JavaRunState *state = static_cast<JavaRunState *>(data);
  if (state->options & KELVANE_RUN_COMPILE_ONLY) {
    // Only the halt's own message comes here before clause 1.
    return RXEXIT_HANDLED;
  }
  if (!(state->options & KELVANE_RUN_CONSOLE)) {
    // The traceback tells the RexxRun the script's call stack; the
    // interpreter still writes the line itself.
    if (subfunction == RXSIOTRC) {
      const RXSTRING *line =
          &reinterpret_cast<RXSIOTRC_PARM *>(parameters)->rxsio_string;
      if (IsTracebackLine(line)) SendLine(state, state->callbacks->trace, line);
    }
    return RXEXIT_NOT_HANDLED;
  }
  switch (subfunction) {
    case RXSIOSAY:
      SendLine(state, state->callbacks->say,
               &reinterpret_cast<RXSIOSAY_PARM *>(parameters)->rxsio_string);
      return RXEXIT_HANDLED;
    case RXSIOTRC:
      SendLine(state, state->callbacks->trace,
               &reinterpret_cast<RXSIOTRC_PARM *>(parameters)->rxsio_string);
      return RXEXIT_HANDLED;
    case RXSIOTRD:
      if (!(state->options & KELVANE_RUN_INPUT)) return RXEXIT_NOT_HANDLED;
      ReadLine(state,
               &reinterpret_cast<RXSIOTRD_PARM *>(parameters)->rxsiotrd_retc);
      return RXEXIT_HANDLED;
    case RXSIODTR:
      if (!(state->options & KELVANE_RUN_INPUT)) return RXEXIT_NOT_HANDLED;
      ReadLine(state,
               &reinterpret_cast<RXSIODTR_PARM *>(parameters)->rxsiodtr_retc);
      return RXEXIT_HANDLED;
    default:
      return RXEXIT_NOT_HANDLED;
  }
}

// The text of UTF-16 units [start, end) in the platform's encoding, in
// `buffer` when it fits and otherwise in memory that `owned` takes; null
// with a Java exception pending when it cannot be had.
static char *PieceText(JNIEnv *env, const jchar *units, jint start, jint end,
                       char *buffer, size_t capacity, size_t *length,
                       MallocText *owned) {
  char *text = JNU_GetUnitsNativeCharsInto(env, units + start,
                                           static_cast<size_t>(end - start),
                                           buffer, capacity, length);
  if (text != buffer) owned->reset(text);
  return text;
}

// Sets the variables that the RexxRun was given by their symbolic names
// (stems and compound names work): all names and values are pieces of one
// text, each ending where `ends` says, a name and its value in turn. One
// text and one array cross from Java however many variables there are.
static void SetVariables(JNIEnv *env, jstring packed, jintArray endsArray) {
  jsize count = env->GetArrayLength(endsArray) & ~1;
  jsize total = env->GetStringLength(packed);
  MallocBlock<jint> ends(static_cast<jint *>(
      std::malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(jint))));
  MallocBlock<jchar> units(static_cast<jchar *>(
      std::malloc(static_cast<size_t>(total > 0 ? total : 1) * sizeof(jchar))));
  if (ends == nullptr || units == nullptr) return;
  env->GetIntArrayRegion(endsArray, 0, count, ends.get());
  env->GetStringRegion(packed, 0, total, units.get());
  if (env->ExceptionCheck()) return;
  jint start = 0;
  for (jsize i = 0; i < count; i += 2) {
    jint nameEnd = ends.get()[i], valueEnd = ends.get()[i + 1];
    // The RexxRun made them; a piece out of order would be its fault.
    if (nameEnd < start || valueEnd < nameEnd || valueEnd > total) return;
    char nameBuffer[128], valueBuffer[256];
    size_t nameLength = 0, valueLength = 0;
    MallocText nameMemory, valueMemory;
    char *name = PieceText(env, units.get(), start, nameEnd, nameBuffer,
                           sizeof nameBuffer, &nameLength, &nameMemory);
    char *value =
        name == nullptr
            ? nullptr
            : PieceText(env, units.get(), nameEnd, valueEnd, valueBuffer,
                        sizeof valueBuffer, &valueLength, &valueMemory);
    ClearVmError(env);
    if (value != nullptr)
      SetRexxVariableSymbolic(name, nameLength, value, valueLength);
    start = valueEnd;
  }
}

static void JavaInitialise(RunRecord *, void *data) {
  JavaRunState *state = static_cast<JavaRunState *>(data);
  if (state->parsing) {
    // Parsed: whatever the diversion caught is not a parse error, and goes.
    MallocText caught(EndStderrCapture());
    state->parsing = 0;
  }
  if (state->variables != nullptr && state->ends != nullptr)
    SetVariables(state->env, state->variables, state->ends);
}

// Hands every variable of the script to the RexxRun: simple symbols, stem
// values ("NAME.") and compound variables ("NAME.TAIL").
static void JavaTerminate(RunRecord *, void *data) {
  JavaRunState *state = static_cast<JavaRunState *>(data);
  if (!(state->options & KELVANE_RUN_VARIABLES)) return;
  JNIEnv *env = state->env;
  for (;;) {
    SHVBLOCK block;
    std::memset(&block, 0, sizeof block);
    block.shvcode = RXSHV_NEXTV;
    ULONG rc = RexxVariablePool(&block);
    // The interpreter hands over the name and value it fills in.
    RexxMemory nameText(block.shvname.strptr);
    RexxMemory valueText(block.shvvalue.strptr);
    if (rc > RXSHV_NEWV || (block.shvret & RXSHV_LVAR)) break;
    LocalRef<jstring> name(
        env, JNU_NewStringNative(env, nameText.get(), block.shvname.strlength));
    LocalRef<jstring> value(
        env, !name ? nullptr
                   : JNU_NewStringNative(env, valueText.get(),
                                         block.shvvalue.strlength));
    if (value)
      env->CallVoidMethod(state->self, state->callbacks->variable, name.get(),
                          value.get());
    ClearVmError(env);
  }
}

static void JavaBegin(RunRecord *run, void *data) {
  JavaRunState *state = static_cast<JavaRunState *>(data);
  // A run from a cached image is not parsed.
  if ((state->options & KELVANE_RUN_PARSE_ERRORS) &&
      run->instore[0].strptr != nullptr && run->instore[1].strptr == nullptr)
    state->parsing = BeginStderrCapture(run->programName);
}

static void JavaEnd(RunRecord *, void *data) {
  JavaRunState *state = static_cast<JavaRunState *>(data);
  if (state->parsing) {
    state->parseText.reset(EndStderrCapture());
    state->parsing = 0;
  }
}

// Tells the RexxRun what the restricted interpreter refused; it answers the
// trace line to write, which comes back here as a malloc'd text.
static char *ReportRefusal(void *data, const char *what, const char *detail,
                           size_t detailLength, int errorNumber) {
  JavaRunState *state = static_cast<JavaRunState *>(data);
  JNIEnv *env = state->env;
  char *line = nullptr;
  LocalRef<jstring> whatText(env,
                             JNU_NewStringNative(env, what, std::strlen(what)));
  LocalRef<jstring> detailText(
      env,
      !whatText ? nullptr : JNU_NewStringNative(env, detail, detailLength));
  if (detailText) {
    LocalRef<jstring> answer(
        env, static_cast<jstring>(env->CallObjectMethod(
                 state->self, state->callbacks->refused, whatText.get(),
                 detailText.get(), static_cast<jint>(errorNumber))));
    ClearVmError(env);
    size_t length = 0;
    if (answer) line = JNU_GetStringNativeChars(env, answer.get(), &length);
  }
  ClearVmError(env);
  return line;
}

static const RunUnit javaUnit = {JavaBegin,     JavaStandardIo, JavaInitialise,
                                 JavaTerminate, JavaEnd,        0,
                                 nullptr};

// --- jniRun ---

// One jniRun call: the state of its Java unit, its input unit and its
// restricted interpreter unit.
struct RexxRunCall {
  JavaRunState state;
  InputUnitState input;
  RestrictUnitState restrictions;
};

// How the run was halted, as RexxRun.onEnd takes it (text/contract.h): not
// at all, by a request, or because its stack was nearly spent.
enum { RUN_NOT_HALTED = 0 };

static jint HaltedHow(const RunRecord *run) {
  if (!run->halted) return RUN_NOT_HALTED;
  return run->stackSpent.load() ? KELVANE_RUN_HALTED_STACK_SPENT
                                : KELVANE_RUN_HALTED;
}

// Tells the RexxRun the outcome: rc, the error text, the parse error lines,
// whether it was halted, and the return code. A RexxRun runs once, so a
// run that ended well with return code 0 finds the RexxRun's fields as
// they should be and needs no call.
static void ReportEnd(JavaRunState *state, const RunRecord *run,
                      const char *errorText) {
  JNIEnv *env = state->env;
  if (run->rc == 0 && errorText == nullptr && state->parseText == nullptr &&
      HaltedHow(run) == RUN_NOT_HALTED) {
    if (run->returnCode != 0)
      env->SetIntField(state->self, state->callbacks->returnCode,
                       static_cast<jint>(run->returnCode));
    return;
  }
  LocalRef<jstring> errorString, parseString;
  if (errorText != nullptr) {
    errorString = LocalRef<jstring>(
        env, JNU_NewStringNative(env, errorText, std::strlen(errorText)));
    ClearVmError(env);
  }
  if (state->parseText != nullptr) {
    const char *parseText = state->parseText.get();
    parseString = LocalRef<jstring>(
        env, JNU_NewStringNative(env, parseText, std::strlen(parseText)));
    ClearVmError(env);
  }
  env->CallVoidMethod(state->self, state->callbacks->ended,
                      static_cast<jint>(run->rc), errorString.get(),
                      parseString.get(), HaltedHow(run),
                      static_cast<jint>(run->returnCode));
  ClearVmError(env);
}

// The image of the run's source, whether Regina made it in this run or it
// came from the cache, sealed; a run of a given image sends nothing.
static void SendImage(JNIEnv *env, jobject self, const RunCallbacks *callbacks,
                      const RunRecord *run) {
  if (run->imageBack == nullptr && run->cachedImage == nullptr) return;
  const char *image = run->instore[1].strptr;
  size_t length = run->instore[1].strlength;
  char seal[IMAGE_SEAL_BYTES];
  SealImage(image, length, seal);
  LocalRef<jbyteArray> bytes(
      env, env->NewByteArray(static_cast<jsize>(length + sizeof seal)));
  if (bytes) {
    env->SetByteArrayRegion(bytes.get(), 0, static_cast<jsize>(length),
                            reinterpret_cast<const jbyte *>(image));
    env->SetByteArrayRegion(bytes.get(), static_cast<jsize>(length),
                            sizeof seal, reinterpret_cast<const jbyte *>(seal));
    env->CallVoidMethod(self, callbacks->image, bytes.get());
  }
  ClearVmError(env);
}

// Only ordered by, never read (PrepareRexxRun).
static std::atomic<int> handleOrdering{0};

// The run engine's prepare hook: the options' call type and units, and the
// RexxRun's word on a halt asked for before the run began.
static void PrepareRexxRun(RunRecord *run, void *data) {
  RexxRunCall *call = static_cast<RexxRunCall *>(data);
  JavaRunState *state = &call->state;
  JNIEnv *env = state->env;
  if (state->options & KELVANE_RUN_COMMAND) run->callType = RXCOMMAND;
  run->fewVariables = (state->options & KELVANE_RUN_FEW_VARIABLES) != 0;
  // The script's default input is the reader too, where the platform allows.
  InitInputUnit(&call->input, NextReaderLine, state);
  if ((state->options & KELVANE_RUN_INPUT) &&
      !(state->options & KELVANE_RUN_COMPILE_ONLY))
    AddRunUnit(run, &inputUnit, &call->input);
  AddRunUnit(run, &javaUnit, state);
  call->restrictions =
      RestrictUnitState{ReportRefusal, state, {nullptr, nullptr}, nullptr};
  if (state->options & KELVANE_RUN_RESTRICTED)
    AddRunUnit(run, &restrictUnit, &call->restrictions);

  // From here a halt may reach the run: the RexxRun learns its handle, and
  // tells whether a halt was asked for already. RexxRun.halt sets its
  // request before it reads the handle, and this reads the request after
  // the handle is set, so one side or both see the other.
  env->SetLongField(state->self, state->callbacks->handle,
                    static_cast<jlong>(PublishRunHandle(run)));
  // A locked read-modify-write keeps the store of the handle before the
  // load of the request, as a full fence would on the x86 processors the
  // library is built for; ThreadSanitizer takes no fences.
  handleOrdering.exchange(1, std::memory_order_seq_cst);
  jboolean haltFirst =
      env->GetBooleanField(state->self, state->callbacks->haltRequested);
  if (haltFirst || (state->options & KELVANE_RUN_COMPILE_ONLY))
    run->haltRequested.store(1);
}

// The run engine's end hook: the outcome goes to the RexxRun, which keeps
// errors for the Java side, so no exception is thrown for a failed script.
static void EndRexxRun(RunRecord *run, const char *errorText, void *data) {
  JavaRunState *state = &static_cast<RexxRunCall *>(data)->state;
  JNIEnv *env = state->env;
  if (run == nullptr) {
    // Nothing ran: no result.
    env->CallVoidMethod(state->self, state->callbacks->ended, 0, nullptr,
                        nullptr, static_cast<jint>(RUN_NOT_HALTED), 0);
    return;
  }
  // No other thread reaches the record from here on.
  WithdrawRunHandle(run);
  // A result that could not be made is the VM's error; the RexxRun hears
  // of the end all the same.
  ClearVmError(env);
  if (state->options & (KELVANE_RUN_KEEP_IMAGE | KELVANE_RUN_COMPILE_ONLY))
    SendImage(env, state->self, state->callbacks, run);
  ReportEnd(state, run, errorText);
}

static const ScriptRunHooks rexxRunHooks = {PrepareRexxRun, EndRexxRun,
                                            RegisterJavaFunctionsOnThisThread};

jstring RunRexxRun(JNIEnv *env, jobject self, const RunCallbacks *callbacks,
                   jobject peer, jstring fileName, jstring source,
                   jobjectArray args, jint options, jbyteArray image,
                   jstring variables, jintArray ends) {
  if (peer == nullptr || (source == nullptr && image == nullptr)) {
    JNU_ThrowByName(env, "java/lang/NullPointerException",
                    "RexxRun: no peer, or neither source nor image");
    return nullptr;
  }
  RexxRunCall call{};
  call.state =
      JavaRunState{env, self, callbacks, variables, ends, options, 0, nullptr};
  ScriptRequest request = {fileName, source, args, image};
  return RunScriptForJava(env, peer, &request, &rexxRunHooks, &call);
}

// Why `image` cannot run, or null when it is a whole image sealed here.
jstring CheckRexxRunImage(JNIEnv *env, jbyteArray image) {
  jsize length = env->GetArrayLength(image);
  jbyte *bytes = env->GetByteArrayElements(image, nullptr);
  if (bytes == nullptr) return nullptr;  // OutOfMemoryError pending
  size_t imageLength = 0;
  const char *refused =
      CheckSealedImage(reinterpret_cast<const char *>(bytes),
                       static_cast<size_t>(length), &imageLength);
  env->ReleaseByteArrayElements(image, bytes, JNI_ABORT);
  return refused == nullptr ? nullptr : env->NewStringUTF(refused);
}

// The handle may be one of a run that has ended since the RexxRun read
// it: that run is no longer published, and nothing is done.
void HaltRexxRun(jlong handle) { HaltRunWithHandle(handle); }

// The watch of runs that may recurse asks the run's thread whether it has
// spent half of its stack. False where no thread can be asked.
jboolean CheckRexxRunStack(jlong handle) {
  return CheckRunStackWithHandle(handle) ? JNI_TRUE : JNI_FALSE;
}

// Whether a script could trap the halt that ends a
// run over its budget, by the scanner of rexx_source.h.
jboolean RexxRunMayTrapHalt(JNIEnv *env, jstring source) {
  // Borrowed from the VM until its release below.
  const char *sourceText = env->GetStringUTFChars(source, nullptr);
  // A source that cannot be read is taken as one that could.
  int may = sourceText == nullptr || ScriptMayTrapHalt(sourceText);
  if (sourceText != nullptr) env->ReleaseStringUTFChars(source, sourceText);
  ClearVmError(env);
  return may ? JNI_TRUE : JNI_FALSE;
}

// The Java side's question whether a script has a
// routine, answered by the same scanner as the question whether it has a
// clause. Java passes neither text null. The texts come as modified UTF-8,
// in which every character that the scanner looks for is itself.
jboolean RexxRunHasLabel(JNIEnv *env, jstring source, jstring name) {
  // Both borrowed from the VM until their release below.
  const char *sourceText = env->GetStringUTFChars(source, nullptr);
  const char *nameText =
      sourceText != nullptr ? env->GetStringUTFChars(name, nullptr) : nullptr;
  int found = nameText != nullptr && ScriptHasLabel(sourceText, nameText);
  if (nameText != nullptr) env->ReleaseStringUTFChars(name, nameText);
  if (sourceText != nullptr) env->ReleaseStringUTFChars(source, sourceText);
  return found ? JNI_TRUE : JNI_FALSE;
}

// The routine that a line of a script is in, for
// the Rexx elements of stack traces, by the scanner of jniHasLabel. Java
// passes no null text; the label crosses as modified UTF-8, as it came.
jstring RexxRunLabelBefore(JNIEnv *env, jstring source, jint line) {
  // Borrowed from the VM until its release below.
  const char *sourceText = env->GetStringUTFChars(source, nullptr);
  if (sourceText == nullptr) return nullptr;
  const char *name = nullptr;
  size_t length = ScriptLabelBefore(sourceText, line, &name);
  jstring label = nullptr;
  if (length > 0) {
    // A label is a symbol: ASCII, and short enough for the stack.
    char copy[256];
    if (length < sizeof copy) {
      std::memcpy(copy, name, length);
      copy[length] = '\0';
      label = env->NewStringUTF(copy);
    }
  }
  env->ReleaseStringUTFChars(source, sourceText);
  return label;
}

// The bytes of stack left to the calling thread, or
// -1 when its bounds are unknown; the Java side moves a run that would find
// too little to a thread with a large stack.
jlong RexxRunStackRoom(void) {
  size_t room = 0;
  if (!StackRoom(&room)) return -1;
  return room > static_cast<size_t>(INT64_MAX) ? INT64_MAX
                                               : static_cast<jlong>(room);
}

// Whether a Rexx program runs on the calling
// thread, in which a script started now would be nested.
jboolean RexxRunsHere(void) {
  return RexxRunsOnThisThread() ? JNI_TRUE : JNI_FALSE;
}

// What a run of a script may do to its thread, by
// the library's scan of Rexx source (ScanScriptReach's bits). The text
// comes as modified UTF-8, in which every character that the scan looks
// for is itself; Java passes no null.
jint RexxRunScanReach(JNIEnv *env, jstring source) {
  // Borrowed from the VM until its release below.
  const char *text = env->GetStringUTFChars(source, nullptr);
  if (text == nullptr) return SCRIPT_MAY_EXIT;  // OutOfMemoryError pending
  int reach = ScanScriptReach(text);
  env->ReleaseStringUTFChars(source, text);
  return reach;
}
