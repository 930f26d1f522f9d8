// The argument cache against the JNI double, which tells local from global
// references and keeps the text of each: what is kept, that every text
// comes back exactly, that the cache stays small, and that releasing it
// deletes every global reference it made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "local_refs_jni.h"
#include "registry/argument_cache.h"
#include "registry/registry.h"

namespace {

// A context of the double's, linked nowhere: all that the cache uses.
struct CacheFixture : ::testing::Test {
  LocalRefsJni jni;
  STRUCT_JRST jrst{};

  CacheFixture() {
    jrst.env = &jni.env;
    jrst.jvm = &jni.vm;
  }
  ~CacheFixture() override { ReleaseArgumentCache(&jrst); }

  // One argument of a call of its own, as BSF passes it: its string's text,
  // whether BSF owned it, and the string itself. A local result is held, and
  // so deleted, as BSF does.
  struct Got {
    std::string text;
    int isLocal;
    jstring string;
  };
  Got Get(const std::string &text) {
    LocalRef<jstring> owned;
    BeginArgumentStrings(&jrst);
    jstring string = ArgumentString(&jrst, text.data(), text.size(), &owned);
    EXPECT_TRUE(!owned || owned.get() == string);
    return Got{jni.strings.at(string), owned ? 1 : 0, string};
  }
};

TEST_F(CacheFixture, KeepsATextThatComesBackAndHandsOutItsOneString) {
  Got first = Get("invokeStatic");
  Got second = Get("invokeStatic");
  Got third = Get("invokeStatic");
  Got fourth = Get("invokeStatic");
  EXPECT_EQ(1, first.isLocal) << "a text seen once is not kept";
  EXPECT_EQ(1, second.isLocal) << "the caller owns what it was given";
  EXPECT_EQ(0, third.isLocal);
  EXPECT_EQ(third.string, fourth.string);
  EXPECT_EQ("invokeStatic", fourth.text);
  EXPECT_EQ(1u, jni.liveGlobals.size());
  EXPECT_TRUE(jni.liveLocals.empty());
}

// Texts that share a prefix, a length, a case or a hash set still come back
// as themselves, however often each is asked for; "xaakoh" and "xaccnw"
// even share their hash. (The double keeps ASCII;
// other bytes are the end-to-end test's, with a real VM.)
TEST_F(CacheFixture, EveryTextComesBackExactly) {
  const std::vector<std::string> texts = {
      "size",
      "sizf",
      "SIZE",
      "siz",
      "sizes",
      "",
      std::string("ab\0cd", 5),
      std::string("ab\0ce", 5),
      std::string("ab", 2),
      std::string(ARGUMENT_CACHE_TEXT_SIZE, 'x'),
      std::string(ARGUMENT_CACHE_TEXT_SIZE + 1, 'x'),
      "java.lang.Math",
      "java.lang.Maths",
      "-5",
      "5",
      "xaakoh",
      "xaccnw"};
  for (int round = 0; round < 4; ++round)
    for (const std::string &text : texts) EXPECT_EQ(text, Get(text).text);
  EXPECT_TRUE(jni.liveLocals.empty());
  EXPECT_EQ(0, jni.badDeletes);
}

TEST_F(CacheFixture, ValuesThatChangeEveryCallNeitherPileUpNorPushOutTheNames) {
  for (int i = 0; i < 2000; ++i) {
    Get("invoke");
    Get("bean");
    EXPECT_EQ(std::to_string(i), Get(std::to_string(i)).text);
  }
  EXPECT_EQ(0, Get("invoke").isLocal);
  EXPECT_EQ(0, Get("bean").isLocal);
  EXPECT_EQ(2u, jni.liveGlobals.size());
}

// "getFieldValue" and "count" fall into one set: the arguments of one call
// that share a set, with a changing value among them, are all kept by their
// second call and come back as the same strings from then on.
TEST_F(CacheFixture, NamesOfOneCallThatShareASetAreAllKept) {
  const std::vector<std::string> names = {"getFieldValue", "bean:1", "count"};
  std::vector<jstring> kept;
  for (int call = 0; call < 4; ++call) {
    BeginArgumentStrings(&jrst);
    std::vector<jstring> strings;
    for (const std::string &name : names) {
      LocalRef<jstring> owned;
      jstring string = ArgumentString(&jrst, name.data(), name.size(), &owned);
      EXPECT_EQ(name, jni.strings.at(string));
      EXPECT_EQ(call < 2, static_cast<bool>(owned))
          << name << " in call " << call;
      strings.push_back(string);
    }
    std::string counter = std::to_string(call);
    LocalRef<jstring> owned;
    ArgumentString(&jrst, counter.data(), counter.size(), &owned);
    if (call == 2) kept = strings;
    if (call == 3) {
      EXPECT_EQ(kept, strings);
    }
  }
  EXPECT_EQ(names.size(), jni.liveGlobals.size());
  EXPECT_TRUE(jni.liveLocals.empty());
}

TEST_F(CacheFixture, StaysSmallWhateverIsRepeated) {
  for (int i = 0; i < 500; ++i)
    for (int repeat = 0; repeat < 3; ++repeat)
      EXPECT_EQ("name" + std::to_string(i),
                Get("name" + std::to_string(i)).text);
  EXPECT_GT(jni.liveGlobals.size(), 0u);
  EXPECT_LE(jni.liveGlobals.size(), 32u);
  EXPECT_EQ(0, jni.badDeletes) << "only what was made is deleted, once";
}

TEST_F(CacheFixture, LongTextsAreNeverKept) {
  std::string longText(ARGUMENT_CACHE_TEXT_SIZE + 1, 'y');
  for (int i = 0; i < 5; ++i) EXPECT_EQ(1, Get(longText).isLocal);
  EXPECT_TRUE(jni.liveGlobals.empty());
}

TEST_F(CacheFixture, ReleaseDeletesEveryKeptString) {
  for (const char *text : {"a", "b", "c"})
    for (int i = 0; i < 3; ++i) Get(text);
  EXPECT_EQ(3u, jni.liveGlobals.size());
  ReleaseArgumentCache(&jrst);
  EXPECT_TRUE(jni.liveGlobals.empty());
  EXPECT_EQ(nullptr, jrst.argumentCache);
  EXPECT_EQ(0, jni.badDeletes);
  EXPECT_EQ("a", Get("a").text) << "a released cache starts afresh";
}

}  // namespace
