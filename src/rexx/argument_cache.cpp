// The per-context cache of argument strings (see kelvane/argument_cache.h).
//
// It is a small set-associative table: a text's hash picks a set of two
// ways, and the way used longer ago gives room to a new text. A text is
// kept only when it comes back while its hash is still the set's candidate,
// so that values that change on every call (a loop counter) cost a hash and
// nothing else, and never push the names out.
#include "kelvane/argument_cache.h"

#include <cstdint>
#include <cstring>

#include "kelvane/jnu.h"
#include "kelvane/platform.h"
#include "kelvane/registry.h"

enum { ARGUMENT_CACHE_SETS = 16, ARGUMENT_CACHE_WAYS = 2 };

struct ARGUMENT_CACHE_ENTRY {
  jstring string;  // global reference owned by the cache; null when free
  uint32_t hash;
  uint32_t length;
  uint32_t lastUse;
  char bytes[ARGUMENT_CACHE_TEXT_SIZE];
};

struct ARGUMENT_CACHE_SET {
  uint32_t candidate;  // hash of the last text that missed here
  ARGUMENT_CACHE_ENTRY ways[ARGUMENT_CACHE_WAYS];
};

struct ARGUMENT_CACHE {
  uint32_t clock;  // counts lookups; orders the ways by last use
  ARGUMENT_CACHE_SET sets[ARGUMENT_CACHE_SETS];
};

// FNV-1a: short texts, a few cycles a byte.
static uint32_t HashText(const char *bytes, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 16777619u;
  }
  return hash;
}

static jstring NewLocalArgument(JNIEnv *env, const char *bytes, size_t length,
                                int *isLocal) {
  *isLocal = 1;
  return JNU_NewStringNative(env, bytes, length);
}

// Keeps `local` in the set's older way, deleting what that way held. Leaves
// the cache as it was when no global reference can be made.
static void Keep(JNIEnv *env, ARGUMENT_CACHE *cache, ARGUMENT_CACHE_SET *set,
                 uint32_t hash, const char *bytes, size_t length,
                 jstring local) {
  ARGUMENT_CACHE_ENTRY *victim = &set->ways[0];
  for (ARGUMENT_CACHE_ENTRY &way : set->ways)
    if (way.string == nullptr || way.lastUse < victim->lastUse) victim = &way;
  jstring global = static_cast<jstring>(env->NewGlobalRef(local));
  if (global == nullptr) return;
  if (victim->string != nullptr) env->DeleteGlobalRef(victim->string);
  victim->string = global;
  victim->hash = hash;
  victim->length = static_cast<uint32_t>(length);
  victim->lastUse = cache->clock;
  std::memcpy(victim->bytes, bytes, length);
}

jstring ArgumentString(STRUCT_JRST *jrst, const char *bytes, size_t length,
                       int *isLocal) {
  JNIEnv *env = jrst->env;
  if (length > ARGUMENT_CACHE_TEXT_SIZE)
    return NewLocalArgument(env, bytes, length, isLocal);
  ARGUMENT_CACHE *cache = jrst->argumentCache;
  if (cache == nullptr) {
    // Made on first use by the context's own thread; freed with the context.
    cache = static_cast<ARGUMENT_CACHE *>(AllocResultMemory(sizeof *cache));
    if (cache == nullptr) return NewLocalArgument(env, bytes, length, isLocal);
    std::memset(cache, 0, sizeof *cache);
    jrst->argumentCache = cache;
  }
  uint32_t hash = HashText(bytes, length);
  ARGUMENT_CACHE_SET *set = &cache->sets[hash % ARGUMENT_CACHE_SETS];
  ++cache->clock;
  for (ARGUMENT_CACHE_ENTRY &way : set->ways) {
    if (way.string != nullptr && way.hash == hash && way.length == length &&
        std::memcmp(way.bytes, bytes, length) == 0) {
      way.lastUse = cache->clock;
      *isLocal = 0;
      return way.string;
    }
  }
  jstring local = NewLocalArgument(env, bytes, length, isLocal);
  if (local == nullptr) return nullptr;
  if (set->candidate == hash)
    Keep(env, cache, set, hash, bytes, length, local);
  else
    set->candidate = hash;
  return local;
}

void ReleaseArgumentCache(STRUCT_JRST *jrst) {
  ARGUMENT_CACHE *cache = jrst->argumentCache;
  if (cache == nullptr) return;
  jrst->argumentCache = nullptr;
  JNIEnv *env = nullptr;
  if (jrst->jvm != nullptr &&
      jrst->jvm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_2) !=
          JNI_OK)
    env = nullptr;
  if (env != nullptr) {
    for (ARGUMENT_CACHE_SET &set : cache->sets)
      for (ARGUMENT_CACHE_ENTRY &way : set.ways)
        if (way.string != nullptr) env->DeleteGlobalRef(way.string);
  }
  FreeResultMemory(cache);
}
