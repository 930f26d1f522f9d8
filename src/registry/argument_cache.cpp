// The per-context cache of BSF calls (see registry/argument_cache.h).
//
// The argument strings are a small set-associative table: a text's hash
// picks a set of two ways, and the way used longer ago gives room to a new
// text. A text is kept only when it comes back while its hash is still one
// of the set's few candidates (the hashes of its latest misses), so that
// values that change on every call (a loop counter) cost a hash and nothing
// else, and never push the names out. There are several candidates because
// one call's names can share a set: with a single one, "getFieldValue" and
// "count" would each push the other out on every call, and neither would
// ever be kept.
#include "registry/argument_cache.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "registry/field_sites.h"
#include "registry/registry.h"
#include "text/contract.h"
#include "text/jnu.h"

enum {
  ARGUMENT_CACHE_SETS = 16,
  ARGUMENT_CACHE_WAYS = 2,
  ARGUMENT_CACHE_CANDIDATES = 4,
  ARGUMENT_CACHE_HINTS = KELVANE_SHORT_CALL_ARGUMENTS
};

struct ArgumentCacheEntry {
  jstring string;  // global reference owned by the cache; null when free
  uint32_t hash;
  uint32_t length;
  uint64_t lastUse;
  char bytes[ARGUMENT_CACHE_TEXT_SIZE];
};

// One call kept whole: its argument count, each text's length (-1 for an
// omitted one) and the texts one after another as words, each text its
// whole words and then the word of its last bytes, as TailWord reads them,
// so that a call is compared a word at a time. Its index in the cache is
// the index of the frame's memo of its strings.
enum {
  CALL_MEMO_SETS = 4,
  CALL_MEMO_WAYS = 2,
  CALL_MEMO_CANDIDATES = 8,
  CALL_MEMO_TEXT_SIZE = 128,
  CALL_MEMO_WORDS = CALL_MEMO_TEXT_SIZE / 8 + KELVANE_SHORT_CALL_ARGUMENTS
};
static_assert(CALL_MEMO_SETS * CALL_MEMO_WAYS ==
                  org_telvix_bsf_engines_rexx_BsfCallFrame_MEMOS,
              "one memo of the frame for each kept call");

struct CallMemo {
  int valid;
  uint32_t hash;
  uint32_t argc;
  uint64_t lastUse;
  int16_t lengths[KELVANE_SHORT_CALL_ARGUMENTS];
  uint64_t words[CALL_MEMO_WORDS];
};

struct ArgumentCacheSet {
  // Hashes of the latest texts that missed here, the oldest at nextCandidate.
  uint32_t candidates[ARGUMENT_CACHE_CANDIDATES];
  uint32_t nextCandidate;
  ArgumentCacheEntry ways[ARGUMENT_CACHE_WAYS];
};

enum { SHORT_CALL_UNKNOWN = 0, SHORT_CALL_FOUND, SHORT_CALL_NONE };

struct ArgumentCache {
  uint64_t clock;      // counts lookups; orders the ways by last use
  uint64_t callStart;  // the clock's next value when the current call began
  ArgumentCacheSet sets[ARGUMENT_CACHE_SETS];
  // The way that served the n-th text of the last call that had one there:
  // a loop sends the same names in the same places, and checking that way
  // first spares the hash, on whose result every other load waits. Only a
  // guess, checked like any way.
  ArgumentCacheEntry *hints[ARGUMENT_CACHE_HINTS];
  uint32_t nextHint;  // the place of the current call's next text
  int shortCallState;
  // Short calls made without a frame, up to ARGUMENT_CACHE_FRAME_AFTER_CALLS;
  // then whether making the frame was tried.
  uint32_t callsWithoutFrame;
  int frameTried;
  ShortCall shortCall;  // its holder and frame are global references
                        // owned by the cache, or null
  unsigned char resultBytes[KELVANE_RESULT_BYTES_SIZE];
  FieldSites fieldSites;
  CallMemo memos[CALL_MEMO_SETS * CALL_MEMO_WAYS];
  uint64_t memoClock;  // counts the memos' uses; orders them by last use
  int lastMemo;        // the memo that served the latest call it had
  // Hashes of the latest calls that had no memo, the oldest at
  // nextMemoCandidate; and the count of calls kept, which tells a kept call
  // whether one nested in it was kept too.
  uint32_t memoCandidates[CALL_MEMO_CANDIDATES];
  uint32_t nextMemoCandidate;
  uint32_t keepEpoch;
};

