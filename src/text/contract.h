// What the library and its Java side agree on: class, method and signature
// names, and the texts that both must spell alike.
#ifndef KELVANE_CONTRACT_H
#define KELVANE_CONTRACT_H

#define KELVANE_VERSION_TEXT "280.20080903 org/telvix/bsf/engines/rexx"

#define KELVANE_CLASS_JAVA4REXX "org/telvix/bsf/engines/rexx/Java4Rexx"
#define KELVANE_METHOD_CREATE_INTERFACE "createInterface4Rexx"
#define KELVANE_SIG_CREATE_INTERFACE "()V"

#define KELVANE_METHOD_JAVA_CALL_BSF "javaCallBSF"
#define KELVANE_SIG_JAVA_CALL_BSF "([Ljava/lang/String;)Ljava/lang/String;"

// RexxAndJava's static way into javaCallBSF for calls of up to
// KELVANE_SHORT_CALL_ARGUMENTS arguments: the peer, the argument count and
// that many strings (the rest null); the array is made in Java.
#define KELVANE_METHOD_CALL_BSF "callBSF"
#define KELVANE_SIG_CALL_BSF                                          \
  "(Lorg/telvix/bsf/engines/rexx/RexxAndJava;ILjava/lang/String;"    \
  "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"            \
  "Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"
enum { KELVANE_SHORT_CALL_ARGUMENTS = 6 };

// RexxAndJava's factory of a context's call frame: given the context's
// result buffer, an object whose instance methods call0 to call6 take the
// peer and that many strings and run the peer's javaCallBSF. A short ASCII
// result comes back in the buffer (KELVANE_RESULT_NONE or
// KELVANE_RESULT_IN_BYTES in byte 0, the length in byte 1, the characters
// from byte 2); any other result is the returned string.
#define KELVANE_METHOD_CALL_FRAME "callFrame"
#define KELVANE_SIG_CALL_FRAME "(Ljava/nio/ByteBuffer;)Ljava/lang/Object;"
// The frame's methods by argument count: "call" and the count, taking the
// peer and then that many strings.
#define KELVANE_METHOD_FRAME_CALL "call"
#define KELVANE_SIG_FRAME_CALL_PEER "(Lorg/telvix/bsf/engines/rexx/RexxAndJava;"
#define KELVANE_SIG_FRAME_CALL_ARGUMENT "Ljava/lang/String;"
#define KELVANE_SIG_FRAME_CALL_RESULT ")Ljava/lang/String;"
enum {
  KELVANE_RESULT_NONE = 0,
  KELVANE_RESULT_IN_BYTES = 1,
  KELVANE_RESULT_HEADER = 2,
  // Two header bytes and up to 255 characters: what fits the interpreter's
  // 256-byte result buffer with its NUL.
  KELVANE_RESULT_BYTES_SIZE = KELVANE_RESULT_HEADER + 255
};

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
#define KELVANE_CLASS_OUT_OF_MEMORY "java/lang/OutOfMemoryError"

// The Rexx variable that receives the text of a Java failure in BSF.
#define KELVANE_BSF_ERROR_MESSAGE "BSF_ERROR_MESSAGE"

#endif
