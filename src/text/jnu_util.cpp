// JNI utilities: throwing by class name and the text codec between Rexx
// bytes and Java strings. JRST_lock is not taken; each runs on the thread
// that owns the JNIEnv it is given.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/contract.h"
#include "text/jnu.h"
#include "text/local_ref.h"
#include "text/owned_memory.h"
#include "text/text_codec.h"

void JNU_ThrowByName(JNIEnv *env, const char *name, const char *message) {
  LocalRef<jclass> exceptionClass(env, env->FindClass(name));
  // Without the class, FindClass's own error stays pending in its place.
  if (exceptionClass) env->ThrowNew(exceptionClass.get(), message);
}

static void ThrowOutOfMemory(JNIEnv *env) {
  JNU_ThrowByName(env, KELVANE_CLASS_OUT_OF_MEMORY, nullptr);
}

// --- The codec's state, one per process ---

// How text converts on this VM: UTF-8 converted here, or through the String
// methods in the default charset. Asked of the VM once; every thread that
// asks finds the same answer, so a plain store publishes it.
enum { TEXT_MODE_UNKNOWN = 0, TEXT_MODE_DIRECT, TEXT_MODE_CHARSET };

static std::atomic<int> gTextMode{TEXT_MODE_UNKNOWN};

// String's class and the methods the codec calls, looked up when a text
// first needs them (the charset path, or a long ASCII text). The record
// holds the class as a global reference for the life of the process: the VM
// cannot be started again once it is gone, so nothing ever releases it.
struct StringMethods {
  jclass stringClass;
  jmethodID stringInit;  // String(byte[]), in the default charset
  jmethodID getBytes;    // String.getBytes(), in the default charset
  jmethodID latin1Init;  // String(byte[], 0): one character per byte
};

static std::atomic<StringMethods *> gStringMethods{nullptr};

// 1 when the VM's default charset is UTF-8 or US-ASCII, 0 for any other,
// -1 with a Java exception pending.
static int DefaultCharsetIsUtf8(JNIEnv *env) {
  int answer = -1;
  LocalRef<jobject> charset;
  LocalRef<jstring> name;
  LocalRef<jclass> charsetClass(env,
                                env->FindClass("java/nio/charset/Charset"));
  if (!charsetClass) return -1;
  jmethodID defaultCharset = env->GetStaticMethodID(
      charsetClass.get(), "defaultCharset", "()Ljava/nio/charset/Charset;");
  jmethodID nameOf = defaultCharset == nullptr
                         ? nullptr
                         : env->GetMethodID(charsetClass.get(), "name",
                                            "()Ljava/lang/String;");
  if (nameOf != nullptr)
    charset = LocalRef<jobject>(
        env, env->CallStaticObjectMethod(charsetClass.get(), defaultCharset));
  if (charset && !env->ExceptionCheck())
    name = LocalRef<jstring>(env, static_cast<jstring>(env->CallObjectMethod(
                                      charset.get(), nameOf)));
  if (name && !env->ExceptionCheck()) {
    const char *chars = env->GetStringUTFChars(name.get(), nullptr);
    if (chars != nullptr) {
      answer = std::strcmp(chars, "UTF-8") == 0 ||
               std::strcmp(chars, "US-ASCII") == 0;
      env->ReleaseStringUTFChars(name.get(), chars);
    }
  }
  if (answer < 0 && !env->ExceptionCheck()) ThrowOutOfMemory(env);
  return answer;
}

// TEXT_MODE_DIRECT or TEXT_MODE_CHARSET; TEXT_MODE_UNKNOWN with a Java
// exception pending when the VM cannot be asked (it is asked again next
// time).
static int TextModeFor(JNIEnv *env) {
  int mode = gTextMode.load(std::memory_order_acquire);
  if (mode != TEXT_MODE_UNKNOWN) return mode;
  int direct = DefaultCharsetIsUtf8(env);
  if (direct < 0) return TEXT_MODE_UNKNOWN;
  mode = direct ? TEXT_MODE_DIRECT : TEXT_MODE_CHARSET;
  gTextMode.store(mode, std::memory_order_release);
  return mode;
}

