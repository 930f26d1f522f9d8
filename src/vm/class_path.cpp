// The class path of a VM that a Rexx program creates.
#include "vm/class_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "text/contract.h"
#include "text/local_ref.h"

// Edits the options that a Java VM is created from, and later checks on the running VM that a BSF
// class can be found. CompleteClassPath reads the class path option, leaves it alone when
// NamesKelvaneJar finds our jar in it, and otherwise rebuilds it from what FindInstalledJar
// locates on disk. The text it stores in `used` is what FindBsfClasses expects, which hands it to
// ReportClassPath when the lookup fails.
enum { CLASS_PATH_OPTION_LENGTH = sizeof KELVANE_CLASS_PATH_OPTION - 1 };

// The jars that BsfLoadJava adds when the program names no kelvane.jar:
// ours, BSF's, and the logging that BSFManager needs.
static const char *const kInstalledJars[] = {KELVANE_JAR, "bsf.jar",
                                             "commons-logging.jar"};

int NamesKelvaneJar(const char *classPath) {
  const char *entry = classPath;
  while (entry != nullptr) {
    const char *end = std::strchr(entry, kClassPathSeparator);
    size_t length =
        end != nullptr ? static_cast<size_t>(end - entry) : std::strlen(entry);
    // The file name is what follows the entry's last separator of folders.
    size_t name = 0;
    // For "/opt/lib/kelvane.jar" the last slash is at 8, so name becomes 9 and 20 - 9 equals the
    // 11 characters of the jar's name; "my-kelvane.jar" leaves 14 and does not match.
    for (size_t i = 0; i < length; ++i)
      if (entry[i] == '/' || entry[i] == '\\') name = i + 1;
    if (length - name == sizeof KELVANE_JAR - 1 &&
        std::memcmp(entry + name, KELVANE_JAR, sizeof KELVANE_JAR - 1) == 0)
      return 1;
    entry = end != nullptr ? end + 1 : nullptr;
  }
  return 0;
}

static int FileExists(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::fclose(file);
  return 1;
}

std::string FindInstalledJar(const char *jar) {
  std::string folders[2] = {
      OwnLibraryFolder(), kSharedJarFolder != nullptr ? kSharedJarFolder : ""};
  for (const std::string &folder : folders) {
    // An empty folder would turn the path into "/" plus the jar, a file in the root folder.
    if (folder.empty()) continue;
    std::string path = folder + "/" + jar;
    if (FileExists(path)) return path;
  }
  return "";
}

int CompleteClassPath(JavaVMOption *options, int *count, std::string *used) {
  int index = -1;
  for (int i = 0; i < *count; ++i)
    if (std::strncmp(options[i].optionString, KELVANE_CLASS_PATH_OPTION,
                     CLASS_PATH_OPTION_LENGTH) == 0)
      index = i;
  std::string classPath =
      index >= 0 ? options[index].optionString + CLASS_PATH_OPTION_LENGTH : "";
  *used = classPath;
  if (NamesKelvaneJar(classPath.c_str())) return 1;
  std::string ours = FindInstalledJar(KELVANE_JAR);
  // Without our own jar nothing is added, even when the other jars are installed.
  if (ours.empty()) return 1;
  for (const char *jar : kInstalledJars) {
    // This compares pointers, not text: the first jar was already looked up above. Another jar
    // that is not found is left out without failing the call.
    std::string path = jar == kInstalledJars[0] ? ours : FindInstalledJar(jar);
    if (path.empty()) continue;
    // An empty entry would add the current folder.
    if (!classPath.empty() && classPath.back() != kClassPathSeparator)
      classPath += kClassPathSeparator;
    classPath += path;
  }
  std::string option = KELVANE_CLASS_PATH_OPTION + classPath;
  // Allocated before `options` is touched, so that a failure leaves the array as it was.
  char *text = static_cast<char *>(std::malloc(option.size() + 1));
  if (text == nullptr) return 0;
  std::memcpy(text, option.c_str(), option.size() + 1);
  if (index >= 0) {
    // The old string must come from malloc; classPath holds a copy, so nothing here still needs
    // it.
    std::free(options[index].optionString);
    options[index].optionString = text;
  } else {
    options[*count].optionString = text;
    options[*count].extraInfo = nullptr;
    ++*count;
  }
  *used = classPath;
  return 1;
}

void ReportClassPath(const char *jar, const std::string &used) {
  if (used.empty())
    std::fprintf(stderr,
                 "    It is in %s, and the class path was the VM's default "
                 "(no CLASSPATH, no -Djava.class.path=, no installed "
                 "kelvane.jar).\n",
                 jar);
  else
    std::fprintf(stderr, "    It is in %s, and the class path was '%s'.\n", jar,
                 used.c_str());
}

int FindBsfClasses(JNIEnv *env, const std::string &used) {
  LocalRef<jclass> bsf(env, env->FindClass(KELVANE_CLASS_BSF_EXCEPTION));
  // Only the success of the lookup matters; the holder deletes the class reference on return.
  if (bsf) return 1;
  // No Java frame on this thread would ever clear it.
  env->ExceptionClear();
  std::fprintf(stderr,
               "BsfLoadJava(): initialization error, can't find class: \n"
               "    '%s'\n",
               KELVANE_CLASS_BSF_EXCEPTION);
  ReportClassPath("bsf.jar (Debian package libbsf-java)", used);
  return 0;
}