// The last `count` (under eight) bytes of a text as one word, the first
// byte lowest and zeros above the last: what copying them into a cleared
// word gives on a little-endian machine. It is read with whole loads from
// the text itself, because a word that is copied together byte by byte on
// the stack and then read at once stalls the processor's store forwarding,
// which cost more than the rest of the hash.
static uint64_t TailWord(const unsigned char *bytes, size_t count) {
  if (count >= 4) {
    uint32_t low = 0;
    uint32_t high = 0;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + count - 4, 4);
    return low | (static_cast<uint64_t>(high) >> (8 * (8 - count))) << 32;
  }
  uint64_t tail = 0;
  if (count > 0) tail = bytes[0];
  if (count > 1) tail |= static_cast<uint64_t>(bytes[1]) << 8;
  if (count > 2) tail |= static_cast<uint64_t>(bytes[2]) << 16;
  return tail;
}

// Mixes the text and its length into `hash` eight bytes at a time: a name
// costs a few multiplications, where a byte-at-a-time hash would cost one a
// byte. Only ever compared within this process, so byte order does not
// matter.
static uint64_t MixText(uint64_t hash, const char *bytes, size_t length) {
  hash ^= length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  uint64_t tail =
      TailWord(reinterpret_cast<const unsigned char *>(bytes) + i, length - i);
  hash = (hash ^ tail) * 0x94D049BB133111EBull;
  hash ^= hash >> 29;
  return hash;
}

static const uint64_t HASH_SEED = 0x9E3779B97F4A7C15ull;

