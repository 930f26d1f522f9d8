// The contract between the library and its Java side, checked on the real
// classes of kelvane.jar: every class, member and signature that
// text/contract.h spells exists as spelt, the call frame has a method for
// every short call, every native method binds, and the binding class that
// the library defines is the one that Java4Rexx names. The numbers both
// sides share come from the classes' javac -h headers, so the compiler
// checks those. Each case runs in a process of its own, with its own VM.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "jni/NativeBinding.h"
#include "test_jvm.h"
#include "text/contract.h"

namespace {

struct Member {
  const char *className;
  const char *name;
  const char *signature;
  bool isStatic;
};

class Contract : public testing::Test {
 protected:
  void SetUp() override {
    const char *classPath = std::getenv("CLASSPATH");
    ASSERT_NE(nullptr, classPath);
    ASSERT_EQ(JNI_OK, CreateTestJvm(classPath, {}, &vm_, &env_));
  }

  void TearDown() override {
    if (vm_ != nullptr) vm_->DestroyJavaVM();
  }

  // The class by its JNI name, as a local reference; null, with the
  // failure reported and cleared, when there is none.
  jclass Find(const char *name) {
    jclass found = env_->FindClass(name);
    if (found == nullptr) {
      env_->ExceptionClear();
      ADD_FAILURE() << "no class " << name;
    }
    return found;
  }

  // A method, or with `field` a field, of the member's class, spelt and
  // typed as the member says.
  void ExpectMember(const Member &member, bool field) {
    jclass type = Find(member.className);
    if (type == nullptr) return;
    const void *id = nullptr;
    if (field)
      id = member.isStatic
               ? static_cast<const void *>(env_->GetStaticFieldID(
                     type, member.name, member.signature))
               : env_->GetFieldID(type, member.name, member.signature);
    else
      id = member.isStatic
               ? static_cast<const void *>(env_->GetStaticMethodID(
                     type, member.name, member.signature))
               : env_->GetMethodID(type, member.name, member.signature);
    EXPECT_NE(nullptr, id) << member.className << "." << member.name << " "
                           << member.signature;
    env_->ExceptionClear();
    env_->DeleteLocalRef(type);
  }

