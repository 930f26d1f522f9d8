// libFuzzer target: the check of sealed images. Any bytes are checked
// without reading past them; bytes are only accepted when they carry a
// seal made here; and the input, sealed here as if Regina had made it, is
// accepted, and refused again once any one of its bytes is changed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run/image_seal.h"

static const char reginaMark[32] = "Regina's Internal Format\r\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t imageLength = 0;
  // Bytes of their own size, so that AddressSanitizer sees a read past them.
  std::vector<char> bytes(data, data + size);
  const char *refused = CheckSealedImage(bytes.data(), size, &imageLength);
  if (refused == nullptr && imageLength + IMAGE_SEAL_BYTES != size)
    std::abort();
  if (refused != nullptr &&
      std::strncmp(refused, "not a tokenised Rexx image", 26) != 0)
    std::abort();

  // The input between Regina's marks, sealed.
  std::vector<char> image(sizeof reginaMark);
  std::memcpy(image.data(), reginaMark, sizeof reginaMark);
  image.insert(image.end(), data, data + size);
  image.insert(image.end(), reginaMark, reginaMark + sizeof reginaMark);
  size_t length = image.size();
  image.resize(length + IMAGE_SEAL_BYTES);
  SealImage(image.data(), length, image.data() + length);
  if (CheckSealedImage(image.data(), image.size(), &imageLength) != nullptr ||
      imageLength != length)
    std::abort();
  if (size >= 2) {
    size_t offset =
        (static_cast<size_t>(data[0]) << 8 | data[1]) % image.size();
    image[offset] = static_cast<char>(image[offset] ^ (data[size - 1] | 1));
    if (CheckSealedImage(image.data(), image.size(), &imageLength) == nullptr)
      std::abort();
  }
  return 0;
}
