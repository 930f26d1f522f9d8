// What the library and its Java side agree on.
//
// The numbers come from the Java classes themselves: javac -h writes their
// static final constants into the headers included here (the build makes
// them, see cmake/KelvaneJava.cmake), so each is spelt once, in Java. The
// native methods are declared by the same headers, which each file of
// src/jni includes, so a native method whose Java declaration changes no
// longer compiles.
//
// Names of classes and members, signatures and shared texts are spelt here,
// as javac -h does not carry strings. tests/contract looks up every one of
// them on the real classes of kelvane.jar, so a rename on the Java side
// fails a test: a member added here belongs in that test's table too.
#ifndef KELVANE_CONTRACT_H
#define KELVANE_CONTRACT_H

#include <cstddef>

#include "text/org_telvix_bsf_engines_rexx_BsfCallFrame.h"
#include "text/org_telvix_bsf_engines_rexx_RexxAndJava.h"
#include "text/org_telvix_bsf_engines_rexx_RexxRun.h"

#define KELVANE_VERSION_TEXT "280.20080903 org/telvix/bsf/engines/rexx"

#define KELVANE_CLASS_JAVA4REXX "org/telvix/bsf/engines/rexx/Java4Rexx"
#define KELVANE_METHOD_CREATE_INTERFACE "createInterface4Rexx"
#define KELVANE_SIG_CREATE_INTERFACE "()V"

#define KELVANE_CLASS_REXX_AND_JAVA "org/telvix/bsf/engines/rexx/RexxAndJava"
#define KELVANE_CLASS_REXX_RUN "org/telvix/bsf/engines/rexx/RexxRun"
#define KELVANE_CLASS_BSF_CALL_FRAME "org/telvix/bsf/engines/rexx/BsfCallFrame"

// The class that the library defines in the VM's boot loader, through whose
// one native method every class loader binds its classes' native methods
// (src/jni/NativeBinding.cpp); Java4Rexx names it too.
#define KELVANE_CLASS_NATIVE_BINDING \
  "org/telvix/bsf/engines/rexx/binding/NativeBinding"
#define KELVANE_NATIVE_BIND "bind"
#define KELVANE_SIG_BIND "(Ljava/lang/Class;)V"

#define KELVANE_METHOD_JAVA_CALL_BSF "javaCallBSF"
#define KELVANE_SIG_JAVA_CALL_BSF "([Ljava/lang/String;)Ljava/lang/String;"

// The native methods of RexxAndJava, bound by name by a loader that loads
// the library and with RegisterNatives for every other (their functions'
// names are the standard JNI names, which the library exports).
#define KELVANE_NATIVE_REGISTER_BSF "jniRegisterBSF"
#define KELVANE_NATIVE_INITIALIZE "jniInitialize4Rexx"
#define KELVANE_NATIVE_WAIT_FOR_TERMINATION "jniRexxWaitForTermination"
#define KELVANE_NATIVE_DID_TERMINATE "jniRexxDidRexxTerminate"
#define KELVANE_SIG_NATIVE_INT "()I"
#define KELVANE_NATIVE_REXX_START "jniRexxStart"
#define KELVANE_SIG_REXX_START            \
  "(Ljava/lang/String;Ljava/lang/String;" \
  "[Ljava/lang/String;)Ljava/lang/String;"

// The native methods of RexxRun, always bound with RegisterNatives.
#define KELVANE_NATIVE_RUN "jniRun"
#define KELVANE_SIG_RUN                                           \
  "(JLorg/telvix/bsf/engines/rexx/RexxAndJava;Ljava/lang/String;" \
  "Ljava/lang/String;[Ljava/lang/String;I[BLjava/lang/String;[I)" \
  "Ljava/lang/String;"
#define KELVANE_NATIVE_CALLBACKS "jniCallbacks"
#define KELVANE_SIG_CALLBACKS "()J"
#define KELVANE_NATIVE_HALT "jniHalt"
#define KELVANE_SIG_HALT "(J)V"
#define KELVANE_NATIVE_CHECK_STACK "jniCheckStack"
#define KELVANE_SIG_CHECK_STACK "(J)Z"
#define KELVANE_NATIVE_REXX_RUNS_HERE "jniRexxRunsHere"
#define KELVANE_SIG_REXX_RUNS_HERE "()Z"
#define KELVANE_NATIVE_SCAN_REACH "jniScanReach"
#define KELVANE_SIG_SCAN_REACH "(Ljava/lang/String;)I"
#define KELVANE_NATIVE_CHECK_IMAGE "jniCheckImage"
#define KELVANE_SIG_CHECK_IMAGE "([B)Ljava/lang/String;"
#define KELVANE_NATIVE_HAS_LABEL "jniHasLabel"
#define KELVANE_SIG_HAS_LABEL "(Ljava/lang/String;Ljava/lang/String;)Z"
#define KELVANE_NATIVE_MAY_TRAP_HALT "jniMayTrapHalt"
#define KELVANE_SIG_MAY_TRAP_HALT "(Ljava/lang/String;)Z"
#define KELVANE_NATIVE_STACK_ROOM "jniStackRoom"
#define KELVANE_SIG_STACK_ROOM "()J"
#define KELVANE_NATIVE_LABEL_BEFORE "jniLabelBefore"
#define KELVANE_SIG_LABEL_BEFORE "(Ljava/lang/String;I)Ljava/lang/String;"

