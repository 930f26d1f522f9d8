// The text and exception utilities with a real Java VM, through a root
// context built by the registry on the VM's main thread.
#include "jvm_fixture.h"

namespace {

class UtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }

  void Start(const std::vector<std::string> &options) {
    env = StartJvm(options);
    ASSERT_NE(env, nullptr);
    jobject peer = NewPeer(env);
    ASSERT_NE(peer, nullptr);
    jrst = GetOrCreateRootJrst(CurrentTid(), env, peer);
    ASSERT_NE(jrst, nullptr);
  }

  std::u16string UnitsOf(jstring string) {
    jsize length = env->GetStringLength(string);
    std::u16string units(static_cast<size_t>(length), u'\0');
    env->GetStringRegion(string, 0, length, reinterpret_cast<jchar *>(&units[0]));
    return units;
  }

  std::string PendingClassName() {
    jthrowable pending = env->ExceptionOccurred();
    if (pending == nullptr) return "<none>";
    env->ExceptionClear();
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

  std::string MessageOf(jthrowable thrown) {
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID getMessage =
        env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    jstring message = static_cast<jstring>(env->CallObjectMethod(thrown, getMessage));
    if (env->ExceptionCheck()) return "<getMessage threw>";
    if (message == nullptr) return "<null>";
    const char *chars = env->GetStringUTFChars(message, nullptr);
    std::string result = chars;
    env->ReleaseStringUTFChars(message, chars);
    return result;
  }

  JNIEnv *env = nullptr;
  STRUCT_JRST *jrst = nullptr;
  jthrowable lastThrown = nullptr;
};

// Rexx bytes (UTF-8 in this locale) to Java and back: the Java string's
// UTF-16 units, and the bytes that come back.
struct TextCase {
  const char *name;
  std::string bytes;
  std::u16string units;
  std::string back;
};

class TextTest : public UtilitiesTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, ReachesJavaAsItsCodePointsAndComesBack) {
  const TextCase &c = GetParam();
  jstring string = JNU_NewStringNative(jrst, c.bytes.data(), c.bytes.size());
  ASSERT_NE(string, nullptr);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(UnitsOf(string), c.units);
  char *back = JNU_GetStringNativeChars(jrst, string);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back), c.back);
  std::free(back);
  env->DeleteLocalRef(string);
}

std::string Repeat(const std::string &piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::u16string Repeat(const std::u16string &piece, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextTest,
    ::testing::Values(
        TextCase{"Ascii", "BSF call", u"BSF call", "BSF call"},
        TextCase{"Empty", "", u"", ""},
        TextCase{"EAcute", "caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
        TextCase{"Euro", "\xE2\x82\xAC 5", u"\u20AC 5", "\xE2\x82\xAC 5"},
        // NewStringUTF would keep only "x\u00F0\u009F" of this.
        TextCase{"Emoji", "x\xF0\x9F\x98\x80y", u"x\U0001F600y",
                 "x\xF0\x9F\x98\x80y"},
        // Not UTF-8: the charset decoder's replacement character.
        TextCase{"LoneE9", "\xE9", u"\uFFFD", "\xEF\xBF\xBD"},
        TextCase{"EmbeddedNul", std::string("ab\0cd", 5), u"ab", "ab"},
        TextCase{"NulAfterNonAscii", std::string("\xC3\xA9\0x", 4), u"\u00E9",
                 "\xC3\xA9"},
        // Long texts take the byte-array path even when they are ASCII.
        TextCase{"LongAscii", std::string(300, 'a'), std::u16string(300, u'a'),
                 std::string(300, 'a')},
        TextCase{"LongEuros", Repeat("\xE2\x82\xAC", 200), Repeat(u"\u20AC", 200),
                 Repeat("\xE2\x82\xAC", 200)}),
    [](const ::testing::TestParamInfo<TextCase> &info) {
      return std::string(info.param.name);
    });

TEST_F(UtilitiesTest, LengthEndsTheTextBeforeAnyNul) {
  const char text[] = "abcdef";
  jstring string = JNU_NewStringNative(jrst, text, 3);
  EXPECT_EQ(UnitsOf(string), u"abc");
  jstring accented = JNU_NewStringNative(jrst, "\xC3\xA9\xC3\xA9", 2);
  EXPECT_EQ(UnitsOf(accented), u"\u00E9");
  jstring none = JNU_NewStringNative(jrst, nullptr, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(UnitsOf(none), u"");
}

TEST_F(UtilitiesTest, JavaNulCharacterConvertsInFull) {
  const jchar units[] = {u'a', 0, u'b'};
  jstring string = env->NewString(units, 3);
  char *chars = JNU_GetStringNativeChars(jrst, string);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(std::string(chars, 4), std::string("a\0b\0", 4));
  EXPECT_EQ(std::strlen(chars), 1u);
  std::free(chars);
}

TEST_F(UtilitiesTest, ThrowingGetBytesGivesNullAndLeavesItsException) {
  // A context whose getBytes is the peer's, which always throws.
  STRUCT_JRST throwing = *jrst;
  jclass peerClass = env->GetObjectClass(jrst->rexxAndJava);
  throwing.midGetBytes = env->GetMethodID(peerClass, "getBytes", "()[B");
  EXPECT_EQ(JNU_GetStringNativeChars(&throwing,
                                     static_cast<jstring>(jrst->rexxAndJava)),
            nullptr);
  EXPECT_EQ(PendingClassName(), "java.lang.IllegalStateException");
}

TEST_F(UtilitiesTest, ThrowByNameThrowsTheNamedClassWithItsMessage) {
  JNU_ThrowByName(env, "org/apache/bsf/BSFException", "no such bean");
  EXPECT_EQ(PendingClassName(), "org.apache.bsf.BSFException");
  EXPECT_EQ(MessageOf(lastThrown), "no such bean");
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
  std::string huge = Repeat("\xC3\xA9", 32 * 1024 * 1024);
  EXPECT_EQ(JNU_NewStringNative(jrst, huge.data(), huge.size()), nullptr);
  EXPECT_EQ(PendingClassName(), "java.lang.OutOfMemoryError");
}

}  // namespace
