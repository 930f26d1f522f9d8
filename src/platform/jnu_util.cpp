// JNI utilities: throwing by class name and moving text between Java strings
// and the platform's default charset. No lock is taken; each runs on the
// thread that owns the context it is given.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kelvane/contract.h"
#include "kelvane/jnu.h"
#include "kelvane/registry.h"

void JNU_ThrowByName(JNIEnv *env, const char *name, const char *message) {
  jclass exceptionClass = env->FindClass(name);
  // Without the class, FindClass's own error stays pending in its place.
  if (exceptionClass == nullptr) return;
  env->ThrowNew(exceptionClass, message);
  env->DeleteLocalRef(exceptionClass);
}

char *JNU_GetStringNativeChars(STRUCT_JRST *jrst, jstring string) {
  JNIEnv *env = jrst->env;
  char *result = nullptr;
  jbyteArray bytes = static_cast<jbyteArray>(
      env->CallObjectMethod(string, jrst->midGetBytes));
  if (!env->ExceptionCheck()) {
    jsize length = env->GetArrayLength(bytes);
    result = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (result == nullptr) {
      JNU_ThrowByName(env, KELVANE_CLASS_OUT_OF_MEMORY, nullptr);
    } else {
      env->GetByteArrayRegion(bytes, 0, length,
                              reinterpret_cast<jbyte *>(result));
      result[length] = '\0';
    }
  }
  env->DeleteLocalRef(bytes);
  return result;
}

// Text of this many bytes or more skips the ASCII fast path, which needs a
// NUL-terminated copy on the stack.
enum { NATIVE_ASCII_COPY_SIZE = 256 };

static int IsAscii(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return 0;
  return 1;
}

// NewStringUTF reads modified UTF-8, which only agrees with the platform
// charset on ASCII; everything else goes through `new String(byte[])`.
jstring JNU_NewStringNative(STRUCT_JRST *jrst, const char *text,
                            size_t length) {
  JNIEnv *env = jrst->env;
  if (text == nullptr) length = 0;
  const void *end = length != 0 ? std::memchr(text, '\0', length) : nullptr;
  if (end != nullptr) length = static_cast<const char *>(end) - text;

  if (length < NATIVE_ASCII_COPY_SIZE && IsAscii(text, length)) {
    char copy[NATIVE_ASCII_COPY_SIZE];
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return env->NewStringUTF(copy);
  }
  if (length > static_cast<size_t>(INT32_MAX)) {
    JNU_ThrowByName(env, KELVANE_CLASS_OUT_OF_MEMORY, nullptr);
    return nullptr;
  }
  jsize size = static_cast<jsize>(length);
  jbyteArray bytes = env->NewByteArray(size);
  if (bytes == nullptr) return nullptr;
  env->SetByteArrayRegion(bytes, 0, size,
                          reinterpret_cast<const jbyte *>(text));
  jstring string = static_cast<jstring>(
      env->NewObject(jrst->clzString, jrst->midStringInit, bytes));
  env->DeleteLocalRef(bytes);
  return string;
}
