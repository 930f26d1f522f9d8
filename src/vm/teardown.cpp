// Teardown of the process's Java VM. The registry only knows its own
// entries; the caches of the run layer that hold references into the VM are
// forgotten here, after the VM has gone.
#include "vm/teardown.h"

#include "registry/globals.h"
#include "run/image_cache.h"
#include "run/result_strings.h"

int TearDownJavaWhenIdle(jint *result) {
  int drained = DrainRegistry();
  if (drained != DRAIN_DONE) return drained;
  jint destroyed = 0;
  if (currentJVM != nullptr) {
    destroyed = currentJVM->DestroyJavaVM();
    vmDestroyed = 1;
  }
  currentJVM = nullptr;
  bsfInvokedBy = BSF_INVOKED_BY_NONE;
  // The tokenised images go too; one that a run still holds goes when the
  // run ends. So do the shared result strings, with their VM.
  ForgetScriptImages();
  ForgetOneCharStrings();
  *result = destroyed;
  return TEARDOWN_DONE;
}

jint TearDownJava(void) {
  jint result = JNI_ERR;
  TearDownJavaWhenIdle(&result);
  return result;
}
