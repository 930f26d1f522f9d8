// libFuzzer target: the codec between Rexx bytes and Java units. Any byte
// string decodes into at most as many units and encodes back to itself; the
// encoder's count matches what it writes; and any units (lone surrogates
// too) encode into bytes whose decoding encodes to those bytes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<jchar> units(size + 1);
  size_t count = DecodeRexxBytes(data, size, units.data());
  if (count > size) std::abort();
  size_t length = EncodeUnits(units.data(), count, nullptr);
  std::vector<unsigned char> back(length + 1);
  if (EncodeUnits(units.data(), count, back.data()) != length) std::abort();
  if (length != size || std::memcmp(back.data(), data, size) != 0) std::abort();

  // The same bytes read as UTF-16 units.
  std::vector<jchar> raw(size / 2 + 1);
  std::memcpy(raw.data(), data, size / 2 * 2);
  size_t bytes = EncodeUnits(raw.data(), size / 2, nullptr);
  std::vector<unsigned char> encoded(bytes + 1);
  if (EncodeUnits(raw.data(), size / 2, encoded.data()) != bytes) std::abort();
  std::vector<jchar> again(bytes + 1);
  size_t againCount = DecodeRexxBytes(encoded.data(), bytes, again.data());
  std::vector<unsigned char> twice(bytes + 1);
  if (EncodeUnits(again.data(), againCount, twice.data()) != bytes ||
      std::memcmp(twice.data(), encoded.data(), bytes) != 0)
    std::abort();
  return 0;
}
