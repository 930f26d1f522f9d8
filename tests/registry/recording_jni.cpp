// The recording stand-in for the Java VM's function tables.
#include "recording_jni.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/platform.h"

namespace {

// Every slot that the tests do not fill stops the process and names itself,
// so that a call the registry should not make cannot pass unnoticed.
template <size_t Slot>
void UnexpectedCall() {
  // The slot is the pointer's index from the start of the table, reserved entries included; slot 6
  // of the JNIEnv table, for example, is FindClass.
  std::fprintf(stderr, "recording JNI double: unexpected call of slot %zu\n",
               Slot);
  std::abort();
}

// Instantiates one UnexpectedCall per index, so each slot holds a function of its own that knows
// its number.
template <size_t... Slots>
void FillWithTraps(void **slots, std::index_sequence<Slots...>) {
  ((slots[Slots] = reinterpret_cast<void *>(&UnexpectedCall<Slots>)), ...);
}

template <typename Table>
void TrapEverySlot(Table *table) {
  // Treats the table as a plain array of pointers, which holds because the JNI tables have nothing
  // but pointer-sized entries.
  constexpr size_t count = sizeof(Table) / sizeof(void *);
  FillWithTraps(reinterpret_cast<void **>(table),
                std::make_index_sequence<count>());
}

RecordingEnv *Self(JNIEnv *env) {
  // Undoes the &...->env that EnvFor()'s callers hand out. The cast is right only while env is the
  // first member of RecordingEnv; OwnerOf(JavaVM *) relies on the same for vm in RecordingVm.
  return reinterpret_cast<RecordingEnv *>(env);
}

jint JNICALL GetJavaVM(JNIEnv *env, JavaVM **vm) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  // Recorded before the failure switch is looked at, here and in the functions below, so a call
  // that is made to fail shows up in the log too.
  owner->Record("GetJavaVM", env, nullptr);
  if (owner->failGetJavaVM) {
    *vm = nullptr;
    return JNI_ERR;
  }
  *vm = owner->vm();
  return JNI_OK;
}

jclass JNICALL GetObjectClass(JNIEnv *env, jobject object) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  owner->Record("GetObjectClass", env, object);
  if (owner->NextObjectClassFails()) return nullptr;
  // Only a fresh handle, not entered among the live globals: passing it to DeleteGlobalRef would
  // stop the process.
  return reinterpret_cast<jclass>(const_cast<void *>(owner->NewHandle()));
}

jmethodID JNICALL GetMethodID(JNIEnv *env, jclass clazz, const char *name,
                              const char *signature) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  owner->Record("GetMethodID", env, clazz);
  // Fails for the one method a test names; lookups of other methods still succeed. The log keeps
  // the class, not the method's name.
  if (owner->failMethod == name) return nullptr;
  return reinterpret_cast<jmethodID>(const_cast<void *>(owner->NewHandle()));
}

jclass JNICALL FindClass(JNIEnv *env, const char *name) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  owner->Record("FindClass", env, nullptr);
  if (owner->failFindClass) return nullptr;
  return reinterpret_cast<jclass>(const_cast<void *>(owner->NewHandle()));
}

jstring JNICALL NewStringUTF(JNIEnv *env, const char *text) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  owner->Record("NewStringUTF", env, nullptr);
  if (owner->failNewStringUTF) return nullptr;
  return reinterpret_cast<jstring>(const_cast<void *>(owner->NewHandle()));
}

jobject JNICALL NewGlobalRef(JNIEnv *env, jobject local) {
  // MakeGlobal() checks the thread and records the call itself; doing it here as well would count
  // it twice. DeleteGlobalRef below is the same.
  return Self(env)->vm->MakeGlobal(env, local);
}

void JNICALL DeleteGlobalRef(JNIEnv *env, jobject global) {
  Self(env)->vm->DeleteGlobal(env, global);
}

// Every handle is a new object of its own, so no two are the same object.
jboolean JNICALL IsSameObject(JNIEnv *env, jobject first, jobject second) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  owner->Record("IsSameObject", env, first);
  return first == second ? JNI_TRUE : JNI_FALSE;
}

jweak JNICALL NewWeakGlobalRef(JNIEnv *env, jobject object) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  owner->Record("NewWeakGlobalRef", env, object);
  // Weak references are not tracked, so LiveGlobals() does not show one that was never deleted; a
  // test has to compare the recorded calls.
  return reinterpret_cast<jweak>(const_cast<void *>(owner->NewHandle()));
}

void JNICALL DeleteWeakGlobalRef(JNIEnv *env, jweak weak) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  owner->Record("DeleteWeakGlobalRef", env, weak);
}

