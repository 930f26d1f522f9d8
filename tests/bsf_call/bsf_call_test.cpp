// BSF against a JNI double that keeps every local reference until it is
// deleted, as a thread without a Java frame does: each way through BSF,
// including the failures that a real VM cannot be made to produce on
// demand, must leave no local reference, no pending exception and the
// thread's use count as it found it. The calling thread gets a root context
// whose environment is the double's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "local_refs_jni.h"
#include "platform/platform.h"
#include "registry/argument_cache.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "rexx/functions.h"
#include "rexx_call.h"

namespace {

jmethodID Method(FakeMethod method) {
  return reinterpret_cast<jmethodID>(static_cast<intptr_t>(method));
}

// Links a root context for this thread that works through `jni`.
STRUCT_TID2JRST *LinkRootFor(LocalRefsJni *jni) {
  auto *jrst = static_cast<STRUCT_JRST *>(AllocResultMemory(size_STRUCT_JRST));
  std::memset(jrst, 0, size_STRUCT_JRST);
  jrst->ownerTid = CurrentTid();
  jrst->env = &jni->env;
  jrst->jvm = &jni->vm;
  jrst->rexxAndJava = jni->peer;
  jrst->midJavaCallBSF = Method(kJavaCallBSF);
  jrst->clzString = jni->stringClass;
  jrst->emptyString = jni->emptyString;
  jrst->midStringInit = Method(kStringInit);
  jrst->midGetBytes = Method(kGetBytes);
  LockRegistry();
  STRUCT_TID2JRST *node = LinkTid2Jrst(CurrentTid(), jrst);
  // As after the root's first use: a root's count never falls below 1
  // again, so from here on each call must leave it where it was.
  node->counter = 1;
  UnlockRegistry();
  return node;
}

// A null text stands for an omitted argument.
RexxOutcomeText CallBSF(const std::vector<const char *> &texts) {
  std::vector<RXSTRING> argv(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    argv[i].strptr = const_cast<char *>(texts[i]);
    argv[i].strlength = texts[i] != nullptr ? std::strlen(texts[i]) : 0;
  }
  return AsText(CallRexxFunction(BSF, "BSF", static_cast<ULONG>(argv.size()),
                                 argv.data(), nullptr, FreeResultMemory));
}

struct Case {
  const char *name;
  void (*arrange)(LocalRefsJni *);
  APIRET rc;
  std::string result;
  int javaCalls;
  bool arrayOnly = false;  // a failure that only the array way can meet
};

const Case kCases[] = {
    {"answer", [](LocalRefsJni *) {}, 0, "answer", 1},
    {"long answer", [](LocalRefsJni *j) { j->answer = std::string(300, 'a'); },
     0, std::string(300, 'a'), 1},
    {"null answer", [](LocalRefsJni *j) { j->answerNull = true; }, 0,
     "<novalue>", 1},
    {"Java throws", [](LocalRefsJni *j) { j->callThrows = true; }, 40,
     "<novalue>", 1},
    {"toString gives null",
     [](LocalRefsJni *j) { j->callThrows = j->toStringGivesNull = true; }, 40,
     "<novalue>", 1},
    {"the exception text cannot be converted",
     [](LocalRefsJni *j) {
       j->callThrows = true;
       j->failStringReadNumber = 1;
     },
     40, "<novalue>", 1},
    {"the answer cannot be converted",
     [](LocalRefsJni *j) { j->failStringReadNumber = 1; }, 40, "<novalue>", 1},
    {"no argument array", [](LocalRefsJni *j) { j->failNewObjectArray = true; },
     40, "<unwritten>", 0, true},
    {"the second argument string fails",
     [](LocalRefsJni *j) { j->failNewStringNumber = 2; }, 40, "<unwritten>", 0},
};

// Takes the context of LinkRootFor out of the registry again. A root is
// freed here without its global references, which are the double's fakes.
void UnlinkRoot(STRUCT_TID2JRST *node) {
  LockRegistry();
  UnlinkTid2Jrst(node->jrst, UNLINK_JRST);
  UnlockRegistry();
}

// The ways into Java: the array that BSF makes when the peer's class has no
// callBSF, the class's static callBSF with the strings one by one, and the
// call frame that the class's callFrame makes.
enum Way { kArray, kShortCall, kFrame };

const char *NameOf(Way way) {
  return way == kArray       ? ", with an array"
         : way == kShortCall ? ", through callBSF"
                             : ", through the frame";
}

// The calls after which a context makes its frame, with texts that no case
// uses; then the double counts afresh.
void MakeTheFrame(LocalRefsJni *jni) {
  for (int i = 0; i < ARGUMENT_CACHE_FRAME_AFTER_CALLS; ++i)
    CallBSF({"warm", "up"});
  ASSERT_EQ(1, jni->frameCalls) << "the last of them went through the frame";
  jni->javaCalls = jni->shortCalls = jni->frameCalls = 0;
  jni->newStrings = jni->stringReads = 0;
}

TEST(BsfLocalRefs, EveryPathLeavesNoLocalReferenceNoExceptionAndTheCount) {
  bShowErrorString = 0;
  for (Way way : {kArray, kShortCall, kFrame})
    for (const Case &c : kCases) {
      if (way != kArray && c.arrayOnly) continue;
      SCOPED_TRACE(std::string(c.name) + NameOf(way));
      LocalRefsJni jni;
      jni.offerShortCall = way != kArray;
      jni.offerFrame = way == kFrame;
      STRUCT_TID2JRST *node = LinkRootFor(&jni);
      if (way == kFrame) MakeTheFrame(&jni);
      c.arrange(&jni);
      int counter = node->counter;

      RexxOutcomeText outcome = CallBSF({"invoke", nullptr, "", "last"});
      EXPECT_EQ(c.rc, outcome.rc);
      EXPECT_EQ(c.result, outcome.result);
      EXPECT_EQ(c.javaCalls, jni.javaCalls);
      EXPECT_TRUE(jni.liveLocals.empty()) << jni.liveLocals.size() << " left";
      EXPECT_EQ(0, jni.badDeletes);
      EXPECT_FALSE(jni.pending);
      LockRegistry();
      EXPECT_EQ(counter, node->counter);
      UnlockRegistry();
      if (c.javaCalls == 1) {
        EXPECT_EQ((std::vector<std::string>{"invoke", "<null>", "", "last"}),
                  jni.received);
        EXPECT_EQ(way == kShortCall ? 1 : 0, jni.shortCalls);
        EXPECT_EQ(way == kFrame ? 1 : 0, jni.frameCalls);
        EXPECT_EQ(0, jni.wrongPeers);
      }
      UnlinkRoot(node);
      EXPECT_TRUE(jni.liveGlobals.empty())
          << "the context took its cache along";
    }
}

// A context's first calls go through callBSF, and from the call at which
// the frame pays, through the frame.
TEST(BsfLocalRefs, TheFrameComesWithTheCallThatMakesItPay) {
  LocalRefsJni jni;
  jni.offerFrame = true;
  STRUCT_TID2JRST *node = LinkRootFor(&jni);
  for (int i = 1; i < ARGUMENT_CACHE_FRAME_AFTER_CALLS; ++i)
    CallBSF({"a", "b"});
  EXPECT_EQ(ARGUMENT_CACHE_FRAME_AFTER_CALLS - 1, jni.shortCalls);
  EXPECT_EQ(0, jni.frameCalls);
  for (int i = 0; i < 3; ++i) CallBSF({"a", "b"});
  EXPECT_EQ(ARGUMENT_CACHE_FRAME_AFTER_CALLS - 1, jni.shortCalls);
  EXPECT_EQ(3, jni.frameCalls);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), jni.received);
  EXPECT_TRUE(jni.liveLocals.empty()) << jni.liveLocals.size() << " left";
  EXPECT_FALSE(jni.pending);
  UnlinkRoot(node);
  EXPECT_TRUE(jni.liveGlobals.empty());
}

