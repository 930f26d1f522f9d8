// JNI utilities: throwing by class name and the text codec between Rexx
// bytes and Java strings. No registry lock is taken; each runs on the thread
// that owns the JNIEnv it is given.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kelvane/contract.h"
#include "kelvane/jnu.h"

void JNU_ThrowByName(JNIEnv *env, const char *name, const char *message) {
  jclass exceptionClass = env->FindClass(name);
  // Without the class, FindClass's own error stays pending in its place.
  if (exceptionClass == nullptr) return;
  env->ThrowNew(exceptionClass, message);
  env->DeleteLocalRef(exceptionClass);
}

static void ThrowOutOfMemory(JNIEnv *env) {
  JNU_ThrowByName(env, KELVANE_CLASS_OUT_OF_MEMORY, nullptr);
}

// --- The codec's state, one per process ---

// How text converts on this VM. `direct` texts are UTF-8 converted here; the
// others go through the String methods, whose class the record holds as a
// global reference for the life of the process (the VM cannot be started
// again once it is gone, so nothing ever releases it).
struct TextCodec {
  int direct;
  jclass stringClass;    // null when direct
  jmethodID stringInit;  // String(byte[])
  jmethodID getBytes;    // String.getBytes()
};

static std::atomic<TextCodec *> gTextCodec{nullptr};

// 1 when the VM's default charset is UTF-8 or US-ASCII, 0 for any other,
// -1 with a Java exception pending.
static int DefaultCharsetIsUtf8(JNIEnv *env) {
  int answer = -1;
  jobject charset = nullptr;
  jstring name = nullptr;
  jclass charsetClass = env->FindClass("java/nio/charset/Charset");
  if (charsetClass == nullptr) return -1;
  jmethodID defaultCharset = env->GetStaticMethodID(
      charsetClass, "defaultCharset", "()Ljava/nio/charset/Charset;");
  jmethodID nameOf =
      defaultCharset == nullptr
          ? nullptr
          : env->GetMethodID(charsetClass, "name", "()Ljava/lang/String;");
  if (nameOf != nullptr)
    charset = env->CallStaticObjectMethod(charsetClass, defaultCharset);
  if (charset != nullptr && !env->ExceptionCheck())
    name = static_cast<jstring>(env->CallObjectMethod(charset, nameOf));
  if (name != nullptr && !env->ExceptionCheck()) {
    const char *chars = env->GetStringUTFChars(name, nullptr);
    if (chars != nullptr) {
      answer = std::strcmp(chars, "UTF-8") == 0 ||
               std::strcmp(chars, "US-ASCII") == 0;
      env->ReleaseStringUTFChars(name, chars);
    }
  }
  if (answer < 0 && !env->ExceptionCheck()) ThrowOutOfMemory(env);
  env->DeleteLocalRef(name);
  env->DeleteLocalRef(charset);
  env->DeleteLocalRef(charsetClass);
  return answer;
}

// Fills `codec` for the charset path. 0 with a Java exception pending.
static int LookUpStringMethods(JNIEnv *env, TextCodec *codec) {
  jclass stringClass = env->FindClass(KELVANE_CLASS_STRING);
  if (stringClass == nullptr) return 0;
  codec->stringInit =
      env->GetMethodID(stringClass, "<init>", KELVANE_SIG_STRING_INIT);
  codec->getBytes =
      codec->stringInit == nullptr
          ? nullptr
          : env->GetMethodID(stringClass, KELVANE_METHOD_GET_BYTES,
                             KELVANE_SIG_GET_BYTES);
  if (codec->getBytes != nullptr)
    codec->stringClass = static_cast<jclass>(env->NewGlobalRef(stringClass));
  env->DeleteLocalRef(stringClass);
  if (codec->stringClass != nullptr) return 1;
  if (!env->ExceptionCheck()) ThrowOutOfMemory(env);
  return 0;
}

// The codec of this VM, made on first use. Two threads may both make one;
// the first to publish it wins and the other drops its own. Null with a Java
// exception pending when it cannot be made (it is tried again next time).
static const TextCodec *TextCodecFor(JNIEnv *env) {
  TextCodec *codec = gTextCodec.load(std::memory_order_acquire);
  if (codec != nullptr) return codec;
  int direct = DefaultCharsetIsUtf8(env);
  if (direct < 0) return nullptr;
  codec = static_cast<TextCodec *>(std::calloc(1, sizeof(TextCodec)));
  if (codec == nullptr) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  codec->direct = direct;
  if (!direct && !LookUpStringMethods(env, codec)) {
    std::free(codec);
    return nullptr;
  }
  TextCodec *published = nullptr;
  if (gTextCodec.compare_exchange_strong(published, codec,
                                         std::memory_order_acq_rel))
    return codec;
  if (codec->stringClass != nullptr) env->DeleteGlobalRef(codec->stringClass);
  std::free(codec);
  return published;
}

