// The byte hash of byte_hash.h: two lanes of multiply-and-rotate rounds over
// 16 bytes at a step, joined and finished with a 64-bit avalanche.
#include "text/byte_hash.h"

#include <cstring>

static const uint64_t K1 = 0x9e3779b185ebca87ull;
static const uint64_t K2 = 0xc2b2ae3d27d4eb4full;

static inline uint64_t Rotate(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

static inline uint64_t Word(const unsigned char *p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Each round is a bijection of the lane for a fixed word, and of the word
// for a fixed lane (K1 and K2 are odd).
static inline uint64_t Round(uint64_t lane, uint64_t word, uint64_t k, int r) {
  return Rotate(lane ^ (word * k), r) * K1;
}

static inline uint64_t Avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

uint64_t HashBytes(const void *data, size_t length, uint64_t seed) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  uint64_t a = seed ^ K2;
  uint64_t b = Rotate(seed, 32) ^ K1;
  size_t left = length;
  for (; left >= 16; p += 16, left -= 16) {
    a = Round(a, Word(p), K2, 31);
    b = Round(b, Word(p + 8), K1, 29);
  }
  // The last bytes, zero-filled; the length below tells them from zeros.
  unsigned char last[16] = {0};
  std::memcpy(last, p, left);
  a = Round(a, Word(last), K2, 31);
  b = Round(b, Word(last + 8), K1, 29);
  return Avalanche(a ^ Rotate(b, 23) ^ (static_cast<uint64_t>(length) * K2));
}
