// The seal of image_seal.h. Its layout, after Regina's bytes:
//   64 bytes  the running Regina's version text, zero-filled
//   32 bytes  "Kelvane " and the library's release, zero-filled
//    8 bytes  the length of Regina's part, least significant byte first
//    8 bytes  the hash of Regina's part and of the 104 bytes above
//   16 bytes  the seal's mark
// The mark comes last, so that bytes without a seal are told apart before
// anything else is read.
#include "run/image_seal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/run_platform.h"
#include "text/byte_hash.h"

enum {
  REGINA_FIELD = 0,
  REGINA_FIELD_BYTES = 64,
  KELVANE_FIELD = 64,
  KELVANE_FIELD_BYTES = 32,
  LENGTH_FIELD = 96,
  HASH_FIELD = 104,
  MARK_FIELD = 112,
  MARK_BYTES = 16,
  // Regina's own image opens and closes with a 32-byte mark.
  REGINA_MARK_BYTES = 32
};

static const char sealMark[MARK_BYTES] = "Kelvane sealed\n";
static const char reginaMark[] = "Regina's Internal Format\r\n";

static void PutField(char *field, size_t size, const char *text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

static void PutNumber(char *field, uint64_t value) {
  for (int i = 0; i < 8; ++i) field[i] = static_cast<char>(value >> (8 * i));
}

static uint64_t GetNumber(const char *field) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(field[i]);
  return value;
}

static uint64_t SealHash(const char *image, size_t imageLength,
                         const char *seal) {
  return HashBytes(seal, HASH_FIELD, HashBytes(image, imageLength, 0));
}

// The version fields of a seal made now.
static void PutVersions(char *seal) {
  PutField(seal + REGINA_FIELD, REGINA_FIELD_BYTES, InterpreterVersion());
  PutField(seal + KELVANE_FIELD, KELVANE_FIELD_BYTES,
           "Kelvane " KELVANE_RELEASE);
}

void SealImage(const char *image, size_t imageLength, char *seal) {
  PutVersions(seal);
  PutNumber(seal + LENGTH_FIELD, imageLength);
  PutNumber(seal + HASH_FIELD, SealHash(image, imageLength, seal));
  std::memcpy(seal + MARK_FIELD, sealMark, MARK_BYTES);
}

static std::string FieldText(const char *field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// The refusal of an image made by other versions, kept for the thread until
// its next refusal.
static const char *OtherVersions(const char *seal, const char *ours) {
  static thread_local std::string text;
  text = "not a tokenised Rexx image for this interpreter: it was made by " +
         FieldText(seal + REGINA_FIELD, REGINA_FIELD_BYTES) + " and " +
         FieldText(seal + KELVANE_FIELD, KELVANE_FIELD_BYTES) + ", this is " +
         FieldText(ours + REGINA_FIELD, REGINA_FIELD_BYTES) + " and " +
         FieldText(ours + KELVANE_FIELD, KELVANE_FIELD_BYTES) +
         "; make it again from its source";
  return text.c_str();
}

const char *CheckSealedImage(const char *sealed, size_t length,
                             size_t *imageLength) {
  *imageLength = 0;
  if (length < IMAGE_SEAL_BYTES + 2 * REGINA_MARK_BYTES ||
      std::memcmp(sealed + length - MARK_BYTES, sealMark, MARK_BYTES) != 0)
    return "not a tokenised Rexx image: the bytes lack the seal that the "
           "library puts on every image it makes (they were cut, or made "
           "otherwise)";
  const char *seal = sealed + length - IMAGE_SEAL_BYTES;
  size_t image = length - IMAGE_SEAL_BYTES;
  if (GetNumber(seal + LENGTH_FIELD) != image ||
      GetNumber(seal + HASH_FIELD) != SealHash(sealed, image, seal))
    return "not a tokenised Rexx image: its bytes have changed since it was "
           "made (the check of its bytes does not match)";
  char ours[HASH_FIELD];
  PutVersions(ours);
  if (std::memcmp(ours, seal, LENGTH_FIELD) != 0)
    return OtherVersions(seal, ours);
  // A seal is only ever made on Regina's own image, which has its mark at
  // both ends; checked all the same, as the hash is no proof of origin.
  if (std::memcmp(sealed, reginaMark, sizeof reginaMark - 1) != 0 ||
      std::memcmp(sealed + image - REGINA_MARK_BYTES, reginaMark,
                  sizeof reginaMark - 1) != 0)
    return "not a tokenised Rexx image: the bytes lack the interpreter's "
           "mark \"Regina's Internal Format\" at their start and end";
  *imageLength = image;
  return nullptr;
}
