// The local-reference-keeping stand-in for a thread's JNI environment.
#include "local_refs_jni.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The constructor fills both function tables with traps that abort, then puts working functions
// over the entries in use. Each working function that needs state gets back to its LocalRefsJni
// through OwnerOf, or through the VM table's reserved slot, reads the switches a test has set and
// updates the counters the test checks afterwards. New references come from one handle counter,
// and texts are looked up by handle in `strings`. All three ways of calling into Java, by array,
// by static method and by call frame, end in Answer, which records the arguments and chooses the
// reply.
template <size_t Slot>
void UnexpectedCall() {
  std::fprintf(stderr,
               "local-reference JNI double: unexpected call of slot %zu\n",
               Slot);
  std::abort();
}

// Treats a table as a plain array of pointers, so it may only be used on structures made up of
// pointer-sized entries. The fold instantiates one UnexpectedCall per index, which is how the
// message can name the slot.
template <size_t... Slots>
void FillWithTraps(void **slots, std::index_sequence<Slots...>) {
  ((slots[Slots] = reinterpret_cast<void *>(&UnexpectedCall<Slots>)), ...);
}

jobjectArray JNICALL NewObjectArray(JNIEnv *env, jsize length, jclass,
                                    jobject initial) {
  LocalRefsJni *jni = OwnerOf(env);
  // A negative length takes the same failure path as the switch, so the conversion to size_t below
  // only sees lengths from 0 up.
  if (jni->failNewObjectArray || length < 0) {
    jni->Throw();
    return nullptr;
  }
  jobject array = jni->NewLocal();
  jni->arrays[array] =
      std::vector<jobject>(static_cast<size_t>(length), initial);
  return static_cast<jobjectArray>(array);
}

// The array holds the object, not the reference: a handle of its own that
// stays valid when the caller deletes the one it passed.
void JNICALL SetObjectArrayElement(JNIEnv *env, jobjectArray array, jsize index,
                                   jobject value) {
  LocalRefsJni *jni = OwnerOf(env);
  jobject held = value;
  if (value != nullptr) {
    // A dead reference is counted but still stored, so the test runs on and finds the mistake in
    // deadUses.
    if (!jni->IsLive(value)) ++jni->deadUses;
    held = reinterpret_cast<jobject>(jni->nextHandle++);
    // Membership here makes IsLive accept the array's handle, so Answer does not count it as dead
    // after the caller has deleted its own reference.
    jni->heldByArrays.insert(held);
    // Texts are found by handle, so the new handle needs its own entry. An object without a text
    // simply gets none.
    auto text = jni->strings.find(value);
    if (text != jni->strings.end()) jni->strings[held] = text->second;
  }
  // Both at() calls throw std::out_of_range, for an array this double did not make and for an
  // index outside it. A null value is stored as null.
  jni->arrays.at(array).at(static_cast<size_t>(index)) = held;
}

// Strings keep one byte per UTF-16 unit: the tests' texts are ASCII.
jstring JNICALL NewJavaString(JNIEnv *env, const jchar *units, jsize length) {
  LocalRefsJni *jni = OwnerOf(env);
  // The count rises before the comparison, so 1 fails the first creation and 0 never matches.
  // NewStringUTF shares the count: with 2, a NewString followed by a NewStringUTF fails the
  // latter. Strings the double makes for its own answers are not counted.
  if (++jni->newStrings == jni->failNewStringNumber) {
    jni->Throw();
    return nullptr;
  }
  return static_cast<jstring>(
      jni->NewString(std::string(units, units + length)));
}

jstring JNICALL NewStringUTF(JNIEnv *env, const char *text) {
  LocalRefsJni *jni = OwnerOf(env);
  if (++jni->newStrings == jni->failNewStringNumber) {
    jni->Throw();
    return nullptr;
  }
  return static_cast<jstring>(jni->NewString(text));
}

jsize JNICALL GetStringLength(JNIEnv *env, jstring string) {
  return static_cast<jsize>(OwnerOf(env)->strings.at(string).size());
}