static uint32_t Fold(uint64_t hash) {
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

static uint32_t HashText(const char *bytes, size_t length) {
  return Fold(MixText(HASH_SEED, bytes, length));
}

// Whether two texts of `length` bytes are the same, compared as the hash
// reads them: names are a few bytes long, where memcmp would cost a call
// through the PLT and its own dispatch on the length for each.
static inline bool SameBytes(const char *a, const char *b, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  return TailWord(reinterpret_cast<const unsigned char *>(a) + i, length - i) ==
         TailWord(reinterpret_cast<const unsigned char *>(b) + i, length - i);
}

static bool IsCandidate(const ArgumentCacheSet *set, uint32_t hash) {
  for (uint32_t candidate : set->candidates)
    if (candidate == hash) return true;
  return false;
}

// A new string that the caller owns, which `*local` then tells.
static jstring NewLocalArgument(JNIEnv *env, const char *bytes, size_t length,
                                bool *local) {
  *local = true;
  return JNU_NewStringNative(env, bytes, length);
}

// Keeps `local` in the set's older way, deleting what that way held. A way
// that handed out its string during the current call keeps it: the caller
// may not have passed that string on yet. Leaves the cache as it was when
// both ways did, or when no global reference can be made.
static void Keep(JNIEnv *env, ArgumentCache *cache, ArgumentCacheSet *set,
                 uint32_t hash, const char *bytes, size_t length,
                 jstring local) {
  ArgumentCacheEntry *victim = nullptr;
  for (ArgumentCacheEntry &way : set->ways) {
    if (way.string != nullptr && way.lastUse >= cache->callStart) continue;
    if (victim == nullptr || way.string == nullptr ||
        (victim->string != nullptr && way.lastUse < victim->lastUse))
      victim = &way;
  }
  if (victim == nullptr) return;
  jstring global = static_cast<jstring>(env->NewGlobalRef(local));
  if (global == nullptr) return;
  if (victim->string != nullptr) env->DeleteGlobalRef(victim->string);
  victim->string = global;
  victim->hash = hash;
  victim->length = static_cast<uint32_t>(length);
  victim->lastUse = cache->clock;
  std::memcpy(victim->bytes, bytes, length);
}

// The context's cache, made on first use by the context's own thread and
// freed with the context; null when memory runs out.
static ArgumentCache *CacheOf(STRUCT_JRST *jrst) {
  ArgumentCache *cache = jrst->argumentCache;
  if (cache != nullptr) return cache;
  cache = static_cast<ArgumentCache *>(AllocResultMemory(sizeof *cache));
  if (cache == nullptr) return nullptr;
  std::memset(cache, 0, sizeof *cache);
  jrst->argumentCache = cache;
  return cache;
}

void BeginArgumentStrings(STRUCT_JRST *jrst) {
  ArgumentCache *cache = jrst->argumentCache;
  if (cache == nullptr) return;
  cache->callStart = cache->clock + 1;
  cache->nextHint = 0;
}

static bool Holds(const ArgumentCacheEntry *way, const char *bytes,
                  size_t length) {
  return way->string != nullptr && way->length == length &&
         SameBytes(way->bytes, bytes, length);
}

// ArgumentString with the context's environment and cache (null when it
// could not be had) looked up by the caller. `*local` (false on entry)
// becomes true for a new local reference, which the caller hands to its
// holder at once; a kept string is borrowed, and the common case of a call
// whose strings are all kept writes nothing.
static inline jstring StringFor(JNIEnv *env, ArgumentCache *cache,
                                const char *bytes, size_t length, bool *local) {
  if (length > ARGUMENT_CACHE_TEXT_SIZE || cache == nullptr)
    return NewLocalArgument(env, bytes, length, local);
  ++cache->clock;
  ArgumentCacheEntry **hint =
      &cache->hints[cache->nextHint++ % ARGUMENT_CACHE_HINTS];
  if (*hint != nullptr && Holds(*hint, bytes, length)) {
    (*hint)->lastUse = cache->clock;
    return (*hint)->string;
  }
  uint32_t hash = HashText(bytes, length);
  ArgumentCacheSet *set = &cache->sets[hash % ARGUMENT_CACHE_SETS];
  for (ArgumentCacheEntry &way : set->ways) {
    if (way.hash == hash && Holds(&way, bytes, length)) {
      way.lastUse = cache->clock;
      *hint = &way;
      return way.string;
    }
  }
  jstring made = NewLocalArgument(env, bytes, length, local);
  if (made == nullptr) return nullptr;
  if (IsCandidate(set, hash))
    Keep(env, cache, set, hash, bytes, length, made);
  else
    set->candidates[set->nextCandidate++ % ARGUMENT_CACHE_CANDIDATES] = hash;
  return made;
}

// The hash of a whole call; an omitted argument mixes in a word of its own,
// where an empty text mixes in its length, 0. 0 when the call's texts do
// not fit a memo.
static uint32_t HashCall(ULONG argc, const RXSTRING *argv) {
  uint64_t hash = HASH_SEED ^ argc;
  size_t total = 0;
  for (ULONG i = 0; i < argc; ++i) {
    if (argv[i].strptr == nullptr) {
      hash = (hash ^ 0xA5A5A5A5A5A5A5A5ull) * 0xBF58476D1CE4E5B9ull;
      continue;
    }
    total += argv[i].strlength;
    if (total > CALL_MEMO_TEXT_SIZE) return 0;
    hash = MixText(hash, argv[i].strptr, argv[i].strlength);
  }
  uint32_t folded = Fold(hash);
  return folded != 0 ? folded : 1;
}

// Whether the memo holds exactly these texts.
static bool HoldsCall(const CallMemo *memo, ULONG argc, const RXSTRING *argv) {
  if (!memo->valid || memo->argc != argc) return false;
  const uint64_t *word = memo->words;
  for (ULONG i = 0; i < argc; ++i) {
    const char *text = argv[i].strptr;
    if (text == nullptr) {
      if (memo->lengths[i] != -1) return false;
      continue;
    }
    size_t length = argv[i].strlength;
    if (memo->lengths[i] != static_cast<int16_t>(length)) return false;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
      uint64_t whole;
      std::memcpy(&whole, text + at, 8);
      if (whole != *word++) return false;
    }
    if (TailWord(reinterpret_cast<const unsigned char *>(text) + at,
                 length - at) != *word++)
      return false;
  }
  return true;
}

