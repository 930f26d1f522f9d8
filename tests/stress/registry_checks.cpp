/*
 * Reads the registry under its lock, so each count is a snapshot that may be outdated on return;
 * the Java check takes no lock and asks the VM about the calling thread.
 */
#include "registry_checks.h"

#include <jni.h>

#include "platform/platform.h"
#include "registry/globals.h"
#include "registry/registry.h"

std::string RegistryPicture(void) {
  static char text[DUMP_TID2JRST_BUFFER_SIZE];
  LockRegistry();
  DumpTid2Jrst("registry:", text, sizeof text);
  UnlockRegistry();
  return text;
}

int NodeCounter(unsigned long tid) {
  int counter = -1;
  LockRegistry();
  for (STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
       node = node->next)
    if (node->tid == tid) {
      counter = __atomic_load_n(&node->counter, __ATOMIC_RELAXED);
      break;
    }
  UnlockRegistry();
  return counter;
}

int RegistryNodeCount(void) {
  int count = 0;
  LockRegistry();
  for (STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
       node = node->next)
    ++count;
  UnlockRegistry();
  return count;
}

int SavedNodeCount(void) {
  int count = 0;
  LockRegistry();
  for (STRUCT_SAVE_NESTED_JRST *saved = pRoot_SAVE_NESTED_JRST;
       saved != nullptr; saved = saved->next)
    ++count;
  UnlockRegistry();
  return count;
}

std::string JavaStateProblem(bool mayBeAttached) {
  JavaVM *vm = currentJVM;
  if (vm == nullptr) return "";
  JNIEnv *env = nullptr;
  // GetEnv never attaches: a detached thread gets JNI_EDETACHED, and so has no Java state to
  // fault.
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2) != JNI_OK)
    return "";
  if (env->ExceptionCheck()) {
    // Prints the stack trace and clears the exception as a side effect.
    env->ExceptionDescribe();
    return "a Java exception is pending on a thread without Java frames";
  }
  // GetEnv succeeded, so the thread is attached at this point.
  if (!mayBeAttached) return "the thread is still attached to the VM";
  return "";
}