// A frame that lacks the method for some number of arguments is not used at
// all: every call goes through callBSF, with no exception left pending and
// no reference of the frame's kept.
TEST(BsfLocalRefs, AFrameWithoutOneOfItsMethodsLeavesTheCallsToCallBSF) {
  for (int missing : {0, 3, 6}) {
    SCOPED_TRACE("without call" + std::to_string(missing));
    LocalRefsJni jni;
    jni.offerFrame = true;
    jni.frameMissingCall = missing;
    STRUCT_TID2JRST *node = LinkRootFor(&jni);
    for (int i = 0; i < ARGUMENT_CACHE_FRAME_AFTER_CALLS; ++i)
      CallBSF({"warm", "up"});
    RexxOutcomeText outcome = CallBSF({"a", "b", "c"});
    EXPECT_EQ(0u, outcome.rc);
    EXPECT_EQ("answer", outcome.result);
    CallBSF({});
    EXPECT_EQ(ARGUMENT_CACHE_FRAME_AFTER_CALLS + 2, jni.shortCalls);
    EXPECT_EQ(0, jni.frameCalls);
    EXPECT_FALSE(jni.pending);
    EXPECT_TRUE(jni.liveLocals.empty()) << jni.liveLocals.size() << " left";
    EXPECT_EQ(3u, jni.liveGlobals.size())
        << "only callBSF's class and the kept texts";
    UnlinkRoot(node);
    EXPECT_TRUE(jni.liveGlobals.empty());
  }
}