void JNICALL DeleteLocalRef(JNIEnv *env, jobject local) {
  RecordingJvm *owner = Self(env)->vm;
  owner->CheckThread(env);
  owner->Record("DeleteLocalRef", env, local);
}

jint JNICALL DestroyJavaVM(JavaVM *vm) {
  RecordingJvm *owner = OwnerOf(vm);
  owner->Record("DestroyJavaVM", vm, nullptr);
  // Only reports the result the test chose. Attachments and live globals stay as they are, so they
  // can still be examined afterwards.
  return owner->destroyResult;
}

// Shared by both attach functions. A thread that is already attached gets its existing environment
// back and keeps its first daemon flag, because EnvFor() returns before setting it.
jint Attach(JavaVM *vm, void **penv, int daemon) {
  RecordingJvm *owner = OwnerOf(vm);
  owner->Record(daemon ? "AttachCurrentThreadAsDaemon" : "AttachCurrentThread",
                vm, nullptr);
  if (owner->attachGivesNoEnv) {
    *penv = nullptr;
    return JNI_ERR;
  }
  *penv = &owner->EnvFor(CurrentTid(), daemon, 1)->env;
  return JNI_OK;
}

jint JNICALL AttachCurrentThread(JavaVM *vm, void **penv, void *) {
  return Attach(vm, penv, 0);
}

jint JNICALL AttachCurrentThreadAsDaemon(JavaVM *vm, void **penv, void *) {
  return Attach(vm, penv, 1);
}

jint JNICALL DetachCurrentThread(JavaVM *vm) {
  RecordingJvm *owner = OwnerOf(vm);
  owner->Record("DetachCurrentThread", vm, nullptr);
  // Detaching a thread that is not attached changes nothing and still gives JNI_OK.
  owner->Detach(CurrentTid());
  return JNI_OK;
}

jint JNICALL GetEnv(JavaVM *vm, void **penv, jint version) {
  RecordingJvm *owner = OwnerOf(vm);
  owner->Record("GetEnv", vm, nullptr);
  // The last 0 keeps EnvFor() from attaching the thread, so an unattached one gets a null
  // environment and JNI_EDETACHED.
  RecordingEnv *env = owner->EnvFor(CurrentTid(), 0, 0);
  *penv = env != nullptr ? &env->env : nullptr;
  return env != nullptr ? JNI_OK : JNI_EDETACHED;
}

}  // namespace

RecordingJvm *OwnerOf(JNIEnv *env) { return Self(env)->vm; }

RecordingJvm *OwnerOf(JavaVM *vm) {
  return reinterpret_cast<RecordingVm *>(vm)->owner;
}

RecordingJvm::RecordingJvm() {
  // The traps must come first: they overwrite the whole table, and would wipe out any function
  // assigned before them.
  TrapEverySlot(&native_);
  native_.GetJavaVM = &GetJavaVM;
  native_.GetObjectClass = &GetObjectClass;
  native_.GetMethodID = &GetMethodID;
  native_.FindClass = &FindClass;
  native_.NewStringUTF = &NewStringUTF;
  native_.NewGlobalRef = &NewGlobalRef;
  native_.DeleteGlobalRef = &DeleteGlobalRef;
  native_.DeleteLocalRef = &DeleteLocalRef;
  native_.IsSameObject = &IsSameObject;
  native_.NewWeakGlobalRef = &NewWeakGlobalRef;
  native_.DeleteWeakGlobalRef = &DeleteWeakGlobalRef;
  TrapEverySlot(&invoke_);
  invoke_.DestroyJavaVM = &DestroyJavaVM;
  invoke_.AttachCurrentThread = &AttachCurrentThread;
  invoke_.AttachCurrentThreadAsDaemon = &AttachCurrentThreadAsDaemon;
  invoke_.DetachCurrentThread = &DetachCurrentThread;
  invoke_.GetEnv = &GetEnv;
  vm_.vm.functions = &invoke_;
  vm_.owner = this;
}

RecordingJvm::~RecordingJvm() = default;

JNIEnv *RecordingJvm::EnvOfThisThread() {
  // Attaches the calling thread if needed, but records no AttachCurrentThread, so the log shows
  // only the attaches made through the function table.
  return &EnvFor(CurrentTid(), 0, 1)->env;
}

jobject RecordingJvm::NewLocal() {
  return reinterpret_cast<jobject>(const_cast<void *>(NewHandle()));
}

