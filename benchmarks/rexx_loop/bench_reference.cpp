// The references of the Rexx-loop driver, each the leanest form of what the
// bridge does:
//   RefNop     a Regina external function that does nothing: one bare
//              Regina call;
//   RefCall    a Regina external function that makes one JNI upcall of
//              javaCallBSF on a trivial peer with an array made once, and
//              reads nothing back: the least that a call into Java costs;
//   RefUpcall  a Regina external function that hands its arguments to
//              javaCallBSF of a trivial peer the plain JNI way: one string
//              array, a string per argument, the call, the answer copied
//              into the result buffer;
//   BenchReference.rexxStartLoop  RexxStart of a script, bare, many times.
//   BenchReference.rexxStartImageLoop  the same from the script's tokenised
//                                 image, as a kept script reruns.
// The driver loads this library with System.load and calls
// BenchReference.install on the thread that then runs its Rexx loops;
// Regina's registrations belong to that thread.
#include <jni.h>

#define INCL_REXXSAA
#include <rexxsaa.h>

#include <chrono>
#include <cstring>

namespace {

JavaVM *vm = nullptr;
jobject peer = nullptr;        // Global reference, kept for the process's life.
jclass stringClass = nullptr;  // Global reference, likewise.
jmethodID javaCallBSF = nullptr;
jobjectArray emptyArray = nullptr;  // Global reference, likewise; for RefCall.

enum { RESULT_BUFFER_SIZE = 256, ARGUMENT_COPY_SIZE = 256 };

void SetResult(PRXSTRING result, const char *text) {
  size_t length = std::strlen(text);
  std::memcpy(result->strptr, text, length);
  result->strlength = length;
}

// A Java string from one Rexx argument; NewStringUTF needs a terminated
// copy, since Regina's arguments are counted.
jstring NewArgument(JNIEnv *env, const RXSTRING &argument) {
  if (argument.strptr == nullptr) return nullptr;
  char copy[ARGUMENT_COPY_SIZE];
  size_t length = argument.strlength < ARGUMENT_COPY_SIZE - 1
                      ? argument.strlength
                      : ARGUMENT_COPY_SIZE - 1;
  std::memcpy(copy, argument.strptr, length);
  copy[length] = '\0';
  return env->NewStringUTF(copy);
}

APIRET APIENTRY RefNop(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  SetResult(result, "1");
  return 0;
}

APIRET APIENTRY RefCall(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2) != JNI_OK)
    return 40;
  jobject answer = env->CallObjectMethod(peer, javaCallBSF, emptyArray);
  env->DeleteLocalRef(answer);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return 40;
  }
  SetResult(result, "1");
  return 0;
}

APIRET APIENTRY RefUpcall(PCSZ, ULONG argc, PRXSTRING argv, PCSZ,
                          PRXSTRING result) {
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2) != JNI_OK)
    return 40;
  APIRET rc = 40;
  jobjectArray array =
      env->NewObjectArray(static_cast<jsize>(argc), stringClass, nullptr);
  for (ULONG i = 0; array != nullptr && i < argc; ++i) {
    jstring element = NewArgument(env, argv[i]);
    env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
    env->DeleteLocalRef(element);
  }
  jstring answer = array == nullptr
                       ? nullptr
                       : static_cast<jstring>(
                             env->CallObjectMethod(peer, javaCallBSF, array));
  if (!env->ExceptionCheck()) {
    result->strlength = 0;
    if (answer != nullptr) {
      jsize length = env->GetStringUTFLength(answer);
      if (length < RESULT_BUFFER_SIZE) {
        env->GetStringUTFRegion(answer, 0, env->GetStringLength(answer),
                                result->strptr);
        result->strlength = static_cast<ULONG>(length);
        rc = 0;
      }
    }
  } else {
    env->ExceptionClear();
  }
  env->DeleteLocalRef(answer);
  env->DeleteLocalRef(array);
  return rc;
}

}  // namespace

// Records the trivial peer that RefCall and RefUpcall call and registers
// the reference functions for the calling thread's interpreter.
extern "C" JNIEXPORT void JNICALL Java_org_telvix_bench_BenchReference_install(
    JNIEnv *env, jclass, jobject trivialPeer) {
  env->GetJavaVM(&vm);
  if (peer != nullptr) env->DeleteGlobalRef(peer);
  peer = env->NewGlobalRef(trivialPeer);
  if (stringClass == nullptr)
    stringClass = static_cast<jclass>(
        env->NewGlobalRef(env->FindClass("java/lang/String")));
  if (emptyArray == nullptr) {
    jobjectArray local = env->NewObjectArray(0, stringClass, nullptr);
    emptyArray = static_cast<jobjectArray>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
  }
  jclass peerClass = env->GetObjectClass(trivialPeer);
  javaCallBSF = env->GetMethodID(peerClass, "javaCallBSF",
                                 "([Ljava/lang/String;)Ljava/lang/String;");
  env->DeleteLocalRef(peerClass);
  RexxRegisterFunctionExe("RefNop", RefNop);
  RexxRegisterFunctionExe("RefCall", RefCall);
  RexxRegisterFunctionExe("RefUpcall", RefUpcall);
}

// One bare RexxStart of `instore`. The result is freed, and so is an image
// the run made unless `keep` asks to keep it in instore[1]. Returns rc.
static LONG BareRun(RXSTRING instore[2], int keep) {
  char name[] = "bare.rex";
  char *given = instore[1].strptr;
  RXSTRING result = {0, nullptr};
  SHORT returnCode = 0;
  LONG rc = RexxStart(0, nullptr, name, instore, nullptr, RXFUNCTION, nullptr,
                      &returnCode, &result);
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  if (!keep && instore[1].strptr != given && instore[1].strptr != nullptr) {
    RexxFreeMemory(instore[1].strptr);
    instore[1].strptr = given;
  }
  return rc;
}

// Runs `source` `count` times through a bare RexxStart, of the source or,
// with `fromImage`, of the tokenised image that one run makes first; the
// nanoseconds the timed runs took, or -1 when a run failed.
static jlong TimeBareRuns(JNIEnv *env, jstring source, jint count,
                          int fromImage) {
  const char *text = env->GetStringUTFChars(source, nullptr);
  if (text == nullptr) return -1;
  RXSTRING instore[2] = {{std::strlen(text), const_cast<char *>(text)},
                         {0, nullptr}};
  jlong elapsed = -1;
  if (!fromImage ||
      (BareRun(instore, 1) == 0 && instore[1].strptr != nullptr)) {
    auto start = std::chrono::steady_clock::now();
    int i = 0;
    while (i < count && BareRun(instore, 0) == 0) ++i;
    if (i == count)
      elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
  }
  if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
  env->ReleaseStringUTFChars(source, text);
  return elapsed;
}

// Runs `source` `count` times through a bare RexxStart; the nanoseconds it
// took, or -1 when a run failed.
extern "C" JNIEXPORT jlong JNICALL
Java_org_telvix_bench_BenchReference_rexxStartLoop(JNIEnv *env, jclass,
                                                   jstring source, jint count) {
  return TimeBareRuns(env, source, count, 0);
}

// Runs `source` `count` times through a bare RexxStart of its tokenised
// image, made by one run first; the nanoseconds it took, or -1 when a run
// failed.
extern "C" JNIEXPORT jlong JNICALL
Java_org_telvix_bench_BenchReference_rexxStartImageLoop(JNIEnv *env, jclass,
                                                        jstring source,
                                                        jint count) {
  return TimeBareRuns(env, source, count, 1);
}
