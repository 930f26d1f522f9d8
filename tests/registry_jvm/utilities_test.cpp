// The text and exception utilities with a real Java VM, through a root
// context built by the registry on the VM's main thread.
#include "jvm_fixture.h"

namespace {

// Runs the text conversion and exception helpers against a real VM and compares their results with
// what plain JNI calls read or build. Start creates the VM with the options a test needs and binds
// a new peer to the calling thread's root context. The text tests push tables of byte and unit
// pairs through both conversion directions, then generated byte strings through a round trip. The
// exception tests let a helper throw, then take the pending exception with PendingClassName, which
// must run before MessageOf can look at lastThrown.
class UtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }

  // The options count only when this call creates the VM: with currentJVM already set, StartJvm
  // hands back the existing environment and ignores them.
  void Start(const std::vector<std::string> &options) {
    env = StartJvm(options);
    ASSERT_NE(env, nullptr);
    jobject peer = NewPeer(env);
    ASSERT_NE(peer, nullptr);
    jrst = GetOrCreateRootJrst(CurrentTid(), env, peer);
    ASSERT_NE(jrst, nullptr);
  }

  // Copies the raw UTF-16 units, so NULs and unpaired surrogates reach the comparison unchanged.
  // The length counts units, not characters: "x", an emoji and "y" give 4.
  std::u16string UnitsOf(jstring string) {
    jsize length = env->GetStringLength(string);
    std::u16string units(static_cast<size_t>(length), u'\0');
    env->GetStringRegion(string, 0, length,
                         reinterpret_cast<jchar *>(&units[0]));
    return units;
  }

  // Takes the pending exception out of the VM, keeps it in lastThrown and returns its class name
  // in Java's dotted form. With nothing pending, lastThrown stays as it was.
  std::string PendingClassName() {
    jthrowable pending = env->ExceptionOccurred();
    if (pending == nullptr) return "<none>";
    // Must come before the lookups below, since JNI forbids such calls while an exception is
    // pending. The local reference in `pending` outlives the clear.
    env->ExceptionClear();
    // getName belongs to java.lang.Class, so it is looked up there and then called on the
    // exception's class object.
    jclass classClass = env->FindClass("java/lang/Class");
    jmethodID getName =
        env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    jclass thrown = env->GetObjectClass(pending);
    jstring name = static_cast<jstring>(env->CallObjectMethod(thrown, getName));
    if (env->ExceptionCheck()) return "<getName threw>";
    const char *chars = env->GetStringUTFChars(name, nullptr);
    std::string result = chars;
    env->ReleaseStringUTFChars(name, chars);
    lastThrown = pending;
    return result;
  }

  // Looks the method up on Throwable, so it works for an exception of whatever class. "<null>"
  // tells a missing message from an empty one.
  std::string MessageOf(jthrowable thrown) {
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID getMessage =
        env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    jstring message =
        static_cast<jstring>(env->CallObjectMethod(thrown, getMessage));
    if (env->ExceptionCheck()) return "<getMessage threw>";
    if (message == nullptr) return "<null>";
    const char *chars = env->GetStringUTFChars(message, nullptr);
    std::string result = chars;
    env->ReleaseStringUTFChars(message, chars);
    return result;
  }

  JNIEnv *env = nullptr;
  STRUCT_JRST *jrst = nullptr;
  // A local reference set by PendingClassName, usable only on the thread that runs the test.
  jthrowable lastThrown = nullptr;
};