// RexxRun's callbacks, called on the run's thread.
#define KELVANE_METHOD_ON_SAY "onSay"
#define KELVANE_METHOD_ON_TRACE "onTrace"
#define KELVANE_SIG_ON_LINE "(Ljava/lang/String;)V"
#define KELVANE_METHOD_ON_READ "onRead"
#define KELVANE_SIG_ON_READ "()Ljava/lang/String;"
#define KELVANE_METHOD_ON_VARIABLE "onVariable"
#define KELVANE_SIG_ON_VARIABLE "(Ljava/lang/String;Ljava/lang/String;)V"
#define KELVANE_METHOD_ON_IMAGE "onImage"
#define KELVANE_SIG_ON_IMAGE "([B)V"
// The fields of RexxRun that a run reads and writes itself: the handle by
// which other threads reach it, whether a halt was asked for before it
// began, and a command's return code.
#define KELVANE_FIELD_HANDLE "handle"
#define KELVANE_SIG_HANDLE "J"
#define KELVANE_FIELD_HALT_REQUESTED "haltRequested"
#define KELVANE_SIG_HALT_REQUESTED "Z"
#define KELVANE_FIELD_RETURN_CODE "returnCode"
#define KELVANE_SIG_RETURN_CODE "I"
#define KELVANE_METHOD_ON_END "onEnd"
#define KELVANE_SIG_ON_END "(ILjava/lang/String;Ljava/lang/String;II)V"
#define KELVANE_METHOD_ON_REFUSED "onRefused"
#define KELVANE_SIG_ON_REFUSED \
  "(Ljava/lang/String;Ljava/lang/String;I)Ljava/lang/String;"

// The option bits of jniRun.
enum {
  KELVANE_RUN_CONSOLE = org_telvix_bsf_engines_rexx_RexxRun_CONSOLE,
  KELVANE_RUN_VARIABLES = org_telvix_bsf_engines_rexx_RexxRun_VARIABLES,
  KELVANE_RUN_COMMAND = org_telvix_bsf_engines_rexx_RexxRun_COMMAND,
  KELVANE_RUN_KEEP_IMAGE = org_telvix_bsf_engines_rexx_RexxRun_KEEP_IMAGE,
  KELVANE_RUN_COMPILE_ONLY = org_telvix_bsf_engines_rexx_RexxRun_COMPILE_ONLY,
  KELVANE_RUN_PARSE_ERRORS = org_telvix_bsf_engines_rexx_RexxRun_PARSE_ERRORS,
  KELVANE_RUN_INPUT = org_telvix_bsf_engines_rexx_RexxRun_INPUT,
  KELVANE_RUN_RESTRICTED = org_telvix_bsf_engines_rexx_RexxRun_RESTRICTED,
  KELVANE_RUN_FEW_VARIABLES = org_telvix_bsf_engines_rexx_RexxRun_FEW_VARIABLES,
  KELVANE_RUN_FEW_VARIABLES_MAX =
      org_telvix_bsf_engines_rexx_RexxRun_FEW_VARIABLES_MAX
};

// How onEnd learns that a run was halted (0: it was not), and the bits of
// jniScanReach's scan of a script.
enum {
  KELVANE_RUN_HALTED = org_telvix_bsf_engines_rexx_RexxRun_HALTED,
  KELVANE_RUN_HALTED_STACK_SPENT =
      org_telvix_bsf_engines_rexx_RexxRun_HALTED_STACK_SPENT,
  KELVANE_REACH_SHALLOW = org_telvix_bsf_engines_rexx_RexxRun_SHALLOW,
  KELVANE_REACH_MAY_EXIT = org_telvix_bsf_engines_rexx_RexxRun_MAY_EXIT,
  KELVANE_REACH_SETS_NOTHING = org_telvix_bsf_engines_rexx_RexxRun_SETS_NOTHING
};

// RexxAndJava's static way into javaCallBSF for calls of up to
// KELVANE_SHORT_CALL_ARGUMENTS arguments: the peer, the argument count and
// that many strings (the rest null); the array is made in Java.
#define KELVANE_METHOD_CALL_BSF "callBSF"
#define KELVANE_SIG_CALL_BSF                                      \
  "(Lorg/telvix/bsf/engines/rexx/RexxAndJava;ILjava/lang/String;" \
  "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"        \
  "Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"
enum {
  KELVANE_SHORT_CALL_ARGUMENTS =
      org_telvix_bsf_engines_rexx_RexxAndJava_SHORT_CALL_ARGUMENTS
};

