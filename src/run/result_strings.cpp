// The shared one-character strings of result_strings.h. This file needs
// nothing of the library beyond JNI and its local-reference holder, so that
// teardown can reach it on its own.
#include "run/result_strings.h"

#include <atomic>

#include "text/local_ref.h"

// Global references of the process's VM, published once each; a thread that
// loses the race to publish one deletes its own.
static std::atomic<jobject> oneCharStrings[128];

jstring SharedOneCharString(JNIEnv *env, char c) {
  unsigned char index = static_cast<unsigned char>(c) & 0x7f;
  jobject kept = oneCharStrings[index].load(std::memory_order_acquire);
  if (kept == nullptr) {
    // ASCII without NUL reads the same in modified UTF-8 as in every text
    // mode of the codec (text/jnu.h).
    char text[2] = {static_cast<char>(index), '\0'};
    LocalRef<jstring> made(env, env->NewStringUTF(text));
    if (!made) return nullptr;
    jobject global = env->NewGlobalRef(made.get());
    if (global == nullptr) return made.release();
    if (oneCharStrings[index].compare_exchange_strong(
            kept, global, std::memory_order_acq_rel))
      kept = global;
    else
      env->DeleteGlobalRef(global);
  }
  return static_cast<jstring>(env->NewLocalRef(kept));
}

void ForgetOneCharStrings(void) {
  for (std::atomic<jobject> &string : oneCharStrings)
    string.store(nullptr, std::memory_order_relaxed);
}
