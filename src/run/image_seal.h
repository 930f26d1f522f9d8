// The seal of a tokenised image that leaves the library for Java.
//
// An image is code: Regina runs the tree it describes without checking it,
// and a single changed byte can make Regina crash or run something else. So
// every image the library hands out carries a seal after Regina's bytes: the
// versions of Regina and Kelvane that made it, the length of Regina's part
// and a hash over all of it (byte_hash.h). An image is run only when its
// seal is whole and names this Regina and this Kelvane. The hash finds
// bytes changed by accident (a truncated file, a bad copy, a stray write); it
// is no signature, so an image must come from a source as trusted as a
// class file is.
#ifndef KELVANE_IMAGE_SEAL_H
#define KELVANE_IMAGE_SEAL_H

#include <cstddef>

enum {
  // Bytes that the seal adds after Regina's image.
  IMAGE_SEAL_BYTES = 128
};

// Writes the seal of Regina's image `image` (`imageLength` bytes) into
// `seal`, which has room for IMAGE_SEAL_BYTES.
void SealImage(const char *image, size_t imageLength, char *seal);

// Checks a sealed image of `length` bytes. Returns null when it is whole and
// made here, with the length of Regina's part, which begins at `sealed`, in
// `imageLength`; otherwise why it is refused, a text that begins "not a
// tokenised Rexx image" and stays valid until the thread's next call.
const char *CheckSealedImage(const char *sealed, size_t length,
                             size_t *imageLength);

#endif
