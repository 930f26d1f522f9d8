// The class path of a VM that a Rexx program creates: our jars are added
// when the program names none, and a class that cannot be found is reported
// together with the jar it belongs in and the class path that was used.
#ifndef KELVANE_REXX_CLASS_PATH_H
#define KELVANE_REXX_CLASS_PATH_H

#include <jni.h>

#include <string>

#define KELVANE_CLASS_PATH_OPTION "-Djava.class.path="
#define KELVANE_JAR "kelvane.jar"

// 1 when one of the entries of `classPath` is a file named kelvane.jar.
int NamesKelvaneJar(const char *classPath);

// The first of the library's own folder and the system's jar folder that
// holds `jar`, joined with it; empty when neither does.
std::string FindInstalledJar(const char *jar);

// Completes the class path among `options` (`count` of them, with room for
// one more): unless it names kelvane.jar, the installed kelvane.jar,
// bsf.jar and commons-logging.jar are appended to it, or make up a new
// option when there was none. The last class path option counts, as it does
// for the VM. `used` receives the class path the VM will get. Returns 0,
// with the options as they were, when memory runs out.
int CompleteClassPath(JavaVMOption *options, int *count, std::string *used);

// Writes the line that follows a "can't find class" message: which jar
// holds the class and the class path that was used.
void ReportClassPath(const char *jar, const std::string &used);

// Checks that BSF's own classes are reachable: Java4Rexx needs them, and
// without them the Java side would fail only later, in a way that names no
// jar. Returns 1, or writes the message and returns 0.
int FindBsfClasses(JNIEnv *env, const std::string &used);

#endif