CallMemoLookup FindCallMemo(STRUCT_JRST *jrst, ULONG argc,
                            const RXSTRING *argv) {
  CallMemoLookup lookup = {-1, -1, 0};
  ArgumentCache *cache = jrst->argumentCache;
  if (cache == nullptr) return lookup;
  // A loop makes the same call again: the memo that served the last one
  // is tried before the call is hashed.
  CallMemo *last = &cache->memos[cache->lastMemo];
  if (HoldsCall(last, argc, argv)) {
    last->lastUse = ++cache->memoClock;
    lookup.found = cache->lastMemo;
    return lookup;
  }
  uint32_t hash = HashCall(argc, argv);
  if (hash == 0) return lookup;
  int first = static_cast<int>(hash % CALL_MEMO_SETS) * CALL_MEMO_WAYS;
  CallMemo *set = &cache->memos[first];
  for (int way = 0; way < CALL_MEMO_WAYS; ++way) {
    if (set[way].hash == hash && HoldsCall(&set[way], argc, argv)) {
      set[way].lastUse = ++cache->memoClock;
      lookup.found = first + way;
      cache->lastMemo = lookup.found;
      return lookup;
    }
  }
  bool candidate = false;
  for (uint32_t seen : cache->memoCandidates) candidate |= seen == hash;
  if (!candidate) {
    cache->memoCandidates[cache->nextMemoCandidate++ % CALL_MEMO_CANDIDATES] =
        hash;
    return lookup;
  }
  int victim = 0;
  for (int way = 1; way < CALL_MEMO_WAYS && set[victim].valid; ++way)
    if (!set[way].valid || set[way].lastUse < set[victim].lastUse) victim = way;
  set[victim].valid = 0;
  set[victim].hash = hash;
  lookup.keep = first + victim;
  lookup.epoch = ++cache->keepEpoch;
  return lookup;
}

void FillCallMemo(STRUCT_JRST *jrst, const CallMemoLookup &lookup, ULONG argc,
                  const RXSTRING *argv) {
  ArgumentCache *cache = jrst->argumentCache;
  if (lookup.keep < 0 || cache == nullptr || cache->keepEpoch != lookup.epoch)
    return;
  CallMemo *memo = &cache->memos[lookup.keep];
  uint64_t *word = memo->words;
  for (ULONG i = 0; i < argc; ++i) {
    const char *text = argv[i].strptr;
    if (text == nullptr) {
      memo->lengths[i] = -1;
      continue;
    }
    size_t length = argv[i].strlength;
    memo->lengths[i] = static_cast<int16_t>(length);
    size_t at = 0;
    for (; at + 8 <= length; at += 8) std::memcpy(word++, text + at, 8);
    *word++ = TailWord(reinterpret_cast<const unsigned char *>(text) + at,
                       length - at);
  }
  memo->argc = argc;
  memo->lastUse = ++cache->memoClock;
  memo->valid = 1;
  cache->lastMemo = lookup.keep;
}

jstring ArgumentString(STRUCT_JRST *jrst, const char *bytes, size_t length,
                       LocalRef<jstring> *owned) {
  bool local = false;
  jstring string = StringFor(jrst->env, CacheOf(jrst), bytes, length, &local);
  if (local) *owned = LocalRef<jstring>(jrst->env, string);
  return string;
}

ULONG ArgumentStrings(STRUCT_JRST *jrst, ULONG argc, const RXSTRING *argv,
                      jstring *strings, ArgumentRefs *owned) {
  JNIEnv *env = jrst->env;
  ArgumentCache *cache = CacheOf(jrst);
  ULONG made = 0;
  for (; made < argc; ++made) {
    strings[made] = nullptr;
    if (argv[made].strptr == nullptr) continue;
    bool local = false;
    strings[made] =
        StringFor(env, cache, argv[made].strptr, argv[made].strlength, &local);
    if (local) owned->Hold(strings[made]);
    if (strings[made] == nullptr) break;
  }
  return made;
}

// The class among the peer's class and its superclasses that declares the
// static callBSF, with its id; none when no class does. GetStaticMethodID
// finds only a class's own static methods, so the classes are asked one by
// one; each failed look-up's NoSuchMethodError is cleared.
static LocalRef<jclass> FindShortCall(JNIEnv *env, jobject peer,
                                      jmethodID *method) {
  LocalRef<jclass> type(env, env->GetObjectClass(peer));
  while (type) {
    *method = env->GetStaticMethodID(type.get(), KELVANE_METHOD_CALL_BSF,
                                     KELVANE_SIG_CALL_BSF);
    if (*method != nullptr) return type;
    env->ExceptionClear();
    type = LocalRef<jclass>(env, env->GetSuperclass(type.get()));
  }
  return type;
}

// The frame's method for `count` arguments; 0 with a NoSuchMethodError
// pending when the class has none.
static jmethodID FrameCallOf(JNIEnv *env, jclass type, int count) {
  FrameCallMember member;
  SpellFrameCall(count, &member);
  return env->GetMethodID(type, member.name, member.signature);
}

