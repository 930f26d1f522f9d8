// Test-only native helper: a Rexx program on a thread that Java did not
// create, attached to a Java thread's context for as long as the test says.
//
// AttachedRexxThread.start(tid) starts the thread. Its Rexx program adds
// BsfAttachToTID and BsfDetach from the library as any Rexx program would,
// attaches to thread `tid`, and reports the result through HOLDATTACHMENT,
// which keeps the program waiting until AttachedRexxThread.finish(). Then it
// detaches, and finish() returns both results.
#include <jni.h>
#include <pthread.h>

#include <cstring>
#include <string>

#define INCL_REXXSAA
#include <rexxsaa.h>

namespace {

const char kProgram[] =
    "parse arg tid\n"
    "call RxFuncAdd 'BsfAttachToTID', 'Kelvane_OREXX', 'BsfAttachToTID'\n"
    "call RxFuncAdd 'BsfDetach', 'Kelvane_OREXX', 'BsfDetach'\n"
    "attached = BsfAttachToTID(tid)\n"
    "call HoldAttachment attached\n"
    "return attached BsfDetach()\n";

// The one holder thread and its hand-over, guarded by `mutex`.
pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
pthread_t holder;
bool running = false;
bool attachReported = false;
bool released = false;
std::string tidText;
std::string attachResult;
std::string programResult;

APIRET APIENTRY HoldAttachment(PCSZ name, ULONG argc, PRXSTRING argv,
                               PCSZ queue, PRXSTRING result) {
  pthread_mutex_lock(&mutex);
  attachResult = argc > 0 && argv[0].strptr != nullptr
                     ? std::string(argv[0].strptr, argv[0].strlength)
                     : std::string("(none)");
  attachReported = true;
  pthread_cond_broadcast(&changed);
  while (!released) pthread_cond_wait(&changed, &mutex);
  pthread_mutex_unlock(&mutex);
  result->strlength = 0;
  return 0;
}

void *RunHolder(void *) {
  RexxRegisterFunctionExe("HOLDATTACHMENT", HoldAttachment);
  RXSTRING argument;
  argument.strptr = const_cast<char *>(tidText.c_str());
  argument.strlength = tidText.size();
  RXSTRING instore[2];
  instore[0].strptr = const_cast<char *>(kProgram);
  instore[0].strlength = sizeof kProgram - 1;
  instore[1].strptr = nullptr;
  instore[1].strlength = 0;
  SHORT returnCode = 0;
  RXSTRING result = {0, nullptr};
  LONG rc = RexxStart(1, &argument, "attached_rexx_thread", instore, "SYSTEM",
                      RXCOMMAND, nullptr, &returnCode, &result);
  std::string outcome = rc != 0 ? "rc " + std::to_string(rc)
                        : result.strptr != nullptr
                            ? std::string(result.strptr, result.strlength)
                            : std::string("(no result)");
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
  pthread_mutex_lock(&mutex);
  programResult = outcome;
  // A program that failed before HOLDATTACHMENT must not leave start()
  // waiting.
  attachReported = true;
  pthread_cond_broadcast(&changed);
  pthread_mutex_unlock(&mutex);
  return nullptr;
}

jstring NewAscii(JNIEnv *env, const std::string &text) {
  return env->NewStringUTF(text.c_str());
}

}  // namespace

extern "C" JNIEXPORT jstring JNICALL
Java_org_telvix_bsf_engines_rexx_endtoend_AttachedRexxThread_start(
    JNIEnv *env, jclass, jstring tid) {
  const char *chars = env->GetStringUTFChars(tid, nullptr);
  if (chars == nullptr) return nullptr;
  pthread_mutex_lock(&mutex);
  if (running) {
    pthread_mutex_unlock(&mutex);
    env->ReleaseStringUTFChars(tid, chars);
    return NewAscii(env, "already running");
  }
  tidText = chars;
  env->ReleaseStringUTFChars(tid, chars);
  attachReported = false;
  released = false;
  attachResult.clear();
  programResult.clear();
  if (pthread_create(&holder, nullptr, RunHolder, nullptr) != 0) {
    pthread_mutex_unlock(&mutex);
    return NewAscii(env, "no thread");
  }
  running = true;
  while (!attachReported) pthread_cond_wait(&changed, &mutex);
  std::string answer = programResult.empty() ? attachResult : programResult;
  pthread_mutex_unlock(&mutex);
  return NewAscii(env, answer);
}

extern "C" JNIEXPORT jstring JNICALL
Java_org_telvix_bsf_engines_rexx_endtoend_AttachedRexxThread_finish(JNIEnv *env,
                                                                    jclass) {
  pthread_mutex_lock(&mutex);
  if (!running) {
    pthread_mutex_unlock(&mutex);
    return NewAscii(env, "not running");
  }
  released = true;
  pthread_cond_broadcast(&changed);
  pthread_mutex_unlock(&mutex);
  pthread_join(holder, nullptr);
  pthread_mutex_lock(&mutex);
  running = false;
  std::string answer = programResult;
  pthread_mutex_unlock(&mutex);
  return NewAscii(env, answer);
}
