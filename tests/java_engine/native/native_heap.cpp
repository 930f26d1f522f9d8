// Test-only native helper: how many bytes of the C heap are in use, so that
// a test can tell whether script runs leak the interpreter's storage.
#include <jni.h>
#include <malloc.h>

extern "C" JNIEXPORT jlong JNICALL
Java_org_telvix_bsf_engines_rexx_endtoend_NativeHeap_bytesInUse(JNIEnv *,
                                                                jclass) {
  struct mallinfo2 info = mallinfo2();
  return static_cast<jlong>(info.uordblks + info.hblkhd);
}
