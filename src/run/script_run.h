// One script run for Java: the engine behind every native method that runs
// a Rexx script on the calling thread.
//
// For the length of the run the thread owns a root context bound to the
// calling peer (a RexxAndJava object), so that the script's BSF calls reach
// that object; the registry's BeginRunContext and EndRunContext bracket the
// run, and a run nested in a BSF call of another sets the outer context
// aside or is refused (registry.h). Within that bracket the engine converts
// the inputs (script_inputs.h), runs the script through a run record with
// its capture unit (run_record.h), makes the Java result and releases what
// it acquired. The caller's hooks add units of their own and take the
// outcome; without hooks a run is what jniRexxStart does: a failed script
// becomes a BSFException whose message is the run's error text.
//
// Every failure reaches Java as an exception: a refused nesting and a NUL
// in the name or source as a BSFException, a failed conversion as its own
// Java error. An exception that the engine makes itself is thrown once the
// run's context has ended.
//
// Regina keeps registrations in the interpreter, so the functions a script
// may call come from the caller, through its hooks.
#ifndef KELVANE_RUN_SCRIPT_RUN_H
#define KELVANE_RUN_SCRIPT_RUN_H

#include <jni.h>

#include "run/run_record.h"
#include "run/script_inputs.h"

// What a caller adds to a run. Any hook may be null.
struct ScriptRunHooks {
  // The record is ready for RexxStart, with the inputs, the call type
  // RXFUNCTION and the capture unit: the hook adds its units, and may change
  // the call type or ask for a halt.
  void (*prepare)(RunRecord *run, void *data);
  // The run is over, and its record still holds rc, the return code, the
  // capture and the image (null `run`: the source holds no clause, and
  // nothing ran). `errorText` is the error text of a failed run, null on
  // success or when memory ran out. A Java exception left by making the
  // result may be pending. With this hook the outcome is the caller's: no
  // exception is made for a failed run.
  void (*ended)(RunRecord *run, const char *errorText, void *data);
  // Registers what the script needs (the functions it may call) in the
  // interpreter it runs in, which may be one made fresh for it
  // (run_record.h).
  void (*setUpInterpreter)(void);
};

// Runs `request` for `peer` on the calling thread with `hooks` (null: none)
// and their `data`. Returns the script's result: null for no result, or for
// any failure, which is then pending as a Java exception.
jstring RunScriptForJava(JNIEnv *env, jobject peer,
                         const ScriptRequest *request,
                         const ScriptRunHooks *hooks, void *data);

#endif
