// The two halves of the codec between Rexx bytes and Java's UTF-16 units
// while texts cross as UTF-8: well-formed UTF-8 becomes its characters, and
// every other byte 0x80..0xFF becomes the unit U+DC80..U+DCFF that stands
// for it, so that any byte string comes back from Java as it went. The
// JNU_ helpers use them; they are apart for the codec's own checks.
#ifndef KELVANE_TEXT_CODEC_H
#define KELVANE_TEXT_CODEC_H

#include <jni.h>

#include <cstddef>

// Decodes `length` bytes into `units`, which has room for `length` units
// (no byte gives more than one unit). Returns the number of units.
size_t DecodeRexxBytes(const unsigned char *bytes, size_t length, jchar *units);

// Encodes `count` units as Rexx bytes into `out`, or only counts them when
// `out` is null. Returns the number of bytes.
size_t EncodeUnits(const jchar *units, size_t count, unsigned char *out);

#endif