// Fills in String's class and methods. 0 with a Java exception pending.
static int LookUpStringMethods(JNIEnv *env, StringMethods *methods) {
  LocalRef<jclass> stringClass(env, env->FindClass(KELVANE_CLASS_STRING));
  if (!stringClass) return 0;
  methods->stringInit =
      env->GetMethodID(stringClass.get(), "<init>", KELVANE_SIG_STRING_INIT);
  methods->getBytes =
      methods->stringInit == nullptr
          ? nullptr
          : env->GetMethodID(stringClass.get(), KELVANE_METHOD_GET_BYTES,
                             KELVANE_SIG_GET_BYTES);
  methods->latin1Init =
      methods->getBytes == nullptr
          ? nullptr
          : env->GetMethodID(stringClass.get(), "<init>", "([BI)V");
  if (methods->latin1Init != nullptr)
    methods->stringClass =
        static_cast<jclass>(env->NewGlobalRef(stringClass.get()));
  if (methods->stringClass != nullptr) return 1;
  if (!env->ExceptionCheck()) ThrowOutOfMemory(env);
  return 0;
}

// The String methods, looked up on first need. Two threads may both look
// them up; the first to publish its record wins and the other drops its
// own. Null with a Java exception pending when they cannot be had (they are
// tried again next time).
static const StringMethods *StringMethodsFor(JNIEnv *env) {
  StringMethods *published = gStringMethods.load(std::memory_order_acquire);
  if (published != nullptr) return published;
  MallocBlock<StringMethods> methods(
      static_cast<StringMethods *>(std::calloc(1, sizeof(StringMethods))));
  if (methods == nullptr) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  if (!LookUpStringMethods(env, methods.get())) return nullptr;
  if (gStringMethods.compare_exchange_strong(published, methods.get(),
                                             std::memory_order_acq_rel))
    return methods.release();
  env->DeleteGlobalRef(methods->stringClass);
  return published;
}

// --- UTF-8 with escaped bytes ---

enum {
  ESCAPE_BASE = 0xDC00,  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF
  STACK_UNITS = 256,     // texts up to this size convert without malloc
  // ASCII texts from this size on are made by String(byte[], 0), whose copy
  // the VM does in bulk; NewString looks at each character.
  BULK_ASCII_MIN = 4096
};

// The bits that no ASCII unit sets in an eight-byte word of bytes, and of
// UTF-16 units.
static const uint64_t NON_ASCII_BYTES = 0x8080808080808080ull;
static const uint64_t NON_ASCII_UNITS = 0xFF80FF80FF80FF80ull;

// The length of the run of ASCII that `p` starts with (at most `left`
// units); `nonAscii` is the mask above that fits the unit. A short run, as
// in most non-English text, is measured unit by unit; a longer one eight
// bytes at a time.
template <typename Unit>
static size_t AsciiRunLength(const Unit *p, size_t left, uint64_t nonAscii) {
  const size_t perWord = sizeof(uint64_t) / sizeof(Unit);
  size_t i = 0;
  size_t head = left < 8 ? left : 8;
  while (i < head && p[i] < 0x80) ++i;
  if (i < 8) return i;
  for (; i + perWord <= left; i += perWord) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if ((word & nonAscii) != 0) break;
  }
  while (i < left && p[i] < 0x80) ++i;
  return i;
}

// Widens or narrows `count` ASCII units; a plain loop the compiler turns
// into wide moves.
template <typename From, typename To>
static void CopyAscii(const From *from, size_t count, To *to) {
  for (size_t i = 0; i < count; ++i) to[i] = static_cast<To>(from[i]);
}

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
  if (lead == 0xE0)
    low = 0xA0;
  else if (lead == 0xED)
    high = 0x9F;
  else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else if (lead > 0xF4) {
    return 0;
  }
  if (left < size || p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < size; ++i)
    if (!IsContinuation(p[i])) return 0;
  return size;
}

