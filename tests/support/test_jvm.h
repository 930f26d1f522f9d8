// A real Java VM in a test process, found as BsfLoadJava finds one
// (LoadJvmLibrary) and created with -Xcheck:jni, the class path given and
// any further options. A process gets one VM, ever, so each case that
// makes one runs in a process of its own.
#ifndef KELVANE_TESTS_TEST_JVM_H
#define KELVANE_TESTS_TEST_JVM_H

#include <jni.h>

#include <string>
#include <vector>

#include "platform/platform.h"

// JNI_CreateJavaVM's code, or JNI_ERR when no VM library is found.
inline jint CreateTestJvm(const std::string &classPath,
                          const std::vector<std::string> &extraOptions,
                          JavaVM **vm, JNIEnv **env) {
  JvmEntryPoints entry = {};
  if (!LoadJvmLibrary(&entry)) return JNI_ERR;
  std::vector<std::string> texts = {"-Xcheck:jni",
                                    "-Djava.class.path=" + classPath};
  texts.insert(texts.end(), extraOptions.begin(), extraOptions.end());
  std::vector<JavaVMOption> options(texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    options[i].optionString = const_cast<char *>(texts[i].c_str());
  JavaVMInitArgs args = {};
  args.version = JNI_VERSION_1_2;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  return entry.createJavaVM(vm, reinterpret_cast<void **>(env), &args);
}

#endif
