// The cache of tokenised images; see image_cache.h.
//
// The entries sit in a small table that is searched in full: with at most
// SCRIPT_IMAGE_ENTRIES_MAX of them a comparison of hash and length is
// cheaper than anything that keeps an order. The cache's lock guards the
// table, the counters and every entry's holders and cached flag; memory is
// copied and freed outside it, and nothing else is called while it is held,
// so it is never held together with JRST_lock or across Java or Regina.
#include "run/image_cache.h"

#include <cstdlib>
#include <cstring>

#include "platform/rexx_api.h"
#include "platform/run_platform.h"
#include "text/byte_hash.h"
#include "text/owned_memory.h"
#include "text/rexx_source.h"

static ScriptImage *table[SCRIPT_IMAGE_ENTRIES_MAX];
static size_t tableCount = 0;
static size_t tableBytes = 0;
static uint64_t useClock = 0;

static uint64_t HashSource(const char *source, size_t length) {
  return HashBytes(source, length, 0);
}

static void FreeEntry(ScriptImage *entry) {
  RexxFreeMemory(entry->image);
  std::free(entry->source);
  std::free(entry);
}

// Takes entry `i` out of the table (the lock is held). Returns the entry
// when nobody holds it, so that the caller frees it after unlocking; a held
// one is freed by its last ReleaseScriptImage.
static ScriptImage *Unlist(size_t i) {
  ScriptImage *entry = table[i];
  table[i] = table[--tableCount];
  table[tableCount] = nullptr;
  tableBytes -= entry->bytes;
  entry->cached = 0;
  return entry->holders == 0 ? entry : nullptr;
}

// The index of the entry used longest ago (the lock is held; the table is
// not empty).
static size_t Oldest(void) {
  size_t oldest = 0;
  for (size_t i = 1; i < tableCount; ++i)
    if (table[i]->lastUse < table[oldest]->lastUse) oldest = i;
  return oldest;
}

static long Find(uint64_t hash, const char *source, size_t length) {
  for (size_t i = 0; i < tableCount; ++i) {
    const ScriptImage *entry = table[i];
    if (entry->hash == hash && entry->sourceLength == length &&
        std::memcmp(entry->source, source, length) == 0)
      return static_cast<long>(i);
  }
  return -1;
}

ScriptImage *AcquireScriptImage(const char *source, size_t sourceLength) {
  // A source too large to be kept is not even hashed.
  if (source == nullptr || sourceLength > SCRIPT_IMAGE_ENTRY_BYTES_MAX)
    return nullptr;
  uint64_t hash = HashSource(source, sourceLength);
  LockImageCache();
  ScriptImage *entry = nullptr;
  long i = Find(hash, source, sourceLength);
  if (i >= 0) {
    entry = table[i];
    ++entry->holders;
    entry->lastUse = ++useClock;
  }
  UnlockImageCache();
  return entry;
}

ScriptImage *AdoptScriptImage(const char *source, size_t sourceLength,
                              char *image, size_t imageLength) {
  if (source == nullptr || image == nullptr) return nullptr;
  size_t bytes = sizeof(ScriptImage) + sourceLength + imageLength;
  if (sourceLength > SCRIPT_IMAGE_ENTRY_BYTES_MAX ||
      imageLength > SCRIPT_IMAGE_ENTRY_BYTES_MAX ||
      bytes > SCRIPT_IMAGE_ENTRY_BYTES_MAX)
    return nullptr;
  MallocBlock<ScriptImage> entry(
      static_cast<ScriptImage *>(std::malloc(sizeof(ScriptImage))));
  MallocText copy(static_cast<char *>(std::malloc(sourceLength + 1)));
  if (entry == nullptr || copy == nullptr) return nullptr;
  std::memcpy(copy.get(), source, sourceLength);
  copy.get()[sourceLength] = '\0';
  *entry =
      ScriptImage{HashSource(source, sourceLength),
                  copy.get(),
                  sourceLength,
                  image,
                  imageLength,
                  bytes,
                  1,
                  1,
                  0,
                  (ScanScriptReach(copy.get()) & SCRIPT_SETS_NOTHING) != 0};

  ScriptImage *pushedOut[SCRIPT_IMAGE_ENTRIES_MAX];
  size_t pushedCount = 0;
  int kept = 0;
  LockImageCache();
  // Another run of the same source may have parsed it meanwhile.
  if (Find(entry->hash, source, sourceLength) < 0) {
    while (tableCount > 0 && (tableCount == SCRIPT_IMAGE_ENTRIES_MAX ||
                              tableBytes + bytes > SCRIPT_IMAGE_BYTES_MAX)) {
      ScriptImage *gone = Unlist(Oldest());
      if (gone != nullptr) pushedOut[pushedCount++] = gone;
    }
    entry->lastUse = ++useClock;
    table[tableCount++] = entry.get();
    tableBytes += bytes;
    kept = 1;
  }
  UnlockImageCache();
  for (size_t i = 0; i < pushedCount; ++i) FreeEntry(pushedOut[i]);
  if (!kept) return nullptr;
  // The table owns the entry now, and the entry its copy.
  copy.release();
  return entry.release();
}

void ReleaseScriptImage(ScriptImage *entry) {
  if (entry == nullptr) return;
  LockImageCache();
  int last = --entry->holders == 0 && !entry->cached;
  UnlockImageCache();
  if (last) FreeEntry(entry);
}

void ForgetScriptImages(void) {
  ScriptImage *gone[SCRIPT_IMAGE_ENTRIES_MAX];
  size_t goneCount = 0;
  LockImageCache();
  while (tableCount > 0) {
    ScriptImage *entry = Unlist(tableCount - 1);
    if (entry != nullptr) gone[goneCount++] = entry;
  }
  UnlockImageCache();
  for (size_t i = 0; i < goneCount; ++i) FreeEntry(gone[i]);
}

void CountScriptImages(size_t *entries, size_t *bytes) {
  LockImageCache();
  *entries = tableCount;
  *bytes = tableBytes;
  UnlockImageCache();
}
