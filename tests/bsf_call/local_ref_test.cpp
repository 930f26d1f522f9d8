// The local-reference holders against the JNI double, which keeps every
// local reference until it is deleted and counts deletions of dead ones:
// however a reference moves between holders, it is deleted exactly once,
// and one handed out is left to its new owner.
#include <gtest/gtest.h>

#include <utility>

#include "local_refs_jni.h"
#include "text/local_ref.h"

namespace {

TEST(LocalRefTest, EachReferenceIsDeletedOnceWhereverItMoves) {
  LocalRefsJni jni;
  JNIEnv *env = &jni.env;
  jobject moved = jni.NewLocal();
  jobject replaced = jni.NewLocal();
  jobject handedOut = jni.NewLocal();
  {
    LocalRef<jobject> first(env, moved);
    LocalRef<jobject> second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), moved);

    LocalRef<jobject> third(env, replaced);
    third = std::move(second);
    EXPECT_FALSE(jni.IsLive(replaced)) << "the reference it held goes at once";
    EXPECT_EQ(third.get(), moved);
    LocalRef<jobject> &same = third;
    third = std::move(same);
    EXPECT_TRUE(jni.IsLive(moved)) << "a move onto itself keeps it";

    LocalRef<jobject> handing(env, handedOut);
    EXPECT_EQ(handing.release(), handedOut);
    LocalRef<jobject> empty;
  }
  EXPECT_FALSE(jni.IsLive(moved));
  EXPECT_TRUE(jni.IsLive(handedOut));
  EXPECT_EQ(jni.liveLocals.size(), 1u);
  EXPECT_EQ(jni.badDeletes, 0);
}

// The holder of one call's strings deletes all that it was given, and
// nothing for an omitted argument.
TEST(LocalRefTest, ManyHeldTogetherGoTogether) {
  LocalRefsJni jni;
  {
    LocalRefs<3> held(&jni.env);
    held.Hold(jni.NewLocal());
    held.Hold(nullptr);
    held.Hold(jni.NewLocal());
    EXPECT_EQ(held.size(), 2u);
  }
  EXPECT_TRUE(jni.liveLocals.empty());
  EXPECT_EQ(jni.badDeletes, 0);
}

}  // namespace