  JavaVM *vm_ = nullptr;
  JNIEnv *env_ = nullptr;
};

// Every method of text/contract.h, natives included.
const Member kMembers[] = {
    {KELVANE_CLASS_JAVA4REXX, KELVANE_METHOD_CREATE_INTERFACE,
     KELVANE_SIG_CREATE_INTERFACE, true},
    {KELVANE_CLASS_REXX_AND_JAVA, KELVANE_METHOD_JAVA_CALL_BSF,
     KELVANE_SIG_JAVA_CALL_BSF, false},
    {KELVANE_CLASS_REXX_AND_JAVA, KELVANE_METHOD_CALL_BSF, KELVANE_SIG_CALL_BSF,
     true},
    {KELVANE_CLASS_REXX_AND_JAVA, KELVANE_METHOD_CALL_FRAME,
     KELVANE_SIG_CALL_FRAME, true},
    {KELVANE_CLASS_REXX_AND_JAVA, KELVANE_NATIVE_REGISTER_BSF,
     KELVANE_SIG_NATIVE_INT, false},
    {KELVANE_CLASS_REXX_AND_JAVA, KELVANE_NATIVE_INITIALIZE,
     KELVANE_SIG_NATIVE_INT, false},
    {KELVANE_CLASS_REXX_AND_JAVA, KELVANE_NATIVE_WAIT_FOR_TERMINATION,
     KELVANE_SIG_NATIVE_INT, false},
    {KELVANE_CLASS_REXX_AND_JAVA, KELVANE_NATIVE_DID_TERMINATE,
     KELVANE_SIG_NATIVE_INT, false},
    {KELVANE_CLASS_REXX_AND_JAVA, KELVANE_NATIVE_REXX_START,
     KELVANE_SIG_REXX_START, false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_RUN, KELVANE_SIG_RUN, false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_CALLBACKS, KELVANE_SIG_CALLBACKS,
     true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_HALT, KELVANE_SIG_HALT, true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_CHECK_IMAGE,
     KELVANE_SIG_CHECK_IMAGE, true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_HAS_LABEL, KELVANE_SIG_HAS_LABEL,
     true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_CHECK_STACK,
     KELVANE_SIG_CHECK_STACK, true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_REXX_RUNS_HERE,
     KELVANE_SIG_REXX_RUNS_HERE, true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_SCAN_REACH, KELVANE_SIG_SCAN_REACH,
     true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_STACK_ROOM, KELVANE_SIG_STACK_ROOM,
     true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_MAY_TRAP_HALT,
     KELVANE_SIG_MAY_TRAP_HALT, true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_NATIVE_LABEL_BEFORE,
     KELVANE_SIG_LABEL_BEFORE, true},
    {KELVANE_CLASS_REXX_RUN, KELVANE_METHOD_ON_SAY, KELVANE_SIG_ON_LINE, false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_METHOD_ON_TRACE, KELVANE_SIG_ON_LINE,
     false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_METHOD_ON_READ, KELVANE_SIG_ON_READ,
     false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_METHOD_ON_VARIABLE,
     KELVANE_SIG_ON_VARIABLE, false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_METHOD_ON_IMAGE, KELVANE_SIG_ON_IMAGE,
     false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_METHOD_ON_END, KELVANE_SIG_ON_END, false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_METHOD_ON_REFUSED, KELVANE_SIG_ON_REFUSED,
     false},
    {KELVANE_CLASS_STRING, "<init>", KELVANE_SIG_STRING_INIT, false},
    {KELVANE_CLASS_STRING, KELVANE_METHOD_GET_BYTES, KELVANE_SIG_GET_BYTES,
     false},
    {KELVANE_CLASS_STRING, KELVANE_METHOD_TO_STRING, KELVANE_SIG_TO_STRING,
     false},
    {KELVANE_CLASS_BSF_EXCEPTION, "<init>", KELVANE_SIG_BSF_EXCEPTION_INIT,
     false},
    {KELVANE_CLASS_OUT_OF_MEMORY, "<init>", "()V", false},
};

TEST_F(Contract, EveryNamedMemberExistsAsSpelt) {
  for (const Member &member : kMembers) ExpectMember(member, false);
}

// Every field of text/contract.h: RexxRun's, the frame's request to keep a
// call, its field site, and the flight recorder's flag, without which the
// library never reads a field itself.
const Member kFields[] = {
    {KELVANE_CLASS_REXX_RUN, KELVANE_FIELD_HANDLE, KELVANE_SIG_HANDLE, false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_FIELD_HALT_REQUESTED,
     KELVANE_SIG_HALT_REQUESTED, false},
    {KELVANE_CLASS_REXX_RUN, KELVANE_FIELD_RETURN_CODE, KELVANE_SIG_RETURN_CODE,
     false},
    {KELVANE_CLASS_BSF_CALL_FRAME, KELVANE_FIELD_KEEP_AS, KELVANE_SIG_KEEP_AS,
     false},
    {KELVANE_CLASS_BSF_CALL_FRAME, KELVANE_FIELD_SITE_BEAN,
     KELVANE_SIG_SITE_BEAN, false},
    {KELVANE_CLASS_BSF_CALL_FRAME, KELVANE_FIELD_SITE_FIELD,
     KELVANE_SIG_SITE_FIELD, false},
    {KELVANE_CLASS_BSF_CALL_FRAME, KELVANE_FIELD_SITE_CHANGES,
     KELVANE_SIG_SITE_CHANGES, false},
    {KELVANE_CLASS_BSF_CALL_FRAME, KELVANE_FIELD_SITE_COUNT,
     KELVANE_SIG_SITE_COUNT, false},
    {KELVANE_CLASS_BSF_CALL_FRAME, KELVANE_FIELD_SITE_KIND,
     KELVANE_SIG_SITE_KIND, false},
    {KELVANE_CLASS_FLIGHT_RECORDER, KELVANE_FIELD_RECORDER_STARTED,
     KELVANE_SIG_RECORDER_STARTED, true},
};

TEST_F(Contract, EveryNamedFieldExistsAsSpelt) {
  for (const Member &member : kFields) ExpectMember(member, true);
}

// The frame's methods for 0 to KELVANE_SHORT_CALL_ARGUMENTS strings, and
// for kept calls of as many, which the library would otherwise go without,
// falling back to callBSF or to the strings.
TEST_F(Contract, TheFrameHasAMethodForEveryShortCall) {
  jclass frame = Find(KELVANE_CLASS_BSF_CALL_FRAME);
  ASSERT_NE(nullptr, frame);
  for (int count = 0; count <= KELVANE_SHORT_CALL_ARGUMENTS; ++count) {
    for (auto spell : {SpellFrameCall, SpellFrameMemo}) {
      FrameCallMember member;
      spell(count, &member);
      EXPECT_NE(nullptr,
                env_->GetMethodID(frame, member.name, member.signature))
          << member.name << member.signature;
      env_->ExceptionClear();
    }
  }
  env_->DeleteLocalRef(frame);
}

// Binding through Java4Rexx's loader registers every native method, and
// the binding class lands in the boot loader under the name that Java4Rexx
// looks for.
TEST_F(Contract, TheNativesBindAndJava4RexxNamesTheBindingClass) {
  jclass java4Rexx = Find(KELVANE_CLASS_JAVA4REXX);
  ASSERT_NE(nullptr, java4Rexx);
  JavaSideBindFailure failure = {};
  ASSERT_TRUE(BindJavaSideNatives(env_, java4Rexx, &failure))
      << failure.what << " " << failure.className << ": " << failure.detail;

  jfieldID field =
      env_->GetStaticFieldID(java4Rexx, "BINDING_CLASS", "Ljava/lang/String;");
  ASSERT_NE(nullptr, field);
  jstring named =
      static_cast<jstring>(env_->GetStaticObjectField(java4Rexx, field));
  const char *chars = env_->GetStringUTFChars(named, nullptr);
  std::string binaryName = KELVANE_CLASS_NATIVE_BINDING;
  for (char &c : binaryName)
    if (c == '/') c = '.';
  EXPECT_EQ(binaryName, chars);
  env_->ReleaseStringUTFChars(named, chars);

  // Class.forName(name, false, null) looks in the boot loader alone.
  jclass classClass = env_->FindClass("java/lang/Class");
  jmethodID forName = env_->GetStaticMethodID(
      classClass, "forName",
      "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
  jclass binding = static_cast<jclass>(env_->CallStaticObjectMethod(
      classClass, forName, named, JNI_FALSE, nullptr));
  ASSERT_FALSE(env_->ExceptionCheck())
      << "no " << binaryName << " in the boot loader";
  EXPECT_NE(nullptr, env_->GetStaticMethodID(binding, KELVANE_NATIVE_BIND,
                                             KELVANE_SIG_BIND));
  env_->ExceptionClear();
}

}  // namespace