void JNICALL GetStringRegion(JNIEnv *env, jstring string, jsize start,
                             jsize length, jchar *units) {
  LocalRefsJni *jni = OwnerOf(env);
  // Counted from 1 like string creation, but separately. A failed read leaves `units` untouched.
  if (++jni->stringReads == jni->failStringReadNumber) {
    jni->Throw();
    return;
  }
  const std::string &text = jni->strings.at(string);
  // The cast to unsigned char keeps a byte above 127 from being sign-extended: 0xE9 must become
  // 0x00E9, not 0xFFE9. at() throws if the region runs past the end of the text.
  for (jsize i = 0; i < length; ++i)
    units[i] =
        static_cast<unsigned char>(text.at(static_cast<size_t>(start + i)));
}

// The pointer leads into the string kept in the map, where it stays valid while other strings are
// added, because std::map does not move its elements.
const char *JNICALL GetStringUTFChars(JNIEnv *env, jstring string, jboolean *) {
  return OwnerOf(env)->strings.at(string).c_str();
}

// Nothing to free, since GetStringUTFChars lends the stored text instead of copying it.
void JNICALL ReleaseStringUTFChars(JNIEnv *, jstring, const char *) {}

// Gives a live local reference for whatever name is asked, so the caller has to delete it or the
// test finds it left over.
jclass JNICALL FindClass(JNIEnv *env, const char *) {
  return static_cast<jclass>(OwnerOf(env)->NewLocal());
}

// The charset query, and callBSF and callFrame when the double offers them;
// a missing method leaves its NoSuchMethodError pending, as the VM does.
jmethodID JNICALL GetStaticMethodID(JNIEnv *env, jclass, const char *name,
                                    const char *) {
  LocalRefsJni *jni = OwnerOf(env);
  intptr_t id =
      std::strcmp(name, "defaultCharset") == 0 ? kDefaultCharset
      : std::strcmp(name, "callBSF") == 0 && jni->offerShortCall ? kCallBSF
      : std::strcmp(name, "callFrame") == 0 && jni->offerFrame   ? kCallFrame
                                                                 : 0;
  if (id == 0) jni->Throw();
  return reinterpret_cast<jmethodID>(id);
}

// The double's classes have no superclass.
jclass JNICALL GetSuperclass(JNIEnv *, jclass) { return nullptr; }

jobject JNICALL CallStaticObjectMethodV(JNIEnv *env, jclass, jmethodID method,
                                        va_list args) {
  LocalRefsJni *jni = OwnerOf(env);
  switch (static_cast<int>(reinterpret_cast<intptr_t>(method))) {
    case kDefaultCharset:
      return jni->NewLocal();
    case kCallBSF: {
      // Arguments must be taken in the order they were passed, so the peer is read even though its
      // value is not used.
      va_arg(args, jobject);  // the peer
      jint count = va_arg(args, jint);
      std::vector<jobject> elements;
      // All six places are read but only the first `count` kept: with a count of 2, elements 0 and
      // 1 reach Answer and the other four are dropped.
      for (int i = 0; i < 6; ++i) {
        jobject element = va_arg(args, jobject);
        if (i < count) elements.push_back(element);
      }
      ++jni->shortCalls;
      return jni->Answer(elements);
    }
    case kCallFrame:
      return jni->NewLocal();
    default:
      std::fprintf(stderr,
                   "local-reference JNI double: unknown static method\n");
      std::abort();
  }
}

void JNICALL DeleteLocalRef(JNIEnv *env, jobject ref) {
  LocalRefsJni *jni = OwnerOf(env);
  if (ref == nullptr) return;
  // Nothing is erased for a reference deleted before, nor for one that was never local, such as a
  // global one; both count as bad deletes.
  if (jni->liveLocals.erase(ref) == 0) ++jni->badDeletes;
}

// Global references, as the argument cache makes them: a new handle for the
// same string, live until DeleteGlobalRef.
jobject JNICALL NewGlobalRef(JNIEnv *env, jobject ref) {
  LocalRefsJni *jni = OwnerOf(env);
  jobject global = reinterpret_cast<jobject>(jni->nextHandle++);
  jni->liveGlobals.insert(global);
  auto text = jni->strings.find(ref);
  if (text != jni->strings.end()) jni->strings[global] = text->second;
  return global;
}

void JNICALL DeleteGlobalRef(JNIEnv *env, jobject ref) {
  LocalRefsJni *jni = OwnerOf(env);
  if (ref == nullptr) return;
  // Shares badDeletes with DeleteLocalRef, so a local reference passed here is counted too.
  if (jni->liveGlobals.erase(ref) == 0) ++jni->badDeletes;
}