size_t DecodeRexxBytes(const unsigned char *bytes, size_t length,
                       jchar *units) {
  size_t count = 0;
  size_t i = 0;
  while (i < length) {
    unsigned char lead = bytes[i];
    if (lead < 0x80) {
      size_t run = AsciiRunLength(bytes + i, length - i, NON_ASCII_BYTES);
      CopyAscii(bytes + i, run, units + count);
      count += run;
      i += run;
      continue;
    }
    size_t size = Utf8CharLength(bytes + i, length - i);
    uint32_t code;
    switch (size) {
      case 0:
        units[count++] = static_cast<jchar>(ESCAPE_BASE + lead);
        ++i;
        continue;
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

static int IsHighSurrogate(jchar unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
static int IsLowSurrogate(jchar unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

size_t EncodeUnits(const jchar *units, size_t count, unsigned char *out) {
  size_t size = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = units[i];
    if (code < 0x80) {
      size_t run = AsciiRunLength(units + i, count - i, NON_ASCII_UNITS);
      if (out != nullptr) CopyAscii(units + i, run, out + size);
      size += run;
      i += run - 1;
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
      if (out != nullptr)
        out[size] = static_cast<unsigned char>(code - ESCAPE_BASE);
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

// A String made of a new byte array of the bytes, by String(byte[], 0) when
// `latin1` is set, else by String(byte[]). Null with a Java exception
// pending when it cannot be made.
static jstring NewStringOfByteArray(JNIEnv *env, int latin1, const char *bytes,
                                    size_t length) {
  const StringMethods *methods = StringMethodsFor(env);
  if (methods == nullptr) return nullptr;
  jsize size = static_cast<jsize>(length);
  LocalRef<jbyteArray> array(env, env->NewByteArray(size));
  if (!array) return nullptr;
  env->SetByteArrayRegion(array.get(), 0, size,
                          reinterpret_cast<const jbyte *>(bytes));
  return static_cast<jstring>(
      latin1 ? env->NewObject(methods->stringClass, methods->latin1Init,
                              array.get(), 0)
             : env->NewObject(methods->stringClass, methods->stringInit,
                              array.get()));
}

static jstring NewStringDirect(JNIEnv *env, const char *bytes, size_t length) {
  if (length >= BULK_ASCII_MIN &&
      AsciiRunLength(reinterpret_cast<const unsigned char *>(bytes), length,
                     NON_ASCII_BYTES) == length)
    return NewStringOfByteArray(env, 1, bytes, length);
  jchar stackUnits[STACK_UNITS];
  jchar *units = stackUnits;
  MallocBlock<jchar> heapUnits;
  if (length > STACK_UNITS) {
    heapUnits.reset(static_cast<jchar *>(std::malloc(length * sizeof(jchar))));
    units = heapUnits.get();
    if (units == nullptr) {
      ThrowOutOfMemory(env);
      return nullptr;
    }
  }
  // An empty text decodes nothing; `bytes` may then be null.
  size_t count =
      length == 0
          ? 0
          : DecodeRexxBytes(reinterpret_cast<const unsigned char *>(bytes),
                            length, units);
  // NewString reads no unit of an empty text, but optimising compilers warn
  // about passing the untouched buffer.
  if (count == 0) units[0] = 0;
  return env->NewString(units, static_cast<jsize>(count));
}

// Encodes `count` units into `buffer` when they fit there with their NUL,
// else into memory from malloc that the caller frees.
static char *EncodeUnitsInto(JNIEnv *env, const jchar *units, size_t count,
                             char *buffer, size_t capacity, size_t *length) {
  // Three bytes per unit at most, and the NUL.
  if (count > (SIZE_MAX - 1) / 3) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  size_t size = EncodeUnits(units, count, nullptr);
  char *text =
      size < capacity ? buffer : static_cast<char *>(std::malloc(size + 1));
  if (text == nullptr) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  EncodeUnits(units, count, reinterpret_cast<unsigned char *>(text));
  text[size] = '\0';
  if (length != nullptr) *length = size;
  return text;
}

// Writes the text into `buffer` when it fits there with its NUL (a BSF
// result that fits the interpreter's own buffer then costs no malloc), else
// into memory from malloc that the caller frees.
static char *GetCharsDirect(JNIEnv *env, jstring string, char *buffer,
                            size_t capacity, size_t *length) {
  jsize count = env->GetStringLength(string);
  jchar stackUnits[STACK_UNITS];
  jchar *units = stackUnits;
  MallocBlock<jchar> heapUnits;
  if (count > STACK_UNITS) {
    heapUnits.reset(static_cast<jchar *>(
        std::malloc(static_cast<size_t>(count) * sizeof(jchar))));
    units = heapUnits.get();
    if (units == nullptr) {
      ThrowOutOfMemory(env);
      return nullptr;
    }
  }
  env->GetStringRegion(string, 0, count, units);
  if (env->ExceptionCheck()) return nullptr;
  return EncodeUnitsInto(env, units, static_cast<size_t>(count), buffer,
                         capacity, length);
}

// --- Through the platform charset ---

static jstring NewStringThroughCharset(JNIEnv *env, const char *bytes,
                                       size_t length) {
  return NewStringOfByteArray(env, 0, bytes, length);
}

static char *GetCharsThroughCharset(JNIEnv *env, jstring string,
                                    size_t *length) {
  const StringMethods *methods = StringMethodsFor(env);
  if (methods == nullptr) return nullptr;
  char *text = nullptr;
  LocalRef<jbyteArray> array(env, static_cast<jbyteArray>(env->CallObjectMethod(
                                      string, methods->getBytes)));
  if (!env->ExceptionCheck()) {
    jsize size = env->GetArrayLength(array.get());
    text = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
    if (text == nullptr) {
      ThrowOutOfMemory(env);
    } else {
      env->GetByteArrayRegion(array.get(), 0, size,
                              reinterpret_cast<jbyte *>(text));
      text[size] = '\0';
      if (length != nullptr) *length = static_cast<size_t>(size);
    }
  }
  return text;
}

// --- Short ASCII, the commonest text ---

// Text of this many bytes or more skips the ASCII fast path, which needs a
// NUL-terminated copy on the stack.
enum { NATIVE_ASCII_COPY_SIZE = 256 };

// ASCII without NUL reads the same in modified UTF-8 as in UTF-8 and in
// every charset the other path serves, and NewStringUTF makes a short one
// faster than either path could.
static int IsShortAsciiWithoutNul(const char *text, size_t length) {
  if (length >= NATIVE_ASCII_COPY_SIZE) return 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == 0 || byte >= 0x80) return 0;
  }
  return 1;
}

static jstring NewShortAsciiString(JNIEnv *env, const char *bytes,
                                   size_t length) {
  char copy[NATIVE_ASCII_COPY_SIZE];
  if (length != 0) std::memcpy(copy, bytes, length);
  copy[length] = '\0';
  return env->NewStringUTF(copy);
}

// --- The pair ---

jstring JNU_NewStringNative(JNIEnv *env, const char *bytes, size_t length) {
  if (bytes == nullptr) length = 0;
  if (IsShortAsciiWithoutNul(bytes, length))
    return NewShortAsciiString(env, bytes, length);
  // A byte array, like a Java string, holds at most INT32_MAX elements;
  // UTF-8 never gives more units than bytes.
  if (length > static_cast<size_t>(INT32_MAX)) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  switch (TextModeFor(env)) {
    case TEXT_MODE_DIRECT:
      return NewStringDirect(env, bytes, length);
    case TEXT_MODE_CHARSET:
      return NewStringThroughCharset(env, bytes, length);
    default:
      return nullptr;
  }
}

char *JNU_GetStringNativeChars(JNIEnv *env, jstring string, size_t *length) {
  return JNU_GetStringNativeCharsInto(env, string, nullptr, 0, length);
}

char *JNU_GetStringNativeCharsInto(JNIEnv *env, jstring string, char *buffer,
                                   size_t capacity, size_t *length) {
  switch (TextModeFor(env)) {
    case TEXT_MODE_DIRECT:
      return GetCharsDirect(env, string, buffer, capacity, length);
    case TEXT_MODE_CHARSET:
      return GetCharsThroughCharset(env, string, length);
    default:
      return nullptr;
  }
}

char *JNU_GetUnitsNativeCharsInto(JNIEnv *env, const jchar *units, size_t count,
                                  char *buffer, size_t capacity,
                                  size_t *length) {
  switch (TextModeFor(env)) {
    case TEXT_MODE_DIRECT:
      return EncodeUnitsInto(env, units, count, buffer, capacity, length);
    case TEXT_MODE_CHARSET: {
      if (count > static_cast<size_t>(INT32_MAX)) {
        ThrowOutOfMemory(env);
        return nullptr;
      }
      LocalRef<jstring> string(
          env, env->NewString(units, static_cast<jsize>(count)));
      return !string ? nullptr
                     : GetCharsThroughCharset(env, string.get(), length);
    }
    default:
      return nullptr;
  }
}

int JNU_AsciiCrossesAsItself(JNIEnv *env) {
  return TextModeFor(env) == TEXT_MODE_DIRECT;
}
