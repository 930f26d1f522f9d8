// A fast 64-bit hash of a byte string, for telling byte strings apart: the
// image cache finds sources by it, and an image's seal checks its bytes with
// it. It is no cryptographic hash: it finds changed bytes, not forged ones.
#ifndef KELVANE_BYTE_HASH_H
#define KELVANE_BYTE_HASH_H

#include <cstddef>
#include <cstdint>

// Every step of the hash is a bijection of its state, so bytes changed in
// one stretch always give another hash; changes in several stretches give
// the same hash with a chance of about 2^-64.
uint64_t HashBytes(const void *data, size_t length, uint64_t seed);

#endif