jboolean JNICALL ExceptionCheck(JNIEnv *env) { return OwnerOf(env)->pending; }

jthrowable JNICALL ExceptionOccurred(JNIEnv *env) {
  LocalRefsJni *jni = OwnerOf(env);
  if (!jni->pending) return nullptr;
  // Each call makes another local reference that the caller must delete, and the exception stays
  // pending.
  jobject local = jni->NewLocal();
  jni->strings[local] = "<exception>";
  return static_cast<jthrowable>(local);
}

void JNICALL ExceptionDescribe(JNIEnv *env) {
  LocalRefsJni *jni = OwnerOf(env);
  ++jni->describes;
  // Describing an exception also clears it, as in JNI itself.
  jni->pending = false;
}

void JNICALL ExceptionClear(JNIEnv *env) { OwnerOf(env)->pending = false; }

// Throws the exception again, as BSF does when the peer's class cannot
// describe it, so that the VM's own description reports it.
jint JNICALL ThrowAgain(JNIEnv *env, jthrowable) {
  OwnerOf(env)->Throw();
  return 0;
}

jclass JNICALL GetObjectClass(JNIEnv *env, jobject) {
  return static_cast<jclass>(OwnerOf(env)->NewLocal());
}

// The frame's methods are "call0" to "call6"; a missing one leaves its
// NoSuchMethodError pending.
jmethodID JNICALL GetMethodID(JNIEnv *env, jclass, const char *name,
                              const char *) {
  LocalRefsJni *jni = OwnerOf(env);
  if (std::strncmp(name, "call", 4) == 0) {
    // "call3" gives 3 and so the id 19. The default frameMissingCall of -1 equals no digit, so by
    // default none of the frame's methods is missing.
    int count = name[4] - '0';
    if (count == jni->frameMissingCall || name[5] != '\0') {
      jni->Throw();
      return nullptr;
    }
    return reinterpret_cast<jmethodID>(
        static_cast<intptr_t>(kFrameCall0 + count));
  }
  intptr_t id = std::strcmp(name, "toString") == 0 ? kToString
                : std::strcmp(name, "name") == 0   ? kCharsetName
                                                   : 0;
  return reinterpret_cast<jmethodID>(id);
}

jobject JNICALL NewDirectByteBuffer(JNIEnv *env, void *address, jlong) {
  LocalRefsJni *jni = OwnerOf(env);
  // Keeps the address so that a later frame call can write its reply into the caller's memory. A
  // newer buffer replaces the older one.
  jni->frameBytes = static_cast<unsigned char *>(address);
  return jni->NewLocal();
}

jobject JNICALL CallObjectMethodV(JNIEnv *env, jobject target, jmethodID method,
                                  va_list args) {
  LocalRefsJni *jni = OwnerOf(env);
  switch (static_cast<int>(reinterpret_cast<intptr_t>(method))) {
    case kJavaCallBSF:
      // The single argument is the array, whose elements are the array's own handles and not the
      // references the caller passed.
      return jni->Answer(jni->arrays.at(va_arg(args, jobject)));
    case kCharsetName:
      return jni->NewString("UTF-8");
    case kToString:
      return jni->toStringGivesNull ? nullptr
                                    : jni->NewString(jni->exceptionText);
    default: {
      // Undoes the numbering of GetMethodID: 19 gives 3 arguments. Ids below kFrameCall0 turn
      // negative and leave the switch for the abort at the end.
      int count =
          static_cast<int>(reinterpret_cast<intptr_t>(method)) - kFrameCall0;
      if (count < 0 || count > 6) break;
      std::vector<jobject> elements;
      if (va_arg(args, jobject) != jni->peer) ++jni->wrongPeers;
      for (int i = 0; i < count; ++i) elements.push_back(va_arg(args, jobject));
      ++jni->frameCalls;
      // Answer returns null both for a thrown exception and for a null answer; `pending` tells
      // them apart, and only the null answer is written to the buffer.
      jobject answer = jni->Answer(elements);
      // No value is told in the buffer, a text comes back as the string.
      if (answer == nullptr && !jni->pending) jni->frameBytes[0] = 0;
      return answer;
    }
  }
  std::fprintf(stderr, "local-reference JNI double: unknown method\n");
  std::abort();
}

