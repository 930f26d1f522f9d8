// The local-reference-keeping stand-in for a thread's JNI environment.
#include "local_refs_jni.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

template <size_t Slot>
void UnexpectedCall() {
  std::fprintf(stderr, "local-reference JNI double: unexpected call of slot %zu\n",
               Slot);
  std::abort();
}

template <size_t... Slots>
void FillWithTraps(void **slots, std::index_sequence<Slots...>) {
  ((slots[Slots] = reinterpret_cast<void *>(&UnexpectedCall<Slots>)), ...);
}

jobjectArray JNICALL NewObjectArray(JNIEnv *env, jsize length, jclass, jobject initial) {
  LocalRefsJni *jni = OwnerOf(env);
  if (jni->failNewObjectArray || length < 0) {
    jni->Throw();
    return nullptr;
  }
  jobject array = jni->NewLocal();
  jni->arrays[array] = std::vector<jobject>(static_cast<size_t>(length), initial);
  return static_cast<jobjectArray>(array);
}

void JNICALL SetObjectArrayElement(JNIEnv *env, jobjectArray array, jsize index,
                                   jobject value) {
  OwnerOf(env)->arrays.at(array).at(static_cast<size_t>(index)) = value;
}

jstring JNICALL NewStringUTF(JNIEnv *env, const char *text) {
  LocalRefsJni *jni = OwnerOf(env);
  if (++jni->newStrings == jni->failNewStringNumber) {
    jni->Throw();
    return nullptr;
  }
  return static_cast<jstring>(jni->NewString(text));
}

void JNICALL DeleteLocalRef(JNIEnv *env, jobject ref) {
  LocalRefsJni *jni = OwnerOf(env);
  if (ref == nullptr) return;
  if (jni->liveLocals.erase(ref) == 0) ++jni->badDeletes;
}

jboolean JNICALL ExceptionCheck(JNIEnv *env) { return OwnerOf(env)->pending; }

jthrowable JNICALL ExceptionOccurred(JNIEnv *env) {
  LocalRefsJni *jni = OwnerOf(env);
  if (!jni->pending) return nullptr;
  jobject local = jni->NewLocal();
  jni->strings[local] = "<exception>";
  return static_cast<jthrowable>(local);
}

void JNICALL ExceptionDescribe(JNIEnv *env) {
  LocalRefsJni *jni = OwnerOf(env);
  ++jni->describes;
  jni->pending = false;
}

void JNICALL ExceptionClear(JNIEnv *env) { OwnerOf(env)->pending = false; }

jclass JNICALL GetObjectClass(JNIEnv *env, jobject) {
  return static_cast<jclass>(OwnerOf(env)->NewLocal());
}

jmethodID JNICALL GetMethodID(JNIEnv *, jclass, const char *name, const char *) {
  return std::strcmp(name, "toString") == 0
             ? reinterpret_cast<jmethodID>(static_cast<intptr_t>(kToString))
             : nullptr;
}

jobject JNICALL CallObjectMethodV(JNIEnv *env, jobject target, jmethodID method,
                                  va_list args) {
  LocalRefsJni *jni = OwnerOf(env);
  switch (static_cast<int>(reinterpret_cast<intptr_t>(method))) {
    case kJavaCallBSF: {
      ++jni->javaCalls;
      jobject array = va_arg(args, jobject);
      jni->received.clear();
      for (jobject element : jni->arrays.at(array))
        jni->received.push_back(element == nullptr ? "<null>" : jni->strings.at(element));
      if (jni->callThrows) {
        jni->Throw();
        return nullptr;
      }
      return jni->answerNull ? nullptr : jni->NewString(jni->answer);
    }
    case kGetBytes: {
      if (++jni->getBytesCalls == jni->failGetBytesNumber) {
        jni->Throw();
        return nullptr;
      }
      jobject bytes = jni->NewLocal();
      jni->byteArrays[bytes] = jni->strings.at(target);
      return bytes;
    }
    case kToString:
      return jni->toStringGivesNull ? nullptr : jni->NewString(jni->exceptionText);
    default:
      std::fprintf(stderr, "local-reference JNI double: unknown method\n");
      std::abort();
  }
}

jsize JNICALL GetArrayLength(JNIEnv *env, jarray array) {
  return static_cast<jsize>(OwnerOf(env)->byteArrays.at(array).size());
}

void JNICALL GetByteArrayRegion(JNIEnv *env, jbyteArray array, jsize start,
                                jsize length, jbyte *buffer) {
  const std::string &bytes = OwnerOf(env)->byteArrays.at(array);
  std::memcpy(buffer, bytes.data() + start, static_cast<size_t>(length));
}

}  // namespace

LocalRefsJni::LocalRefsJni() {
  FillWithTraps(reinterpret_cast<void **>(&table),
                std::make_index_sequence<sizeof table / sizeof(void *)>());
  table.NewObjectArray = NewObjectArray;
  table.SetObjectArrayElement = SetObjectArrayElement;
  table.NewStringUTF = NewStringUTF;
  table.DeleteLocalRef = DeleteLocalRef;
  table.ExceptionCheck = ExceptionCheck;
  table.ExceptionOccurred = ExceptionOccurred;
  table.ExceptionDescribe = ExceptionDescribe;
  table.ExceptionClear = ExceptionClear;
  table.GetObjectClass = GetObjectClass;
  table.GetMethodID = GetMethodID;
  table.CallObjectMethodV = CallObjectMethodV;
  table.GetArrayLength = GetArrayLength;
  table.GetByteArrayRegion = GetByteArrayRegion;
  env.functions = &table;
  peer = reinterpret_cast<jobject>(nextHandle++);
  stringClass = reinterpret_cast<jclass>(nextHandle++);
  emptyString = reinterpret_cast<jstring>(nextHandle++);
  strings[emptyString] = "";
}

jobject LocalRefsJni::NewLocal() {
  jobject local = reinterpret_cast<jobject>(nextHandle++);
  liveLocals.insert(local);
  return local;
}

jobject LocalRefsJni::NewString(const std::string &text) {
  jobject local = NewLocal();
  strings[local] = text;
  return local;
}

void LocalRefsJni::Throw() { pending = true; }

LocalRefsJni *OwnerOf(JNIEnv *env) { return reinterpret_cast<LocalRefsJni *>(env); }