// --- UTF-8 with escaped bytes ---

enum {
  ESCAPE_BASE = 0xDC00,  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF
  STACK_UNITS = 256      // texts up to this size convert without malloc
};

static int IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at `p` (at most `left`
// bytes), or 0 when the byte at `p` does not start one. Overlong forms,
// surrogates and values above U+10FFFF are not well formed.
static size_t Utf8CharLength(const unsigned char *p, size_t left) {
  unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return left >= 2 && IsContinuation(p[1]) ? 2 : 0;
  // The second byte's range depends on the lead; the rest are plain
  // continuation bytes.
  unsigned char low = 0x80, high = 0xBF;
  size_t size = 3;
  if (lead == 0xE0) low = 0xA0;
  else if (lead == 0xED) high = 0x9F;
  else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;
  } else if (lead > 0xF4) {
    return 0;
  }
  if (left < size || p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < size; ++i)
    if (!IsContinuation(p[i])) return 0;
  return size;
}

// Decodes `length` bytes into `units`, which has room for `length` units
// (no byte gives more than one unit). Returns the number of units.
static size_t DecodeRexxBytes(const unsigned char *bytes, size_t length,
                              jchar *units) {
  size_t count = 0;
  size_t i = 0;
  while (i < length) {
    unsigned char lead = bytes[i];
    size_t size = Utf8CharLength(bytes + i, length - i);
    uint32_t code;
    switch (size) {
      case 0:
        units[count++] = static_cast<jchar>(ESCAPE_BASE + lead);
        ++i;
        continue;
      case 1:
        code = lead;
        break;
      case 2:
        code = (lead & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu);
        break;
      case 3:
        code = (lead & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 |
               (bytes[i + 2] & 0x3Fu);
        break;
      default:
        code = (lead & 0x07u) << 18 | (bytes[i + 1] & 0x3Fu) << 12 |
               (bytes[i + 2] & 0x3Fu) << 6 | (bytes[i + 3] & 0x3Fu);
        code -= 0x10000;
        units[count++] = static_cast<jchar>(0xD800 + (code >> 10));
        code = 0xDC00 + (code & 0x3FF);
        break;
    }
    units[count++] = static_cast<jchar>(code);
    i += size;
  }
  return count;
}

static int IsHighSurrogate(jchar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
static int IsLowSurrogate(jchar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Encodes `count` units as Rexx bytes into `out`, or only counts them when
// `out` is null. Returns the number of bytes.
static size_t EncodeUnits(const jchar *units, size_t count, unsigned char *out) {
  size_t size = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = units[i];
    if (code < 0x80) {
      if (out != nullptr) out[size] = static_cast<unsigned char>(code);
      size += 1;
    } else if (code < 0x800) {
      if (out != nullptr) {
        out[size] = static_cast<unsigned char>(0xC0 | code >> 6);
        out[size + 1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      }
      size += 2;
    } else if (IsHighSurrogate(units[i]) && i + 1 < count &&
               IsLowSurrogate(units[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
      if (out != nullptr) {
        out[size] = static_cast<unsigned char>(0xF0 | code >> 18);
        out[size + 1] = static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F));
        out[size + 2] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
        out[size + 3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      }
      size += 4;
    } else if (code >= ESCAPE_BASE + 0x80 && code <= ESCAPE_BASE + 0xFF) {
      // A byte that was not UTF-8 on its way in.
      if (out != nullptr) out[size] = static_cast<unsigned char>(code - ESCAPE_BASE);
      size += 1;
    } else {
      if (out != nullptr) {
        out[size] = static_cast<unsigned char>(0xE0 | code >> 12);
        out[size + 1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
        out[size + 2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      }
      size += 3;
    }
  }
  return size;
}

static jstring NewStringDirect(JNIEnv *env, const char *bytes, size_t length) {
  jchar stackUnits[STACK_UNITS];
  jchar *units = stackUnits;
  if (length > STACK_UNITS) {
    units = static_cast<jchar *>(std::malloc(length * sizeof(jchar)));
    if (units == nullptr) {
      ThrowOutOfMemory(env);
      return nullptr;
    }
  }
  // An empty text decodes nothing; `bytes` may then be null.
  size_t count = length == 0 ? 0
                             : DecodeRexxBytes(
                                   reinterpret_cast<const unsigned char *>(bytes),
                                   length, units);
  // NewString reads no unit of an empty text, but optimising compilers warn
  // about passing the untouched buffer.
  if (count == 0) units[0] = 0;
  jstring string = env->NewString(units, static_cast<jsize>(count));
  if (units != stackUnits) std::free(units);
  return string;
}

static char *GetCharsDirect(JNIEnv *env, jstring string, size_t *length) {
  jsize count = env->GetStringLength(string);
  jchar stackUnits[STACK_UNITS];
  jchar *units = stackUnits;
  // Three bytes per unit at most, and the NUL.
  if (static_cast<size_t>(count) > (SIZE_MAX - 1) / 3) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  if (count > STACK_UNITS) {
    units = static_cast<jchar *>(
        std::malloc(static_cast<size_t>(count) * sizeof(jchar)));
    if (units == nullptr) {
      ThrowOutOfMemory(env);
      return nullptr;
    }
  }
  char *text = nullptr;
  env->GetStringRegion(string, 0, count, units);
  if (!env->ExceptionCheck()) {
    size_t size = EncodeUnits(units, static_cast<size_t>(count), nullptr);
    text = static_cast<char *>(std::malloc(size + 1));
    if (text == nullptr) {
      ThrowOutOfMemory(env);
    } else {
      EncodeUnits(units, static_cast<size_t>(count),
                  reinterpret_cast<unsigned char *>(text));
      text[size] = '\0';
      if (length != nullptr) *length = size;
    }
  }
  if (units != stackUnits) std::free(units);
  return text;
}

// --- Through the platform charset ---

// Text of this many bytes or more skips the ASCII fast path, which needs a
// NUL-terminated copy on the stack.
enum { NATIVE_ASCII_COPY_SIZE = 256 };

// ASCII without NUL reads the same in modified UTF-8 as in the charsets this
// path serves.
static int IsAsciiWithoutNul(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == 0 || byte >= 0x80) return 0;
  }
  return 1;
}

static jstring NewStringThroughCharset(JNIEnv *env, const TextCodec *codec,
                                       const char *bytes, size_t length) {
  if (length < NATIVE_ASCII_COPY_SIZE && IsAsciiWithoutNul(bytes, length)) {
    char copy[NATIVE_ASCII_COPY_SIZE];
    if (length != 0) std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    return env->NewStringUTF(copy);
  }
  jsize size = static_cast<jsize>(length);
  jbyteArray array = env->NewByteArray(size);
  if (array == nullptr) return nullptr;
  env->SetByteArrayRegion(array, 0, size, reinterpret_cast<const jbyte *>(bytes));
  jstring string = static_cast<jstring>(
      env->NewObject(codec->stringClass, codec->stringInit, array));
  env->DeleteLocalRef(array);
  return string;
}

static char *GetCharsThroughCharset(JNIEnv *env, const TextCodec *codec,
                                    jstring string, size_t *length) {
  char *text = nullptr;
  jbyteArray array = static_cast<jbyteArray>(
      env->CallObjectMethod(string, codec->getBytes));
  if (!env->ExceptionCheck()) {
    jsize size = env->GetArrayLength(array);
    text = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
    if (text == nullptr) {
      ThrowOutOfMemory(env);
    } else {
      env->GetByteArrayRegion(array, 0, size, reinterpret_cast<jbyte *>(text));
      text[size] = '\0';
      if (length != nullptr) *length = static_cast<size_t>(size);
    }
  }
  env->DeleteLocalRef(array);
  return text;
}

// --- The pair ---

jstring JNU_NewStringNative(JNIEnv *env, const char *bytes, size_t length) {
  if (bytes == nullptr) length = 0;
  // A byte array, like a Java string, holds at most INT32_MAX elements;
  // UTF-8 never gives more units than bytes.
  if (length > static_cast<size_t>(INT32_MAX)) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  const TextCodec *codec = TextCodecFor(env);
  if (codec == nullptr) return nullptr;
  if (codec->direct) return NewStringDirect(env, bytes, length);
  return NewStringThroughCharset(env, codec, bytes, length);
}

char *JNU_GetStringNativeChars(JNIEnv *env, jstring string, size_t *length) {
  const TextCodec *codec = TextCodecFor(env);
  if (codec == nullptr) return nullptr;
  if (codec->direct) return GetCharsDirect(env, string, length);
  return GetCharsThroughCharset(env, codec, string, length);
}
