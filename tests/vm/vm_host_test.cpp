// The options that BsfLoadJava adds to the program's own: which, for a VM
// of which release, and which the program's own options suppress; and how
// the release is read from a Java home.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vm/vm_host.h"

namespace {

TEST(FeatureVersion, IsReadFromTheReleaseFilesJavaVersionLine) {
  struct Row {
    const char *release;
    int version;
  };
  const Row rows[] = {
      {"IMPLEMENTOR=\"Debian\"\nJAVA_VERSION=\"17.0.15\"\n", 17},
      {"JAVA_RUNTIME_VERSION=\"25.0.3+9-LTS\"\nJAVA_VERSION=\"25.0.3\"\n", 25},
      {"JAVA_VERSION=\"22\"", 22},
      {"JAVA_VERSION=\"1.8.0_392\"\n", 8},
      // Not the line itself, or not a version.
      {"IMPLEMENTOR_JAVA_VERSION=\"30\"\n", 0},
      {"JAVA_VERSION=\"x\"\n", 0},
      {"", 0},
  };
  for (const Row &row : rows)
    EXPECT_EQ(row.version, FeatureVersionOfRelease(row.release)) << row.release;
}

TEST(FeatureVersion, ComesFromTheHomeOfTheVmLibrary) {
  const char *javaHome = std::getenv("JAVA_HOME");
  ASSERT_NE(nullptr, javaHome);
  JvmEntryPoints entry{};
  std::snprintf(entry.home, sizeof entry.home, "%s", javaHome);
  EXPECT_EQ(17, VmFeatureVersion(&entry)) << "the build's JDK is 17";
  std::snprintf(entry.home, sizeof entry.home, "/kelvane/no-java-home");
  EXPECT_EQ(0, VmFeatureVersion(&entry));
  entry.home[0] = '\0';
  EXPECT_EQ(0, VmFeatureVersion(&entry));
}

// The option texts AppendHostVmOptions adds after `arguments`, less the
// stack size that it adds on some threads, which is not this test's
// concern: -Xss is given, so none is added.
std::vector<std::string> Added(std::vector<std::string> arguments,
                               int featureVersion) {
  arguments.push_back("-Xss2m");
  std::vector<RXSTRING> argv;
  for (const std::string &text : arguments)
    argv.push_back(RXSTRING{static_cast<ULONG>(text.size()),
                            const_cast<char *>(text.data())});
  JavaVMOption options[HOST_VM_OPTION_COUNT] = {};
  int count = 0;
  EXPECT_EQ(1, AppendHostVmOptions(static_cast<ULONG>(argv.size()), argv.data(),
                                   featureVersion, options, &count));
  std::vector<std::string> added;
  for (int i = 0; i < count; ++i) {
    added.push_back(options[i].optionString);
    std::free(options[i].optionString);
  }
  return added;
}

TEST(HostVmOptions, NativeAccessFromTheReleaseThatWarnsUnlessTheProgramSays) {
  const std::vector<std::string> plain = {"-Xrs", "exit", "abort"};
  const std::vector<std::string> withAccess = {
      "-Xrs", "--enable-native-access=ALL-UNNAMED", "exit", "abort"};
  EXPECT_EQ(plain, Added({}, 0)) << "an unknown release";
  EXPECT_EQ(plain, Added({}, 21));
  EXPECT_EQ(withAccess, Added({}, 22));
  EXPECT_EQ(withAccess, Added({"-Xmx64m"}, 25));
  EXPECT_EQ(plain, Added({"--enable-native-access=my.module"}, 25))
      << "the program decides";
  EXPECT_EQ(
      (std::vector<std::string>{"exit", "abort"}),
      Added({"-XX:-ReduceSignalUsage", "--enable-native-access=ALL-UNNAMED"},
            25));
}

}  // namespace
