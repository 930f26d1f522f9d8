// What the native methods of RexxRun (src/jni/RexxRun.cpp) do.
#ifndef KELVANE_JAVA_RUN_NATIVES_H
#define KELVANE_JAVA_RUN_NATIVES_H

#include <jni.h>

// RexxRun's callbacks, looked up once in each RexxRun class: every class
// loader's RexxRun has a table of its own. A run calls those that its
// options ask for. The ids stay valid during the run, whose RexxRun holds
// its class.
struct RunCallbacks {
  jmethodID say, trace, readLine, variable, image, ended, refused;
  // The fields a run reads and writes itself (text/contract.h).
  jfieldID handle, haltRequested, returnCode;
};

// Runs the script of the RexxRun `self` with the units that `options` ask
// for, reporting through `callbacks`; the arguments are jniRun's.
jstring RunRexxRun(JNIEnv *env, jobject self, const RunCallbacks *callbacks,
                   jobject peer, jstring fileName, jstring source,
                   jobjectArray args, jint options, jbyteArray image,
                   jstring variables, jintArray ends);

// Asks the run with `handle` (0 for none) to halt; a run that has ended,
// or never began, is not affected.
void HaltRexxRun(jlong handle);

// Asks the thread of the run with `handle` whether the run has spent half
// of its stack; false where no thread can be asked.
jboolean CheckRexxRunStack(jlong handle);

// Whether a Rexx program runs on the calling thread.
jboolean RexxRunsHere(void);

// What a run of `source` may do to its thread: ScanScriptReach's bits.
jint RexxRunScanReach(JNIEnv *env, jstring source);

// Why `image` cannot run, as a new string, or null when it is a whole image
// sealed here (or with an OutOfMemoryError pending).
jstring CheckRexxRunImage(JNIEnv *env, jbyteArray image);

// Whether a script could trap the halt that ends a run over its budget.
jboolean RexxRunMayTrapHalt(JNIEnv *env, jstring source);

// Whether `source` has a label `name`; neither is null.
jboolean RexxRunHasLabel(JNIEnv *env, jstring source, jstring name);

// The bytes of stack left to the calling thread, or -1 when unknown.
jlong RexxRunStackRoom(void);

// The label of the routine that line `line` of `source` is in, or null.
jstring RexxRunLabelBefore(JNIEnv *env, jstring source, jint line);

#endif
