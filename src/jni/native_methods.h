// Tables of native methods for RegisterNatives, as the files of src/jni
// write them: one entry per method, with the names and signatures of
// text/contract.h and the function that the class's javac -h header
// declares.
#ifndef KELVANE_JNI_NATIVE_METHODS_H
#define KELVANE_JNI_NATIVE_METHODS_H

#include <jni.h>

#include <cstddef>

// JNINativeMethod takes its texts as char *, which the VM only reads.
#define KELVANE_NATIVE_METHOD(name, signature, function)     \
  {                                                          \
    const_cast<char *>(name), const_cast<char *>(signature), \
        reinterpret_cast<void *>(function)                   \
  }

// Binds every method of `table` in `type`. 1, or 0 with the VM's exception
// pending.
template <size_t N>
int RegisterNativeTable(JNIEnv *env, jclass type,
                        const JNINativeMethod (&table)[N]) {
  return env->RegisterNatives(type, table, static_cast<jint>(N)) == JNI_OK;
}

#endif