// The double's VM keeps the double in its table's first reserved slot.
jint JNICALL GetEnv(JavaVM *vm, void **env, jint) {
  *env = &static_cast<LocalRefsJni *>(vm->functions->reserved0)->env;
  return JNI_OK;
}

}  // namespace

LocalRefsJni::LocalRefsJni() {
  // The traps go in first because they overwrite every entry; filling later would wipe out the
  // functions set below.
  FillWithTraps(reinterpret_cast<void **>(&table),
                std::make_index_sequence<sizeof table / sizeof(void *)>());
  table.NewObjectArray = NewObjectArray;
  table.SetObjectArrayElement = SetObjectArrayElement;
  table.NewString = NewJavaString;
  table.NewStringUTF = NewStringUTF;
  table.GetStringLength = GetStringLength;
  table.GetStringRegion = GetStringRegion;
  table.GetStringUTFChars = GetStringUTFChars;
  table.ReleaseStringUTFChars = ReleaseStringUTFChars;
  table.FindClass = FindClass;
  table.GetStaticMethodID = GetStaticMethodID;
  table.CallStaticObjectMethodV = CallStaticObjectMethodV;
  table.GetSuperclass = GetSuperclass;
  table.DeleteLocalRef = DeleteLocalRef;
  table.NewGlobalRef = NewGlobalRef;
  table.DeleteGlobalRef = DeleteGlobalRef;
  table.ExceptionCheck = ExceptionCheck;
  table.ExceptionOccurred = ExceptionOccurred;
  table.ExceptionDescribe = ExceptionDescribe;
  table.ExceptionClear = ExceptionClear;
  table.Throw = ThrowAgain;
  table.GetObjectClass = GetObjectClass;
  table.GetMethodID = GetMethodID;
  table.CallObjectMethodV = CallObjectMethodV;
  table.NewDirectByteBuffer = NewDirectByteBuffer;
  env.functions = &table;
  FillWithTraps(reinterpret_cast<void **>(&vmTable),
                std::make_index_sequence<sizeof vmTable / sizeof(void *)>());
  // Must follow the fill as well, which also covers the reserved slots; GetEnv finds the double
  // through this one.
  vmTable.reserved0 = this;
  vmTable.GetEnv = GetEnv;
  vm.functions = &vmTable;
  // These three take handles 0x1000 to 0x1002 without entering liveLocals, so they do not show up
  // as leaks, and deleting one as a local reference counts as a bad delete.
  peer = reinterpret_cast<jobject>(nextHandle++);
  stringClass = reinterpret_cast<jclass>(nextHandle++);
  emptyString = reinterpret_cast<jstring>(nextHandle++);
  strings[emptyString] = "";
}

jobject LocalRefsJni::NewLocal() {
  // The counter only grows, so a deleted handle is never given out again and its later use is
  // always recognised.
  jobject local = reinterpret_cast<jobject>(nextHandle++);
  liveLocals.insert(local);
  return local;
}

jobject LocalRefsJni::NewString(const std::string &text) {
  jobject local = NewLocal();
  strings[local] = text;
  return local;
}

// javaCallBSF's part: records the texts it received and answers, or throws.
jobject LocalRefsJni::Answer(const std::vector<jobject> &elements) {
  ++javaCalls;
  received.clear();
  for (jobject element : elements) {
    if (element != nullptr && !IsLive(element)) ++deadUses;
    received.push_back(element == nullptr ? "<null>" : strings.at(element));
  }
  // The throw comes after the recording, so a test can check what a failing call received.
  if (callThrows) {
    Throw();
    return nullptr;
  }
  return answerNull ? nullptr : NewString(answer);
}

bool LocalRefsJni::IsLive(jobject ref) const {
  // emptyString is in none of the sets and needs its own test. Null is not live, which is why
  // callers check for it first.
  return ref == emptyString || liveLocals.count(ref) != 0 ||
         liveGlobals.count(ref) != 0 || heldByArrays.count(ref) != 0;
}

void LocalRefsJni::Throw() { pending = true; }

LocalRefsJni *OwnerOf(JNIEnv *env) {
  return reinterpret_cast<LocalRefsJni *>(env);
}
