// The text codec's first use, made by many threads at once: each must get
// the one codec the VM's charset calls for, whichever thread publishes it,
// and convert with it. Under ThreadSanitizer this also checks that the
// codec is published and read without a race.
#include <atomic>
#include <thread>

#include "jvm_fixture.h"

namespace {

enum { THREADS = 8, ROUNDS = 200 };

// Starts the VM with `options`, then lets THREADS attached threads convert
// `bytes` to Java and back at the same moment, and counts the conversions
// that gave `units` and `bytes` again.
int ConcurrentRoundTrips(const std::vector<std::string> &options,
                         const std::string &bytes,
                         const std::u16string &units) {
  JNIEnv *env = StartJvm(options);
  if (env == nullptr) return -1;
  std::atomic<int> ready{0};
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      JNIEnv *mine = nullptr;
      if (currentJVM->AttachCurrentThread(reinterpret_cast<void **>(&mine),
                                          nullptr) != JNI_OK)
        return;
      ready.fetch_add(1);
      while (ready.load() < THREADS) std::this_thread::yield();
      for (int round = 0; round < ROUNDS; ++round) {
        jstring string = JNU_NewStringNative(mine, bytes.data(), bytes.size());
        if (string == nullptr) break;
        std::u16string seen(static_cast<size_t>(mine->GetStringLength(string)),
                            u'\0');
        mine->GetStringRegion(string, 0, static_cast<jsize>(seen.size()),
                              reinterpret_cast<jchar *>(&seen[0]));
        size_t length = 0;
        char *back = JNU_GetStringNativeChars(mine, string, &length);
        mine->DeleteLocalRef(string);
        if (back == nullptr) break;
        if (seen == units && std::string(back, length) == bytes)
          good.fetch_add(1);
        std::free(back);
      }
      currentJVM->DetachCurrentThread();
    });
  }
  for (std::thread &thread : threads) thread.join();
  return good.load();
}

TEST(CodecFirstUse, ManyThreadsAtOnceGetTheUtf8Codec) {
  EXPECT_EQ(ConcurrentRoundTrips({}, "\xC3\xA9\xFF", u"\u00E9\xDCFF"),
            THREADS * ROUNDS);
}

TEST(CodecFirstUse, ManyThreadsAtOnceGetTheCharsetCodec) {
  EXPECT_EQ(ConcurrentRoundTrips({"-Dfile.encoding=ISO-8859-15"}, "\xE9\xA4",
                                 u"\u00E9\u20AC"),
            THREADS * ROUNDS);
}

}  // namespace
