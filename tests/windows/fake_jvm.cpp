// A jvm.dll that cannot create a VM. It shows that the Windows build finds
// the library under JAVA_HOME, looks its two entry points up by their plain
// names and calls them with the JNI convention, and it keeps the option
// texts it was offered for the test to read.
#include <jni.h>

#include <cstring>
#include <string>

static std::string offeredOptions;

extern "C" {

jint JNICALL JNI_GetDefaultJavaVMInitArgs(void *args) { return JNI_OK; }

jint JNICALL JNI_CreateJavaVM(JavaVM **vm, void **env, void *args) {
  const JavaVMInitArgs *initArgs = static_cast<const JavaVMInitArgs *>(args);
  offeredOptions.clear();
  for (jint i = 0; i < initArgs->nOptions; ++i)
    offeredOptions += std::string(initArgs->options[i].optionString) + "\n";
  *vm = nullptr;
  *env = nullptr;
  return JNI_ERR;
}

// The options of the last JNI_CreateJavaVM call, one a line.
const char *FakeJvmOfferedOptions(void) { return offeredOptions.c_str(); }
}