std::string Repeat(const std::string &piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Used with the same count as the byte version, it keeps a case's two sides in step: 256 * 1024
// pieces of euro plus 0xFF are 1 MB of bytes and 512 * 1024 units.
std::u16string Repeat(const std::u16string &piece, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Rexx bytes, the UTF-16 units Java sees, and the bytes that come back
// when they differ from the first (a Java string made in Java).
struct TextCase {
  const char *name;
  // A std::string, as the text may hold NULs; such cases pass an explicit length, because a bare
  // literal would end at the first NUL.
  std::string bytes;
  std::u16string units;
};

// With a UTF-8 or ASCII default charset: UTF-8, and every other byte as
// U+DC00 plus the byte.
const TextCase kUtf8Cases[] = {
    {"ASCII", "BSF call", u"BSF call"},
    {"empty", "", u""},
    {"e acute", "caf\xC3\xA9", u"caf\u00E9"},
    {"euro", "\xE2\x82\xAC 5", u"\u20AC 5"},
    {"emoji as a surrogate pair", "x\xF0\x9F\x98\x80y", u"x\U0001F600y"},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"NUL inside", std::string("ab\0c\0", 5), std::u16string(u"ab\0c\0", 5)},
    {"Latin-1 bytes", "caf\xE9 \xFC", u"caf\xDCE9 \xDCFC"},
    {"lone continuation", "\x80\xBF", u"\xDC80\xDCBF"},
    {"cut short at the end", "a\xE2\x82", u"a\xDCE2\xDC82"},
    {"cut short before ASCII", "\xF0\x9F\x98z", u"\xDCF0\xDC9F\xDC98z"},
    {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
    {"overlong three bytes", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
    {"surrogate in UTF-8", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
    {"never a lead byte", "\xF5\xFF\xFE", u"\xDCF5\xDCFF\xDCFE"},
    {"escape next to a character", "\xE9\xC3\xA9", u"\xDCE9\u00E9"},
    {"4 KB ASCII, made in bulk", std::string(4096, 'a'),
     std::u16string(4096, u'a')},
    {"4 KB ASCII and an escape", std::string(4096, 'a') + "\xFF",
     std::u16string(4096, u'a') + u"\xDCFF"},
    {"1 MB ASCII", std::string(1 << 20, 'z'), std::u16string(1 << 20, u'z')},
    {"long, with every kind", Repeat("ab\xC3\xA9\xF0\x9F\x98\x80\xE9", 300),
     Repeat(u"ab\u00E9\U0001F600\xDCE9", 300)},
    {"1 MB", Repeat("\xE2\x82\xAC\xFF", 256 * 1024),
     Repeat(u"\u20AC\xDCFF", 256 * 1024)},
};

// With Latin-9 the charset converts: every byte is a character of its own.
const TextCase kLatin9Cases[] = {
    {"ASCII", "BSF call", u"BSF call"},
    {"empty", "", u""},
    {"e acute", "caf\xE9", u"caf\u00E9"},
    {"euro", "\xA4 5", u"\u20AC 5"},
    {"UTF-8 bytes are two characters", "\xC3\xA9", u"\u00C3\u00A9"},
    {"NUL inside", std::string("ab\0c\0", 5), std::u16string(u"ab\0c\0", 5)},
    {"NUL after ASCII", std::string("a\0", 2), std::u16string(u"a\0", 2)},
    {"long", Repeat("\xE9t\xE9", 300), Repeat(u"\u00E9t\u00E9", 300)},
    {"1 MB", Repeat("x\xA4", 512 * 1024), Repeat(u"x\u20AC", 512 * 1024)},
};

// Java strings that no Rexx text gives, and the bytes they become.
struct JavaOnlyCase {
  const char *name;
  std::u16string units;
  std::string bytes;
};

class TextCodecTest : public UtilitiesTest {
 protected:
  // Empty on purpose: the inherited SetUp would create the VM with default options, and the
  // charset a test passes to Start would then come too late.
  void SetUp() override {}

  // Goes around the codec: NewString takes units and a length, so NULs and lone surrogates arrive
  // as given.
  jstring NewJavaString(const std::u16string &units) {
    return env->NewString(reinterpret_cast<const jchar *>(units.data()),
                          static_cast<jsize>(units.size()));
  }

  // The codec's Rexx bytes for `string`, or "<null>".
  std::string BytesOf(jstring string) {
    // Starts nonzero, so that a length left unwritten for an empty string cannot pass as 0.
    size_t length = 12345;
    char *chars = JNU_GetStringNativeChars(env, string, &length);
    if (chars == nullptr) return "<null>";
    // Built from the reported length, not up to the first NUL: "ab\0c\0" has to come back as 5
    // bytes.
    std::string bytes(chars, length);
    EXPECT_EQ(chars[length], '\0') << "the text must end with a NUL";
    std::free(chars);
    return bytes;
  }

  // Checks decoding first, then encoding of the decoded string, then encoding of a string the
  // codec did not make, so two errors that cancel out in a round trip still show. A failed ASSERT
  // leaves only this case; the caller's loop goes on.
  void ExpectBothWays(const TextCase &c) {
    SCOPED_TRACE(c.name);
    jstring string = JNU_NewStringNative(env, c.bytes.data(), c.bytes.size());
    ASSERT_NE(string, nullptr);
    ASSERT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(UnitsOf(string) == c.units) << "Java got other units";
    EXPECT_TRUE(BytesOf(string) == c.bytes) << "other bytes came back";
    // The test's thread has no Java frame whose return would drop local references, so without
    // this the loops would pile up strings of up to a million units.
    env->DeleteLocalRef(string);
    // A string made by Java itself gives the same bytes.
    jstring made = NewJavaString(c.units);
    EXPECT_TRUE(BytesOf(made) == c.bytes) << "Java's own string differs";
    env->DeleteLocalRef(made);
  }

  // Checks one direction only, because the way back may differ: a lone U+D83D becomes ED A0 BD,
  // and those bytes would be read as three escapes, not as one unit.
  void ExpectToRexx(const JavaOnlyCase &c) {
    SCOPED_TRACE(c.name);
    jstring string = NewJavaString(c.units);
    EXPECT_TRUE(BytesOf(string) == c.bytes);
    env->DeleteLocalRef(string);
  }
};

TEST_F(TextCodecTest, Utf8CharsetIsConvertedHereAndLosesNoByte) {
  Start({});  // the tests' locale is C.UTF-8
  for (const TextCase &c : kUtf8Cases) ExpectBothWays(c);
  const JavaOnlyCase javaOnly[] = {
      {"U+0000", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"lone high surrogate",
       u"\xD83D"
       u"x",
       "\xED\xA0\xBDx"},
      {"high surrogate at the end", u"x\xD83D", "x\xED\xA0\xBD"},
      {"low surrogate below the escapes", u"\xDC7F", "\xED\xB1\xBF"},
      {"low surrogate above the escapes", u"\xDD00", "\xED\xB4\x80"},
      {"escape after a high surrogate is a pair", u"\xD83D\xDC80",
       "\xF0\x9F\x92\x80"},
  };
  // Only U+DC80 to U+DCFF stand for single bytes. Their neighbours U+DC7F and U+DD00 take three
  // bytes each, and U+DC80 after a high surrogate is half of a character: D83D DC80 is U+1F480,
  // four bytes.
  for (const JavaOnlyCase &c : javaOnly) ExpectToRexx(c);
}

// US-ASCII is what JDK 17 reports under the C locale: the same codec as
// UTF-8, so non-ASCII bytes are no longer replaced by "?".
TEST_F(TextCodecTest, AsciiCharsetIsReadAsUtf8) {
  Start({"-Dfile.encoding=US-ASCII"});
  for (const TextCase &c : kUtf8Cases) ExpectBothWays(c);
}

TEST_F(TextCodecTest, OtherCharsetsConvertThroughJava) {
  Start({"-Dfile.encoding=ISO-8859-15"});
  for (const TextCase &c : kLatin9Cases) ExpectBothWays(c);
  const JavaOnlyCase javaOnly[] = {
      {"not in Latin-9", u"\u00A4\U0001F600", "??"},
      {"U+0000", std::u16string(u"\0", 1), std::string("\0", 1)},
  };
  // Replacement goes by character, not by unit: U+00A4 and the emoji are three units but give two
  // question marks. U+00A4 has no byte here because 0xA4 is the euro.
  for (const JavaOnlyCase &c : javaOnly) ExpectToRexx(c);
}

// Every text of one and two bytes, and many short ones of the bytes that
// make or break UTF-8, come back byte for byte.
TEST_F(TextCodecTest, EveryShortByteStringSurvivesARoundTrip) {
  Start({});
  auto roundTrip = [this](const std::string &bytes) {
    jstring string = JNU_NewStringNative(env, bytes.data(), bytes.size());
    std::string back = string != nullptr ? BytesOf(string) : "<null>";
    env->DeleteLocalRef(string);
    return back;
  };
  // Counts each text that changed, but only the first four are printed; the check at the end
  // reports the total.
  int lost = 0;
  for (int first = 0; first < 256; ++first)
    for (int second = -1; second < 256; ++second) {
      std::string bytes(1, static_cast<char>(first));
      // A `second` of -1 leaves the text at one byte, so the loops cover 256 * 257 = 65792 texts.
      if (second >= 0) bytes += static_cast<char>(second);
      if (roundTrip(bytes) != bytes && ++lost < 5)
        ADD_FAILURE() << "lost: " << ::testing::PrintToString(bytes);
    }
  const unsigned char alphabet[] = {0x00, 'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                    0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED,
                                    0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  // A fixed seed gives the same 20000 texts on each run, so a failure can be repeated.
  unsigned seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    // Lengths cycle from 1 to 8: i = 7 gives 8 bytes, i = 8 gives 1 again.
    for (int n = 1 + i % 8; n > 0; --n) {
      seed = seed * 1103515245u + 12345u;
      // Takes the index from the upper bits, since the low bits of such a generator repeat after
      // short cycles.
      bytes += static_cast<char>(alphabet[(seed >> 16) % sizeof alphabet]);
    }
    if (roundTrip(bytes) != bytes && ++lost < 5)
      ADD_FAILURE() << "lost: " << ::testing::PrintToString(bytes);
  }
  EXPECT_EQ(lost, 0);
}

// ASCII runs of every length around the eight-byte steps, between
// characters and escapes, convert both ways.
TEST_F(TextCodecTest, AsciiRunsOfEveryLengthBetweenOtherText) {
  Start({});
  const TextCase others[] = {{"e acute", "\xC3\xA9", u"\u00E9"},
                             {"escape", "\xFF", u"\xDCFF"},
                             {"emoji", "\xF0\x9F\x98\x80", u"\U0001F600"},
                             {"continuation", "\x80", u"\xDC80"},
                             // Units whose low byte alone looks like ASCII.
                             {"U+0100", "\xC4\x80", u"\u0100"},
                             {"U+4E2D", "\xE4\xB8\xAD", u"\u4E2D"}};
  // Lengths 0 to 24 cover up to three full steps and each remainder between them, such as 7, 8 and
  // 9.
  for (size_t run = 0; run <= 24; ++run)
    for (const TextCase &other : others) {
      std::string ascii(run, 'r');
      std::u16string asciiUnits(run, u'r');
      // The second run starts behind a non-ASCII piece, so it is met at shifted offsets: with 8
      // letters and "e acute" it begins at byte 10 but at unit 9.
      ExpectBothWays({other.name, ascii + other.bytes + ascii + other.bytes,
                      asciiUnits + other.units + asciiUnits + other.units});
    }
}

TEST_F(UtilitiesTest, NullTextWithoutLengthIsTheEmptyString) {
  jstring none = JNU_NewStringNative(env, nullptr, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(UnitsOf(none), u"");
  size_t length = 99;
  char *chars = JNU_GetStringNativeChars(env, none, &length);
  // An empty text still comes back as a buffer to be freed; null would mean failure.
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(length, 0u);
  std::free(chars);
}

TEST_F(UtilitiesTest, ThrowByNameThrowsTheNamedClassWithItsMessage) {
  JNU_ThrowByName(env, "org/apache/bsf/BSFException", "no such bean");
  EXPECT_EQ(PendingClassName(), "org.apache.bsf.BSFException");
  EXPECT_EQ(MessageOf(lastThrown), "no such bean");
  // Safe to throw again only because PendingClassName cleared the first exception.
  JNU_ThrowByName(env, "java/lang/OutOfMemoryError", nullptr);
  EXPECT_EQ(PendingClassName(), "java.lang.OutOfMemoryError");
  EXPECT_EQ(MessageOf(lastThrown), "<null>");
}

TEST_F(UtilitiesTest, ThrowByNameOfAMissingClassLeavesTheClassNotFound) {
  JNU_ThrowByName(env, "org/example/NoSuchException", "lost");
  EXPECT_EQ(PendingClassName(), "java.lang.NoClassDefFoundError");
}

// A heap too small for the text: the byte array cannot be made, and the
// VM's OutOfMemoryError is what the caller finds.
class SmallHeapTest : public UtilitiesTest {
 protected:
  void SetUp() override { Start({"-Xmx16m"}); }
};

TEST_F(SmallHeapTest, TextLargerThanTheHeapGivesNullWithOutOfMemory) {
  // 64 MB of bytes for 32 M characters, built in native memory, which the 16 MB limit on the Java
  // heap does not touch.
  std::string huge = Repeat("\xC3\xA9", 32 * 1024 * 1024);
  EXPECT_EQ(JNU_NewStringNative(env, huge.data(), huge.size()), nullptr);
  EXPECT_EQ(PendingClassName(), "java.lang.OutOfMemoryError");
}

class SmallHeapLatin9Test : public UtilitiesTest {
 protected:
  void SetUp() override { Start({"-Xmx16m", "-Dfile.encoding=ISO-8859-15"}); }
};

TEST_F(SmallHeapLatin9Test, TextLargerThanTheHeapGivesNullWithOutOfMemory) {
  // One byte per character in this charset, so 64 MB of text again exceeds the heap, this time on
  // the path that converts through Java.
  std::string huge(64 * 1024 * 1024, '\xE9');
  EXPECT_EQ(JNU_NewStringNative(env, huge.data(), huge.size()), nullptr);
  EXPECT_EQ(PendingClassName(), "java.lang.OutOfMemoryError");
}

}  // namespace