// RexxAndJava's factory of a context's call frame: given the context's
// result buffer, an object whose instance methods call0 to call6 take the
// peer and that many strings and run the peer's javaCallBSF. A short ASCII
// result comes back in the buffer (KELVANE_RESULT_NONE or
// KELVANE_RESULT_IN_BYTES in byte 0, the length in byte 1, the characters
// from byte 2); any other result is the returned string.
#define KELVANE_METHOD_CALL_FRAME "callFrame"
#define KELVANE_SIG_CALL_FRAME "(Ljava/nio/ByteBuffer;)Ljava/lang/Object;"
enum {
  KELVANE_RESULT_NONE = org_telvix_bsf_engines_rexx_BsfCallFrame_RESULT_NONE,
  KELVANE_RESULT_IN_BYTES =
      org_telvix_bsf_engines_rexx_BsfCallFrame_RESULT_IN_BYTES,
  KELVANE_RESULT_WITH_FIELD_SITE =
      org_telvix_bsf_engines_rexx_BsfCallFrame_RESULT_WITH_FIELD_SITE,
  KELVANE_RESULT_HEADER = org_telvix_bsf_engines_rexx_BsfCallFrame_HEADER,
  // The header and up to 255 characters: what fits the interpreter's
  // 256-byte result buffer with its NUL.
  KELVANE_RESULT_BYTES_SIZE = KELVANE_RESULT_HEADER + 255
};

// The frame's kept calls: memo0 to memoN (SpellFrameMemo) run the call of
// that many arguments kept under an index; keepAs, when not -1, has the
// next call keep its strings under that index.
#define KELVANE_SIG_MEMO \
  "(L" KELVANE_CLASS_REXX_AND_JAVA ";I)Ljava/lang/String;"
#define KELVANE_FIELD_KEEP_AS "keepAs"
#define KELVANE_SIG_KEEP_AS "I"

// The field site that a getFieldValue call may leave in the frame, with
// KELVANE_RESULT_WITH_FIELD_SITE in byte 0 (registry/field_sites.h): the
// bean, the field, the registry's counter of changes (a direct buffer whose
// first eight bytes hold the count), the count when the bean was looked up
// and the kind of field, one of the frame's FIELD_ letters.
#define KELVANE_FIELD_SITE_BEAN "siteBean"
#define KELVANE_SIG_SITE_BEAN "Ljava/lang/Object;"
#define KELVANE_FIELD_SITE_FIELD "siteField"
#define KELVANE_SIG_SITE_FIELD "Ljava/lang/reflect/Field;"
#define KELVANE_FIELD_SITE_CHANGES "siteChanges"
#define KELVANE_SIG_SITE_CHANGES "Ljava/nio/ByteBuffer;"
#define KELVANE_FIELD_SITE_COUNT "siteCount"
#define KELVANE_SIG_SITE_COUNT "J"
#define KELVANE_FIELD_SITE_KIND "siteKind"
#define KELVANE_SIG_SITE_KIND "B"

// The flight recorder's own flag, set once it has been started in the
// process, which field sites read before each use: from then on calls go
// to Java, which makes their events.
#define KELVANE_CLASS_FLIGHT_RECORDER "jdk/jfr/FlightRecorder"
#define KELVANE_FIELD_RECORDER_STARTED "initialized"
#define KELVANE_SIG_RECORDER_STARTED "Z"

// The frame's method for `count` arguments (at most
// KELVANE_SHORT_CALL_ARGUMENTS): "call" and the count, taking the peer and
// then that many strings, returning a string.
static_assert(KELVANE_SHORT_CALL_ARGUMENTS < 10, "one digit in call0 to callN");
struct FrameCallMember {
  char name[sizeof "call0"];
  char signature[sizeof "(L" KELVANE_CLASS_REXX_AND_JAVA
                        ";)Ljava/lang/String;" +
                 KELVANE_SHORT_CALL_ARGUMENTS *
                     (sizeof "Ljava/lang/String;" - 1)];
};
void SpellFrameCall(int count, FrameCallMember *out);
// The frame's method that runs a kept call of `count` arguments: "memo" and
// the count, taking the peer and the memo's index (KELVANE_SIG_MEMO).
void SpellFrameMemo(int count, FrameCallMember *out);

#define KELVANE_CLASS_STRING "java/lang/String"
#define KELVANE_SIG_STRING_INIT "([B)V"
#define KELVANE_METHOD_GET_BYTES "getBytes"
#define KELVANE_SIG_GET_BYTES "()[B"
#define KELVANE_METHOD_TO_STRING "toString"
#define KELVANE_SIG_TO_STRING "()Ljava/lang/String;"

// RexxAndJava's static describer of a failed BSF call's exception: it
// writes the stack trace to the error writer of the thread's script run, or
// to System.err. Found through the peer's class; a peer class without it
// gets the VM's own description.
#define KELVANE_METHOD_DESCRIBE_FAILURE "describeFailure"
#define KELVANE_SIG_DESCRIBE_FAILURE "(Ljava/lang/Throwable;)V"

#define KELVANE_CLASS_BSF_EXCEPTION "org/apache/bsf/BSFException"
#define KELVANE_SIG_BSF_EXCEPTION_INIT "(Ljava/lang/String;)V"
#define KELVANE_CLASS_OUT_OF_MEMORY "java/lang/OutOfMemoryError"

// The Rexx variable that receives the text of a Java failure in BSF.
#define KELVANE_BSF_ERROR_MESSAGE "BSF_ERROR_MESSAGE"

#endif
