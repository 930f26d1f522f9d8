// The load hooks and the registration native methods, called the way the VM
// calls them, with a real VM (-Xcheck:jni) in the test process and real
// RexxAndJava objects as receivers. They decide how the VM becomes known and
// what is registered with the interpreter of the calling thread. Each case
// runs in a process of its own, so each starts with no VM known.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/rexx_api.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "rexx/functions.h"
#include "rexx/package_table.h"
#include "rexx_call.h"
#include "test_jvm.h"
#include "text/contract.h"
#include "text/org_telvix_bsf_engines_rexx_RexxAndJava.h"
#include "vm/teardown.h"

extern "C" {
jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved);
void JNICALL JNI_OnUnload(JavaVM *vm, void *reserved);
}

namespace {

// The four functions that only a Rexx program that comes first registers.
const char *const kRexxOnly[] = {"BsfDropFuncs", "BsfLoadJava", "BsfUnloadJava",
                                 "BsfLoadFuncs"};

class LoadHooks : public testing::Test {
 protected:
  // Creates the VM without telling the library: that is the hooks' job.
  void SetUp() override {
    const char *classPath = std::getenv("CLASSPATH");
    ASSERT_NE(nullptr, classPath);
    ASSERT_EQ(JNI_OK, CreateTestJvm(classPath, {}, &vm_, &env_));
    peerClass_ = env_->FindClass("org/telvix/bsf/engines/rexx/RexxAndJava");
    ASSERT_NE(nullptr, peerClass_);
  }

  void TearDown() override {
    if (env_ != nullptr && peerClass_ != nullptr)
      env_->DeleteLocalRef(peerClass_);
    if (currentJVM != nullptr)
      TearDownJava();
    else if (vm_ != nullptr)
      vm_->DestroyJavaVM();
  }

  // A new RexxAndJava, as a local reference the test deletes.
  jobject NewPeer() {
    jmethodID init = env_->GetMethodID(peerClass_, "<init>", "()V");
    return env_->NewObject(peerClass_, init);
  }

  jint RegisterBSF(jobject peer) {
    return Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRegisterBSF(env_,
                                                                       peer);
  }

  jint Initialize4Rexx(jobject peer) {
    return Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniInitialize4Rexx(
        env_, peer);
  }

  // The calling thread's context, looked up under the lock.
  static STRUCT_JRST *OwnContext() {
    LockRegistry();
    STRUCT_JRST *jrst = LookupJrst(0);
    UnlockRegistry();
    return jrst;
  }

  static void ExpectJavaNineRegistered() {
    for (int i = 0; i < API_FNC_JAVA_COUNT; ++i)
      EXPECT_EQ(0u, RexxQueryFunction(ApiFncTable4Java[i]))
          << ApiFncTable4Java[i];
    for (const char *name : kRexxOnly)
      EXPECT_EQ(static_cast<APIRET>(RXFUNC_NOTREG), RexxQueryFunction(name))
          << name;
  }

  void ExpectRestartRefusedAfter(RexxFunctionHandler *teardown,
                                 const char *name);

