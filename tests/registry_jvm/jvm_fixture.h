// A real Java VM in the test process, created through LoadJvmLibrary with
// -Xcheck:jni, and the few JNI steps the registry's tests share. One VM per
// process, ever: each test case runs in a process of its own.
#ifndef KELVANE_TESTS_JVM_FIXTURE_H
#define KELVANE_TESTS_JVM_FIXTURE_H

#include <gtest/gtest.h>
#include <jni.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "test_jvm.h"
#include "text/jnu.h"
#include "vm/teardown.h"

// Creates the VM on the calling thread, which stays attached as the VM's
// main thread, and records it as the library's currentJVM. Cases of one
// parameterized suite share a process, and so the VM that the first made.
inline JNIEnv *StartJvm(const std::vector<std::string> &extraOptions = {}) {
  if (currentJVM != nullptr) {
    JNIEnv *env = nullptr;
    currentJVM->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2);
    return env;
  }
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  if (CreateTestJvm(REGISTRY_PEER_CLASSPATH, extraOptions, &vm, &env) !=
      JNI_OK) {
    ADD_FAILURE() << "no Java VM (is JAVA_HOME set?)";
    return nullptr;
  }
  currentJVM = vm;
  bsfInvokedBy = 2;
  return env;
}

// A new RegistryPeer, as a local reference of `env`.
inline jobject NewPeer(JNIEnv *env) {
  jclass peerClass = env->FindClass("RegistryPeer");
  if (peerClass == nullptr) return nullptr;
  jmethodID init = env->GetMethodID(peerClass, "<init>", "()V");
  jobject peer = env->NewObject(peerClass, init);
  env->DeleteLocalRef(peerClass);
  return peer;
}

// Calls javaCallBSF with one argument through the context's own env, the
// way the BSF call does, and returns the result as Rexx bytes.
// Every local reference is deleted: threads without a Java frame keep them
// until then.
inline std::string CallPeer(STRUCT_JRST *jrst, const std::string &argument) {
  JNIEnv *env = jrst->env;
  jobjectArray args = env->NewObjectArray(1, jrst->clzString, nullptr);
  jstring text = JNU_NewStringNative(env, argument.data(), argument.size());
  env->SetObjectArrayElement(args, 0, text);
  jstring answer = static_cast<jstring>(
      env->CallObjectMethod(jrst->rexxAndJava, jrst->midJavaCallBSF, args));
  std::string result = "<exception>";
  if (!env->ExceptionCheck() && answer != nullptr) {
    size_t length = 0;
    char *chars = JNU_GetStringNativeChars(env, answer, &length);
    if (chars != nullptr) result.assign(chars, length);
    std::free(chars);
  }
  env->ExceptionClear();
  env->DeleteLocalRef(answer);
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(args);
  return result;
}

// Whether the thread that owns `jrst` is a daemon thread to Java.
inline bool IsDaemonThread(STRUCT_JRST *jrst) {
  JNIEnv *env = jrst->env;
  jclass peerClass = env->FindClass("RegistryPeer");
  jmethodID query =
      env->GetStaticMethodID(peerClass, "currentThreadIsDaemon", "()Z");
  jboolean daemon = env->CallStaticBooleanMethod(peerClass, query);
  bool threw = env->ExceptionCheck();
  env->DeleteLocalRef(peerClass);
  return !threw && daemon == JNI_TRUE;
}

// Whether the calling thread is attached to the VM.
inline bool IsAttached() {
  JNIEnv *env = nullptr;
  return currentJVM->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2) ==
         JNI_OK;
}

// A VM with a root context for the test's own thread, bound to a new peer,
// as the thread that created the VM from Rexx has.
class RootedVmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env = StartJvm();
    ASSERT_NE(env, nullptr);
    mainTid = CurrentTid();
    root = GetOrCreateRootJrst(mainTid, env, NewPeer(env));
    ASSERT_NE(root, nullptr);
  }

  JNIEnv *env = nullptr;
  unsigned long mainTid = 0;
  STRUCT_JRST *root = nullptr;
};

// A thread of its own that attaches to the VM as a daemon and makes a root
// there, as a script run's thread does. It keeps its root until Leave():
// then it detaches and ends, as a Java thread does, and its root leaves the
// registry, retired until whoever frees it (teardown, unless it was freed
// before).
class RootThread {
 public:
  // Returns once the thread has made its root.
  RootThread() : thread_([this] { Run(); }) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return root_ != nullptr; });
  }
  ~RootThread() { Leave(); }
  RootThread(const RootThread &) = delete;
  RootThread &operator=(const RootThread &) = delete;

  STRUCT_JRST *root() const { return root_; }
  unsigned long tid() const { return tid_; }

  // Lets the thread detach and waits until it has ended.
  void Leave() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      mayLeave_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    JNIEnv *ownEnv = nullptr;
    ASSERT_EQ(currentJVM->AttachCurrentThreadAsDaemon(
                  reinterpret_cast<void **>(&ownEnv), nullptr),
              JNI_OK);
    jobject peer = NewPeer(ownEnv);
    STRUCT_JRST *made = GetOrCreateRootJrst(CurrentTid(), ownEnv, peer);
    ownEnv->DeleteLocalRef(peer);
    std::unique_lock<std::mutex> hold(mutex_);
    root_ = made;
    tid_ = CurrentTid();
    changed_.notify_all();
    changed_.wait(hold, [this] { return mayLeave_; });
    hold.unlock();
    currentJVM->DetachCurrentThread();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  STRUCT_JRST *root_ = nullptr;
  unsigned long tid_ = 0;
  bool mayLeave_ = false;
  std::thread thread_;  // last, so that it starts once the rest exists
};

#endif
