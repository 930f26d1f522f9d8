// A recording stand-in for the Java VM's two function tables, for the
// registry's unit tests. It fills in only the entries the registry and the
// utilities call; any other entry stops the test with the slot's number.
// Handles are distinct fake values that are never dereferenced.
//
// It records every call with the VM or environment it came through, the
// calling thread, and whether that thread held JRST_lock; it keeps the set of
// live global references, which threads are attached (and whether as
// daemons), and it counts any use of an environment on a thread other than
// its own, which a real VM does not allow.
#ifndef KELVANE_TESTS_RECORDING_JNI_H
#define KELVANE_TESTS_RECORDING_JNI_H

#include <jni.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct RecordedCall {
  std::string function;
  const void *through;  // the JavaVM or JNIEnv the call came through
  unsigned long tid;
  int lockHeld;
  const void *argument;  // the reference or handle the call was about
};

class RecordingJvm;

// The VM as the tables see it. `vm` must stay the first member.
struct RecordingVm {
  JavaVM vm;
  RecordingJvm *owner;
};

// One thread's environment. `env` must stay the first member: the tables
// get the JNIEnv pointer and find the rest from it.
struct RecordingEnv {
  JNIEnv env;
  RecordingJvm *vm;
  unsigned long ownerTid;
};

class RecordingJvm {
 public:
  RecordingJvm();
  ~RecordingJvm();
  RecordingJvm(const RecordingJvm &) = delete;
  RecordingJvm &operator=(const RecordingJvm &) = delete;

  JavaVM *vm() { return &vm_.vm; }

  // The environment of a native method running on the calling thread: the
  // thread counts as attached (not as a daemon) from now on.
  JNIEnv *EnvOfThisThread();

  // A new local reference, as a native method's `this` would be.
  jobject NewLocal();

  // Failures to inject: a GetMethodID of this method name gives null; the
  // n-th (1-based) NewGlobalRef or GetObjectClass gives null; FindClass,
  // NewStringUTF or GetJavaVM fail; AttachCurrentThread* gives no
  // environment.
  std::string failMethod;
  int failGlobalRefNumber = 0;
  int failObjectClassNumber = 0;
  bool failFindClass = false;
  bool failNewStringUTF = false;
  bool failGetJavaVM = false;
  bool attachGivesNoEnv = false;
  jint destroyResult = JNI_OK;

  // Copies of what was recorded, taken under the double's own mutex.
  std::vector<RecordedCall> Calls();
  std::vector<RecordedCall> CallsOf(const std::string &function);
  std::set<const void *> LiveGlobals();
  int GlobalsMade();
  int WrongThreadUses();
  int IsAttached(unsigned long tid);
  int IsDaemon(unsigned long tid);
  void ClearCalls();

  // Used by the table functions.
  void Record(const char *function, const void *through, const void *argument);
  RecordingEnv *EnvFor(unsigned long tid, int daemon, int create);
  void Detach(unsigned long tid);
  const void *NewHandle();
  jobject MakeGlobal(JNIEnv *env, jobject local);
  void DeleteGlobal(JNIEnv *env, jobject global);
  void CheckThread(JNIEnv *env);
  int NextGlobalFails();
  int NextObjectClassFails();

  std::recursive_mutex mutex;

 private:
  RecordingVm vm_;
  JNIInvokeInterface_ invoke_;
  JNINativeInterface_ native_;
  std::vector<RecordedCall> calls_;
  std::map<unsigned long, std::unique_ptr<RecordingEnv>> attached_;
  std::map<unsigned long, int> daemon_;
  std::vector<std::unique_ptr<RecordingEnv>> detached_;
  std::set<const void *> liveGlobals_;
  int globalsMade_ = 0;
  int globalRefCalls_ = 0;
  int objectClassCalls_ = 0;
  int wrongThreadUses_ = 0;
};

// The double that a JNIEnv or JavaVM pointer belongs to.
RecordingJvm *OwnerOf(JNIEnv *env);
RecordingJvm *OwnerOf(JavaVM *vm);

#endif