void RecordingJvm::Record(const char *function, const void *through,
                          const void *argument) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // The thread id and the lock state are those of the calling thread at this moment, which lets a
  // test check afterwards which calls were made under JRST_lock.
  calls_.push_back(
      {function, through, CurrentTid(), RegistryLockHeldByCaller(), argument});
}

RecordingEnv *RecordingJvm::EnvFor(unsigned long tid, int daemon, int create) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  auto found = attached_.find(tid);
  if (found != attached_.end()) return found->second.get();
  if (!create) return nullptr;
  auto env = std::make_unique<RecordingEnv>();
  env->env.functions = &native_;
  env->vm = this;
  env->ownerTid = tid;
  // Taken before the move below, which leaves env empty; the object itself stays where it is.
  RecordingEnv *result = env.get();
  attached_[tid] = std::move(env);
  daemon_[tid] = daemon;
  return result;
}

// A detached thread's environment stays allocated, so that recorded
// pointers and stale contexts never point at freed memory.
void RecordingJvm::Detach(unsigned long tid) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  auto found = attached_.find(tid);
  if (found == attached_.end()) return;
  detached_.push_back(std::move(found->second));
  attached_.erase(found);
  daemon_.erase(tid);
}

// Fake handles count down from the top of the address space, so that they
// print as wide as pointers can and never alias a real object.
const void *RecordingJvm::NewHandle() {
  // Static, so handles go on counting down from one double to the next. With 64-bit pointers it
  // starts at 0xffffffffffffff00, and the first handle is 0xfffffffffffffef0.
  static uintptr_t next = ~static_cast<uintptr_t>(0) - 0xff;
  std::lock_guard<std::recursive_mutex> hold(mutex);
  next -= 0x10;
  return reinterpret_cast<const void *>(next);
}

int RecordingJvm::NextGlobalFails() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // Counts from 1, so failGlobalRefNumber 2 fails the second call alone, and 0 fails none.
  // ClearCalls() does not restart the count.
  return ++globalRefCalls_ == failGlobalRefNumber;
}

int RecordingJvm::NextObjectClassFails() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  return ++objectClassCalls_ == failObjectClassNumber;
}

jobject RecordingJvm::MakeGlobal(JNIEnv *env, jobject local) {
  CheckThread(env);
  Record("NewGlobalRef", env, local);
  // A failed call is in the log, but adds neither a live reference nor to GlobalsMade().
  if (NextGlobalFails()) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // NewHandle() locks the same mutex again, which is why it has to be recursive.
  const void *global = NewHandle();
  liveGlobals_.insert(global);
  ++globalsMade_;
  return reinterpret_cast<jobject>(const_cast<void *>(global));
}

void RecordingJvm::DeleteGlobal(JNIEnv *env, jobject global) {
  CheckThread(env);
  Record("DeleteGlobalRef", env, global);
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // Nothing is erased for a reference already deleted or for a handle that never was a global one;
  // both stop the process at the faulty call.
  if (liveGlobals_.erase(global) == 0) {
    std::fprintf(stderr,
                 "recording JNI double: DeleteGlobalRef of %p, "
                 "which is no live global reference\n",
                 static_cast<const void *>(global));
    std::abort();
  }
}

void RecordingJvm::CheckThread(JNIEnv *env) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // Only counted, so the test goes on and can check WrongThreadUses() at its end.
  if (Self(env)->ownerTid != CurrentTid()) ++wrongThreadUses_;
}

std::vector<RecordedCall> RecordingJvm::Calls() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // A copy, so a test can walk through it while other threads go on recording.
  return calls_;
}

std::vector<RecordedCall> RecordingJvm::CallsOf(const std::string &function) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  std::vector<RecordedCall> result;
  for (const RecordedCall &call : calls_)
    if (call.function == function) result.push_back(call);
  return result;
}

std::set<const void *> RecordingJvm::LiveGlobals() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  return liveGlobals_;
}

int RecordingJvm::GlobalsMade() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // Counts every reference ever made; deleting one lowers LiveGlobals() but not this.
  return globalsMade_;
}

int RecordingJvm::WrongThreadUses() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  return wrongThreadUses_;
}

int RecordingJvm::IsAttached(unsigned long tid) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  return attached_.count(tid) != 0;
}

int RecordingJvm::IsDaemon(unsigned long tid) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  auto found = daemon_.find(tid);
  // Also false for a thread that is not attached, as Detach() drops the flag.
  return found != daemon_.end() && found->second;
}

void RecordingJvm::ClearCalls() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // Empties the log only. Live globals, attachments and the counters stay, so a test can clear it
  // halfway and look at just the calls that follow.
  calls_.clear();
}