  JavaVM *vm_ = nullptr;
  JNIEnv *env_ = nullptr;
  jclass peerClass_ = nullptr;
};

TEST_F(LoadHooks, OnLoadAnswersVersion12AndRecordsNoVm) {
  EXPECT_EQ(JNI_VERSION_1_2, JNI_OnLoad(vm_, nullptr));
  EXPECT_EQ(nullptr, currentJVM);
  EXPECT_EQ(0, bsfInvokedBy);
  // It defined the binding class for the other class loaders, with no
  // exception left pending.
  EXPECT_FALSE(env_->ExceptionCheck());
  jclass binding = env_->FindClass(KELVANE_CLASS_NATIVE_BINDING);
  EXPECT_NE(nullptr, binding);
  env_->ExceptionClear();
  EXPECT_EQ(JNI_VERSION_1_2, JNI_OnLoad(vm_, nullptr)) << "a second load";
  EXPECT_FALSE(env_->ExceptionCheck());
  // The lock works afterwards, and unloading leaves everything alone.
  LockRegistry();
  UnlockRegistry();
  JNI_OnUnload(vm_, nullptr);
  EXPECT_EQ(nullptr, currentJVM);
  EXPECT_EQ(0, bsfInvokedBy);
}

TEST_F(LoadHooks, RegisterWithoutVmRecordsItAndRegistersTheNine) {
  jobject peer = NewPeer();
  EXPECT_EQ(1, RegisterBSF(peer));
  EXPECT_EQ(vm_, currentJVM);
  EXPECT_EQ(1, bsfInvokedBy);
  EXPECT_EQ(nullptr, OwnContext()) << "Java came first: no context is built";
  ExpectJavaNineRegistered();

  // A second registration changes nothing; BSF being registered, a missing
  // function is not registered again either.
  ASSERT_EQ(0u, RexxDeregisterFunction("BsfVersion"));
  EXPECT_EQ(1, RegisterBSF(peer));
  EXPECT_EQ(vm_, currentJVM);
  EXPECT_EQ(1, bsfInvokedBy);
  EXPECT_EQ(nullptr, OwnContext());
  EXPECT_EQ(static_cast<APIRET>(RXFUNC_NOTREG),
            RexxQueryFunction("BsfVersion"));
  env_->DeleteLocalRef(peer);
}

TEST_F(LoadHooks, InitializeThenRegisterBindsTheThreadToTheReceiver) {
  jobject peer = NewPeer();
  EXPECT_EQ(1, Initialize4Rexx(peer));
  EXPECT_EQ(vm_, currentJVM);
  EXPECT_EQ(2, bsfInvokedBy);
  EXPECT_EQ(nullptr, OwnContext()) << "jniInitialize4Rexx only records the VM";
  EXPECT_EQ(static_cast<APIRET>(RXFUNC_NOTREG), RexxQueryFunction("BSF"));

  EXPECT_EQ(1, RegisterBSF(peer));
  EXPECT_EQ(2, bsfInvokedBy);
  STRUCT_JRST *root = OwnContext();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(nullptr, root->dependent);
  EXPECT_TRUE(env_->IsSameObject(peer, root->rexxAndJava));
  ExpectJavaNineRegistered();
  env_->DeleteLocalRef(peer);
}

TEST_F(LoadHooks, RegisterKeepsAContextTheThreadAlreadyHas) {
  jobject first = NewPeer();
  jobject second = NewPeer();
  Initialize4Rexx(first);
  RegisterBSF(first);
  STRUCT_JRST *root = OwnContext();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(1, RegisterBSF(second));
  EXPECT_EQ(root, OwnContext());
  EXPECT_TRUE(env_->IsSameObject(first, OwnContext()->rexxAndJava));
  env_->DeleteLocalRef(first);
  env_->DeleteLocalRef(second);
}

TEST_F(LoadHooks, RegisterAfterTheProgramRegisteredBsfRegistersNothing) {
  ASSERT_EQ(0u, RexxRegisterFunctionExe("BSF", BSF));
  jobject peer = NewPeer();
  EXPECT_EQ(1, RegisterBSF(peer));
  EXPECT_EQ(1, bsfInvokedBy);
  for (int i = 1; i < API_FNC_JAVA_COUNT; ++i)
    EXPECT_EQ(static_cast<APIRET>(RXFUNC_NOTREG),
              RexxQueryFunction(ApiFncTable4Java[i]))
        << ApiFncTable4Java[i];
  env_->DeleteLocalRef(peer);
}

TEST_F(LoadHooks, InitializeWithAVmKnownChangesNothing) {
  jobject peer = NewPeer();
  RegisterBSF(peer);
  EXPECT_EQ(1, Initialize4Rexx(peer));
  EXPECT_EQ(vm_, currentJVM);
  EXPECT_EQ(1, bsfInvokedBy);
  EXPECT_EQ(nullptr, OwnContext());
  env_->DeleteLocalRef(peer);
}

// Runs an in-storage Rexx program on this thread and returns its result.
std::string RunRexx(const std::string &source) {
  RXSTRING instore[2] = {};
  instore[0].strptr = const_cast<char *>(source.c_str());
  instore[0].strlength = source.size();
  SHORT returnCode = 0;
  RXSTRING result = {0, nullptr};
  APIRET rc = RexxStart(0, nullptr, "load_hooks_test", instore, nullptr,
                        RXSUBROUTINE, nullptr, &returnCode, &result);
  std::string text = rc == 0 ? "" : "RexxStart failed: " + std::to_string(rc);
  if (result.strptr != nullptr) {
    text.assign(result.strptr, result.strlength);
    RexxFreeMemory(result.strptr);
  }
  return text;
}

TEST_F(LoadHooks, AScriptSeesJustTheNineAfterJavasRegistration) {
  jobject peer = NewPeer();
  RegisterBSF(peer);
  EXPECT_EQ(
      "9 BSF BsfAttachToTID BsfDetach BsfGetTID BsfInvokedBy "
      "BsfQueryAllFunctions BsfQueryRegisteredFunctions BsfShowErrorMessage "
      "BsfVersion",
      RunRexx("call BsfQueryRegisteredFunctions 'r.'\n"
              "out = r.0\n"
              "do i = 1 to r.0; out = out r.i; end\n"
              "return out\n"));
  env_->DeleteLocalRef(peer);
}

// Java came first; a Rexx program on this thread, outside any run for Java,
// tears Java down with `teardown`. The VM is gone for good, so BsfLoadJava
// must refuse plainly instead of trying to create one.
void LoadHooks::ExpectRestartRefusedAfter(RexxFunctionHandler *teardown,
                                          const char *name) {
  jobject peer = NewPeer();
  RegisterBSF(peer);
  // This thread has a context, as a script that Java ran on it leaves.
  ASSERT_NE(nullptr, GetOrCreateRootJrst(CurrentTid(), env_, peer));
  env_->DeleteLocalRef(peer);
  env_->DeleteLocalRef(peerClass_);
  peerClass_ = nullptr;
  // The program added the functions that Java does not register.
  RexxFunctionHandler *const rexxOnly[] = {BsfDropFuncs, BsfLoadJava,
                                           BsfUnloadJava, BsfLoadFuncs};
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(0u, RexxRegisterFunctionExe(kRexxOnly[i], rexxOnly[i]));
  auto release = [](void *memory) { RexxFreeMemory(memory); };
  RexxCallOutcome unloaded =
      CallRexxFunction(teardown, name, 0, nullptr, nullptr, release);
  EXPECT_EQ(0u, unloaded.rc);
  EXPECT_EQ(nullptr, currentJVM);
  // The VM is destroyed: nothing is left for TearDown.
  vm_ = nullptr;
  env_ = nullptr;
  testing::internal::CaptureStderr();
  RexxCallOutcome restarted = CallRexxFunction(BsfLoadJava, "BsfLoadJava", 0,
                                               nullptr, nullptr, release);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(static_cast<APIRET>(REXX_CALL_INCORRECT), restarted.rc);
  EXPECT_EQ("-995", restarted.text);
  EXPECT_EQ(
      "BsfLoadJava(): Can't create Java VM, the JVM of this process was "
      "unloaded and cannot be restarted, aborting!\n",
      said);
  EXPECT_EQ(nullptr, currentJVM);
}

TEST_F(LoadHooks, UnloadJavaOfJavasVmRefusesARestart) {
  ExpectRestartRefusedAfter(BsfUnloadJava, "BsfUnloadJava");
}

TEST_F(LoadHooks, DropFuncsOfJavasVmRefusesARestart) {
  ExpectRestartRefusedAfter(BsfDropFuncs, "BsfDropFuncs");
}

TEST_F(LoadHooks, TerminationQueriesPassTheInterpretersAnswers) {
  jobject peer = NewPeer();
  EXPECT_EQ(
      static_cast<jint>(RexxDidRexxTerminate()),
      Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxDidRexxTerminate(
          env_, peer));
  EXPECT_EQ(
      1, Java_org_telvix_bsf_engines_rexx_RexxAndJava_jniRexxWaitForTermination(
             env_, peer));
  env_->DeleteLocalRef(peer);
}

}  // namespace
