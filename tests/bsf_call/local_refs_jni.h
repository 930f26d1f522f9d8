// A stand-in for a thread's JNI environment, for the BSF call's failure
// branches that a real VM cannot be made to take on demand: an argument
// array or string that cannot be created, a string whose text cannot be
// read, an exception whose toString gives nothing. It fills in only the entries
// that BSF and the text utilities call; any other entry stops the process with
// the slot's number.
//
// It keeps the set of live local references, as a thread without a Java
// frame has them: each one made stays until DeleteLocalRef, so a test can
// see that BSF leaves none behind. Handles are distinct fake values that
// are never dereferenced; strings and arrays carry their contents here.
#ifndef KELVANE_TESTS_LOCAL_REFS_JNI_H
#define KELVANE_TESTS_LOCAL_REFS_JNI_H

#include <jni.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Method ids the double knows. BSF's context carries the first three; the
// text codec asks for the next two once, to learn the default charset, which
// the double reports as UTF-8; BSF looks up the others in the peer's class
// and in its call frame's.
enum FakeMethod {
  kJavaCallBSF = 1,
  kGetBytes = 2,
  kStringInit = 3,
  kToString = 4,
  kDefaultCharset = 5,
  kCharsetName = 6,
  kCallBSF = 7,     // the peer class's static way into javaCallBSF
  kCallFrame = 8,   // the peer class's factory of a call frame
  kFrameCall0 = 16  // the frame's method for n arguments is kFrameCall0 + n
};

struct LocalRefsJni {
  LocalRefsJni();
  LocalRefsJni(const LocalRefsJni &) = delete;
  LocalRefsJni &operator=(const LocalRefsJni &) = delete;

  // `env` must stay the first member: the table functions find the rest of
  // the double from the JNIEnv pointer.
  JNIEnv env;
  JNINativeInterface_ table;
  // A VM whose GetEnv answers `env`, for code that finds its environment
  // through the context's `jvm`.
  JavaVM vm;
  JNIInvokeInterface_ vmTable;

  // Stand-ins for the context's global references; never local.
  jobject peer;
  jclass stringClass;
  jstring emptyString;

  // What to do. javaCallBSF answers `answer`, or null; or it throws.
  // Whether the peer's class offers the static callBSF; without it BSF makes
  // the argument array itself.
  bool offerShortCall = true;
  // Whether the peer's class also offers callFrame, and the one method of
  // the frame's (by argument count) that is missing, if any. The frame
  // answers as javaCallBSF does, its texts as strings.
  bool offerFrame = false;
  int frameMissingCall = -1;
  std::string answer = "answer";
  bool answerNull = false;
  bool callThrows = false;
  bool toStringGivesNull = false;
  bool failNewObjectArray = false;
  int failNewStringNumber = 0;   // 1-based count of NewString(UTF) calls
  int failStringReadNumber = 0;  // 1-based count of GetStringRegion calls
  std::string exceptionText = "java.lang.IllegalStateException: thrown";

  // What happened.
  std::set<jobject> liveLocals;
  std::set<jobject> liveGlobals;   // made by NewGlobalRef, not yet deleted
  std::set<jobject> heldByArrays;  // the arrays' own handles of their elements
  std::vector<std::string> received;  // the last call's elements; "<null>"
  int javaCalls = 0;
  int shortCalls = 0;  // how many of them came through callBSF
  int frameCalls = 0;  // how many through the call frame
  int wrongPeers = 0;  // frame calls that were not given `peer`
  int describes = 0;
  int badDeletes = 0;
  int deadUses = 0;  // arguments that reached Java through a deleted reference
  bool pending = false;

  // Used by the table functions.
  jobject NewLocal();
  jobject NewString(const std::string &text);
  jobject Answer(const std::vector<jobject> &elements);
  bool IsLive(jobject ref) const;
  void Throw();
  std::map<jobject, std::string> strings;
  std::map<jobject, std::vector<jobject>> arrays;
  int newStrings = 0;
  int stringReads = 0;
  unsigned char *frameBytes = nullptr;  // the frame's buffer
  long nextHandle = 0x1000;
};

LocalRefsJni *OwnerOf(JNIEnv *env);

#endif
