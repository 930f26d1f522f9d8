// Arguments as the interpreter may hand them: counted strings with nothing
// after their last byte. Each sits in a heap block of exactly its length, so
// that a read past it is a heap overflow for AddressSanitizer and, without
// it, drags foreign bytes into what the function sees. The functions are
// called directly, outside a Rexx program; variables they would set are
// refused by the interpreter there, which they pass over.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "registry/globals.h"
#include "registry/registry.h"
#include "rexx/functions.h"
#include "rexx_call.h"

namespace {

class CountedArguments {
 public:
  explicit CountedArguments(const std::vector<std::string> &texts) {
    for (const std::string &text : texts) {
      blocks_.emplace_back(new char[text.size()]);
      std::memcpy(blocks_.back().get(), text.data(), text.size());
      RXSTRING argument;
      argument.strptr = blocks_.back().get();
      argument.strlength = text.size();
      argv_.push_back(argument);
    }
  }
  ULONG argc() const { return static_cast<ULONG>(argv_.size()); }
  PRXSTRING argv() { return argv_.data(); }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<RXSTRING> argv_;
};

RexxOutcomeText Call(RexxFunctionHandler *function,
                     const std::vector<std::string> &texts) {
  CountedArguments arguments(texts);
  return AsText(CallRexxFunction(function, "f", arguments.argc(),
                                 arguments.argv(), nullptr, FreeResultMemory));
}

TEST(CountedArguments, ThreadIdsAreReadWithinTheirLength) {
  for (const char *id : {"12", "  +7x", "-", "99999999999999999999999"}) {
    RexxOutcomeText outcome = Call(BsfAttachToTID, {id});
    EXPECT_EQ(0u, outcome.rc) << id;
    EXPECT_EQ("0", outcome.result) << id;
  }
}

TEST(CountedArguments, ATooLongStemIsShownByItsLength) {
  std::string stem(245, 'S');
  testing::internal::CaptureStderr();
  RexxOutcomeText outcome = Call(BsfQueryAllFunctions, {stem});
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(40u, outcome.rc);
  EXPECT_EQ("-999", outcome.result);
  EXPECT_EQ("BsfQueryAllFunctions(): supplied stem name ('" + stem +
                "') too long ('245' characters exceed the maximum of 244 "
                "characters), aborting!\n",
            message);
  outcome = Call(BsfQueryRegisteredFunctions, {std::string(244, 's')});
  EXPECT_EQ(0u, outcome.rc);
  EXPECT_EQ("0", outcome.result);
}

// The VM receives exactly the option texts, and BSF hands Java exactly the
// argument texts.
TEST(CountedArguments, VmOptionsAndBsfArgumentsAreCopiedByLength) {
  const char *classPath = std::getenv("CLASSPATH");
  ASSERT_NE(nullptr, classPath);
  std::string given = std::string(classPath) + ":/kelvane/extra";
  RexxOutcomeText loaded =
      Call(BsfLoadJava, {"-Xcheck:jni", "-Djava.class.path=" + given});
  ASSERT_EQ(0u, loaded.rc);
  ASSERT_EQ("0", loaded.result);
  ASSERT_NE(nullptr, currentJVM);

  RexxOutcomeText property = Call(BSF, {"invokeStatic", "java.lang.System",
                                        "getProperty", "java.class.path"});
  EXPECT_EQ(0u, property.rc);
  EXPECT_EQ(given, property.result);
  const std::string text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  for (const std::string &echoed :
       {std::string("abc"), text, std::string(300, 'z')}) {
    RexxOutcomeText echo =
        Call(BSF, {"invokeStatic", "java.lang.System", "getProperty",
                   "kelvane.no.such.key", echoed});
    EXPECT_EQ(0u, echo.rc);
    EXPECT_EQ(echoed, echo.result);
  }
  RexxOutcomeText unloaded = Call(BsfUnloadJava, {});
  EXPECT_EQ(0u, unloaded.rc);
  EXPECT_EQ("0", unloaded.result);
}

}  // namespace