// Repeated calls send kept strings: Java still gets each text, BSF deletes
// none of the cache's references as its own, and freeing the context with
// the registry deletes them.
TEST(BsfArgumentCache, RepeatedCallsSendTheTextsAndTheContextTakesTheCacheAlong) {
  LocalRefsJni jni;
  STRUCT_TID2JRST *node = LinkRootFor(&jni);
  for (int i = 0; i < 5; ++i) {
    RexxOutcomeText outcome =
        CallBSF({"invoke", "bean", nullptr, std::to_string(i).c_str()});
    EXPECT_EQ(0u, outcome.rc);
    EXPECT_EQ((std::vector<std::string>{"invoke", "bean", "<null>",
                                        std::to_string(i)}),
              jni.received);
  }
  EXPECT_TRUE(jni.liveLocals.empty()) << jni.liveLocals.size() << " left";
  EXPECT_EQ(0, jni.badDeletes);
  EXPECT_EQ(3u, jni.liveGlobals.size())
      << "two kept strings and callBSF's class";
  UnlinkRoot(node);
  EXPECT_TRUE(jni.liveGlobals.empty());
}

// A string that the cache handed out earlier in the same call must stay
// alive until Java has it, however the later arguments fill the cache.
// "setbb", "setbh" and "setee" fall into one set of two ways.
TEST(BsfArgumentCache, AStringHandedOutInACallOutlivesTheCallsOtherArguments) {
  for (bool shortCall : {true, false}) {
    SCOPED_TRACE(shortCall ? "through callBSF" : "with an array");
    LocalRefsJni jni;
    jni.offerShortCall = shortCall;
    STRUCT_TID2JRST *node = LinkRootFor(&jni);
    for (const char *text : {"setbb", "setbb", "setbh", "setbh", "setee"})
      CallBSF({text});
    CallBSF({"setbh", "setbb", "setee", "setee"});
    EXPECT_EQ((std::vector<std::string>{"setbh", "setbb", "setee", "setee"}),
              jni.received);
    EXPECT_EQ(0, jni.deadUses);
    EXPECT_TRUE(jni.liveLocals.empty()) << jni.liveLocals.size() << " left";
    EXPECT_EQ(0, jni.badDeletes);
    UnlinkRoot(node);
  }
}

// More arguments than callBSF takes go in an array, omitted ones as null.
TEST(BsfArgumentCache, CallsOfMoreThanSixArgumentsTakeTheArray) {
  LocalRefsJni jni;
  STRUCT_TID2JRST *node = LinkRootFor(&jni);
  RexxOutcomeText six = CallBSF({"a", "b", nullptr, "d", "e", "f"});
  EXPECT_EQ(1, jni.shortCalls);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "<null>", "d", "e", "f"}),
            jni.received);
  RexxOutcomeText seven = CallBSF({"a", "b", "c", "d", "e", nullptr, "g"});
  EXPECT_EQ(1, jni.shortCalls);
  EXPECT_EQ(2, jni.javaCalls);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d", "e", "<null>", "g"}),
            jni.received);
  RexxOutcomeText none = CallBSF({});
  EXPECT_EQ(2, jni.shortCalls);
  EXPECT_TRUE(jni.received.empty());
  for (const RexxOutcomeText &outcome : {six, seven, none}) {
    EXPECT_EQ(0u, outcome.rc);
    EXPECT_EQ("answer", outcome.result);
  }
  EXPECT_TRUE(jni.liveLocals.empty()) << jni.liveLocals.size() << " left";
  EXPECT_FALSE(jni.pending);
  UnlinkRoot(node);
}

// Describing an exception is the flag's business, a failure inside the
// error branch itself included: at the bottom of a deep recursion that
// failure is a StackOverflowError that a quiet program must not see.
TEST(BsfDescriptions, FollowTheFlagAlsoForFailuresInTheErrorBranch) {
  LocalRefsJni jni;
  STRUCT_TID2JRST *node = LinkRootFor(&jni);
  jni.callThrows = true;
  bShowErrorString = 0;
  CallBSF({"x"});
  EXPECT_EQ(0, jni.describes);
  bShowErrorString = 1;
  CallBSF({"x"});
  EXPECT_EQ(1, jni.describes);
  bShowErrorString = 0;
  jni.failStringReadNumber = jni.stringReads + 1;
  CallBSF({"x"});
  EXPECT_EQ(1, jni.describes);
  bShowErrorString = 1;
  jni.failStringReadNumber = jni.stringReads + 1;
  CallBSF({"x"});
  EXPECT_EQ(3, jni.describes);
  UnlinkRoot(node);
}

}  // namespace
