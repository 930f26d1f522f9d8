// The end of the process's Java VM: the registry drained, the caches that
// hold its references forgotten, the VM destroyed.
#ifndef KELVANE_VM_TEARDOWN_H
#define KELVANE_VM_TEARDOWN_H

#include <jni.h>

#include "registry/registry.h"

// How long teardown waits for other threads to leave their calls into Java
// or their script runs before it refuses.
enum { TEARDOWN_WAIT_MS = DRAIN_WAIT_MS };

// What TearDownJavaWhenIdle did.
enum {
  TEARDOWN_DONE = DRAIN_DONE,
  TEARDOWN_OTHERS_IN_CALL = DRAIN_OTHERS_IN_CALL,  // refused after the wait
  TEARDOWN_CALLER_IN_CALL = DRAIN_CALLER_IN_CALL   // refused at once
};

// Frees every registry entry, destroys the VM and resets currentJVM and
// bsfInvokedBy, once no other thread is inside a call: new calls wait
// meanwhile, and threads still inside one after TEARDOWN_WAIT_MS make it
// refuse. It refuses at once when the calling thread itself is inside a
// call (a script run for Java, or a BSF call that led back here). Returns
// TEARDOWN_DONE with DestroyJavaVM's result (0 without a VM) in `result`;
// a refusal changes nothing.
int TearDownJavaWhenIdle(jint *result);

// TearDownJavaWhenIdle for callers that only want the result: JNI_ERR when
// it refused.
jint TearDownJava(void);

#endif
