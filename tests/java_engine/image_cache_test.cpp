// The cache of tokenised images under real Regina: the premise that lets
// threads share an image (Regina only reads an image it runs), the match on
// the exact source bytes, the bounds, and entries that runs still hold when
// they are pushed out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/rexx_api.h"
#include "registry/registry.h"
#include "run/image_cache.h"
#include "vm/teardown.h"

namespace {

class ImageCacheTest : public ::testing::Test {
 protected:
  void TearDown() override { ForgetScriptImages(); }
};

// Regina's image of `source`, in Regina's storage; null when it does not
// parse.
RXSTRING ImageOf(const std::string &source) {
  RXSTRING instore[2] = {{source.size(), const_cast<char *>(source.c_str())},
                         {0, nullptr}};
  SHORT code = 0;
  RXSTRING result = {0, nullptr};
  RexxStart(0, nullptr, "image.rex", instore, "BSF", RXFUNCTION, nullptr, &code,
            &result);
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  return instore[1];
}

// Runs `source` from `image` as the library does and returns the result.
std::string RunFromImage(const std::string &source, const RXSTRING &image,
                         const char *argument) {
  RXSTRING instore[2] = {{source.size(), const_cast<char *>(source.c_str())},
                         image};
  RXSTRING arg = {std::strlen(argument), const_cast<char *>(argument)};
  SHORT code = 0;
  RXSTRING result = {0, nullptr};
  LONG rc = RexxStart(1, &arg, "image.rex", instore, "BSF", RXFUNCTION, nullptr,
                      &code, &result);
  std::string text = rc != 0 ? "rc " + std::to_string(rc)
                     : result.strptr == nullptr
                         ? "(none)"
                         : std::string(result.strptr, result.strlength);
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  EXPECT_EQ(instore[1].strptr, image.strptr)
      << "Regina handed back another image";
  return text;
}

// An image of `size` bytes in Regina's storage, for the bounds.
char *FakeImage(size_t size) {
  char *image = static_cast<char *>(RexxAllocateMemory(size));
  std::memset(image, 'i', size);
  return image;
}

ScriptImage *Adopt(const std::string &source, size_t imageSize = 64) {
  return AdoptScriptImage(source.data(), source.size(), FakeImage(imageSize),
                          imageSize);
}

TEST_F(ImageCacheTest, ReginaOnlyReadsAnImageThatThreadsRunTogether) {
  const std::string source =
      "parse arg n\ndo i = 1 to 3; n = n + i; end\nreturn n * 2";
  RXSTRING image = ImageOf(source);
  ASSERT_NE(image.strptr, nullptr);
  ScriptImage *entry = AdoptScriptImage(source.data(), source.size(),
                                        image.strptr, image.strlength);
  ASSERT_NE(entry, nullptr);
  const std::string before(entry->image, entry->imageLength);
  std::vector<std::thread> threads;
  std::vector<std::string> failures(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      ScriptImage *held = AcquireScriptImage(source.data(), source.size());
      RXSTRING shared = {held->imageLength, held->image};
      for (int i = 0; i < 50; ++i) {
        std::string got =
            RunFromImage(source, shared, std::to_string(i).c_str());
        if (got != std::to_string((i + 6) * 2)) failures[t] += got + " ";
      }
      ReleaseScriptImage(held);
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (const std::string &failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(std::string(entry->image, entry->imageLength), before);
  ReleaseScriptImage(entry);
}

TEST_F(ImageCacheTest, OnlyTheExactSourceFindsItsImage) {
  const std::string source = "return 'ab' || x";
  ScriptImage *entry = Adopt(source);
  ASSERT_NE(entry, nullptr);
  ReleaseScriptImage(entry);
  const std::string others[] = {"return 'ab' || y",  // same length, last byte
                                "Return 'ab' || x",  // same length, first byte
                                "return 'ab' || x ",
                                "return 'ab' ||",
                                std::string("return 'ab' || x\0", 17),
                                ""};
  for (const std::string &other : others) {
    ScriptImage *found = AcquireScriptImage(other.data(), other.size());
    EXPECT_EQ(found, nullptr) << "[" << other << "]";
    ReleaseScriptImage(found);
  }
  ScriptImage *found = AcquireScriptImage(source.data(), source.size());
  EXPECT_EQ(found, entry);
  ReleaseScriptImage(found);
  // A second image of a source that has one is not kept; its owner keeps it.
  char *second = FakeImage(8);
  EXPECT_EQ(AdoptScriptImage(source.data(), source.size(), second, 8), nullptr);
  RexxFreeMemory(second);
}

TEST_F(ImageCacheTest, EntriesAreBoundedAndTheLeastRecentlyUsedGoes) {
  std::vector<std::string> sources;
  for (int i = 0; i < SCRIPT_IMAGE_ENTRIES_MAX; ++i) {
    sources.push_back("return " + std::to_string(i));
    ReleaseScriptImage(Adopt(sources.back()));
  }
  // Source 0 is used again, so source 1 is now the oldest.
  ReleaseScriptImage(AcquireScriptImage(sources[0].data(), sources[0].size()));
  ReleaseScriptImage(Adopt("return 'one more'"));
  size_t entries = 0, bytes = 0;
  CountScriptImages(&entries, &bytes);
  EXPECT_EQ(entries, static_cast<size_t>(SCRIPT_IMAGE_ENTRIES_MAX));
  for (int i : {0, 1, 2}) {
    ScriptImage *found =
        AcquireScriptImage(sources[i].data(), sources[i].size());
    EXPECT_EQ(found != nullptr, i != 1) << sources[i];
    ReleaseScriptImage(found);
  }
}

TEST_F(ImageCacheTest, BytesAreBoundedAndAnOversizedImageIsNotKept) {
  const size_t big = SCRIPT_IMAGE_ENTRY_BYTES_MAX / 2;
  for (int i = 0; i < 12; ++i) {
    ReleaseScriptImage(Adopt("return " + std::to_string(i), big));
    size_t entries = 0, bytes = 0;
    CountScriptImages(&entries, &bytes);
    EXPECT_LE(bytes, static_cast<size_t>(SCRIPT_IMAGE_BYTES_MAX));
    EXPECT_GE(bytes, big * entries);
  }
  const std::string source = "return 'huge'";
  char *huge = FakeImage(SCRIPT_IMAGE_ENTRY_BYTES_MAX);
  EXPECT_EQ(AdoptScriptImage(source.data(), source.size(), huge,
                             SCRIPT_IMAGE_ENTRY_BYTES_MAX),
            nullptr);
  // Not taken over: still the caller's to free.
  huge[0] = 'x';
  RexxFreeMemory(huge);
  EXPECT_EQ(AcquireScriptImage(source.data(), source.size()), nullptr);
}

TEST_F(ImageCacheTest, AnEntryInUseOutlivesItsRemoval) {
  const std::string source = "return 'held'";
  ScriptImage *held = Adopt(source, 4096);
  ASSERT_NE(held, nullptr);
  // Emptied and then refilled past its bound while the entry is held.
  ForgetScriptImages();
  for (int i = 0; i < SCRIPT_IMAGE_ENTRIES_MAX + 8; ++i)
    ReleaseScriptImage(Adopt("return " + std::to_string(i)));
  EXPECT_EQ(AcquireScriptImage(source.data(), source.size()), nullptr);
  // Still readable (the sanitizer build sees any use after a free).
  EXPECT_EQ(std::string(held->image, 4), "iiii");
  EXPECT_EQ(std::string(held->source, held->sourceLength), source);
  ReleaseScriptImage(held);
  // A new image of the source can be kept again.
  ScriptImage *again = Adopt(source);
  EXPECT_NE(again, nullptr);
  ReleaseScriptImage(again);
}

TEST_F(ImageCacheTest, TeardownOfJavaEmptiesTheCache) {
  for (int i = 0; i < 3; ++i)
    ReleaseScriptImage(Adopt("return " + std::to_string(i), 1024));
  TearDownJava();
  size_t entries = 1, bytes = 1;
  CountScriptImages(&entries, &bytes);
  EXPECT_EQ(entries, 0u);
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