// The context's call frame from the short call's class, over the cache's
// result buffer, with its methods, when texts cross in a way that lets Java
// hand short ones back as bytes. Without either, or when the frame cannot
// be made, the calls go through callBSF and return their results as
// strings. Leaves no Java exception pending.
static void MakeCallFrame(JNIEnv *env, ArgumentCache *cache) {
  ShortCall *call = &cache->shortCall;
  if (!JNU_AsciiCrossesAsItself(env)) {
    env->ExceptionClear();
    return;
  }
  jmethodID factory = env->GetStaticMethodID(
      call->holder, KELVANE_METHOD_CALL_FRAME, KELVANE_SIG_CALL_FRAME);
  LocalRef<jobject> buffer, frame;
  LocalRef<jclass> type;
  if (factory != nullptr)
    buffer = LocalRef<jobject>(
        env, env->NewDirectByteBuffer(cache->resultBytes,
                                      sizeof cache->resultBytes));
  if (buffer)
    frame = LocalRef<jobject>(
        env, env->CallStaticObjectMethod(call->holder, factory, buffer.get()));
  if (frame && !env->ExceptionCheck())
    type = LocalRef<jclass>(env, env->GetObjectClass(frame.get()));
  int found = static_cast<bool>(type);
  for (int n = 0; found && n <= KELVANE_SHORT_CALL_ARGUMENTS; ++n) {
    call->frameCalls[n] = FrameCallOf(env, type.get(), n);
    found = call->frameCalls[n] != nullptr;
  }
  if (found) call->frame = env->NewGlobalRef(frame.get());
  if (call->frame != nullptr) {
    call->resultBytes = cache->resultBytes;
    call->fieldSites = &cache->fieldSites;
    int memos = 1;
    for (int n = 0; memos && n <= KELVANE_SHORT_CALL_ARGUMENTS; ++n) {
      FrameCallMember member;
      SpellFrameMemo(n, &member);
      call->memoCalls[n] =
          env->GetMethodID(type.get(), member.name, member.signature);
      memos = call->memoCalls[n] != nullptr;
    }
    if (memos)
      call->keepAs = env->GetFieldID(type.get(), KELVANE_FIELD_KEEP_AS,
                                     KELVANE_SIG_KEEP_AS);
  }
  env->ExceptionClear();
}

int ShortCallOf(STRUCT_JRST *jrst, const ShortCall **call) {
  ArgumentCache *cache = CacheOf(jrst);
  if (cache == nullptr) return 0;
  if (cache->shortCallState == SHORT_CALL_UNKNOWN) {
    JNIEnv *env = jrst->env;
    jmethodID found = nullptr;
    LocalRef<jclass> type = FindShortCall(env, jrst->rexxAndJava, &found);
    cache->shortCall.holder =
        type ? static_cast<jclass>(env->NewGlobalRef(type.get())) : nullptr;
    cache->shortCall.method = found;
    cache->shortCallState =
        cache->shortCall.holder != nullptr ? SHORT_CALL_FOUND : SHORT_CALL_NONE;
  }
  if (cache->shortCallState == SHORT_CALL_FOUND && !cache->frameTried &&
      ++cache->callsWithoutFrame >= ARGUMENT_CACHE_FRAME_AFTER_CALLS) {
    cache->frameTried = 1;
    MakeCallFrame(jrst->env, cache);
  }
  *call = &cache->shortCall;
  return cache->shortCallState == SHORT_CALL_FOUND;
}

void ReleaseArgumentCache(STRUCT_JRST *jrst) {
  ArgumentCache *cache = jrst->argumentCache;
  if (cache == nullptr) return;
  jrst->argumentCache = nullptr;
  JNIEnv *env = nullptr;
  if (jrst->jvm != nullptr && jrst->jvm->GetEnv(reinterpret_cast<void **>(&env),
                                                JNI_VERSION_1_2) != JNI_OK)
    env = nullptr;
  if (env != nullptr) {
    for (ArgumentCacheSet &set : cache->sets)
      for (ArgumentCacheEntry &way : set.ways)
        if (way.string != nullptr) env->DeleteGlobalRef(way.string);
    if (cache->shortCall.holder != nullptr)
      env->DeleteGlobalRef(cache->shortCall.holder);
    if (cache->shortCall.frame != nullptr)
      env->DeleteGlobalRef(cache->shortCall.frame);
    ReleaseFieldSites(env, &cache->fieldSites);
  }
  FreeResultMemory(cache);
}
