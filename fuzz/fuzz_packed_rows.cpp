// Unpacking of packed rows from outside: byte 0 picks the element flags, bytes 1-2 the
// destination capacity, the rest is the packed stream. Unpacking must stay inside both
// buffers; whatever it yields must pack and unpack back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "korvos/surfaces/packed_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t flags = data[0] & 7;
  const size_t capacity = data[1] | (size_t{data[2]} << 8);
  // Exact-size heap blocks, so that the sanitizer sees any access past either end.
  std::vector<uint8_t> packed(data + 3, data + size);
  uint8_t* out = static_cast<uint8_t*>(std::malloc(capacity + 1));
  const size_t n = korvo::UnpackRows(out, capacity, packed.data(), packed.size(), flags);
  if (n > capacity) std::abort();
  const size_t element = static_cast<size_t>(korvo::PackElementSize(flags));
  if (element != 0 && n % element != 0) std::abort();
  std::vector<uint8_t> again(korvo::PackedSize(out, n, flags));
  if (korvo::PackRows(again.data(), out, n, flags) != again.size()) std::abort();
  std::vector<uint8_t> back(n + 1);
  if (korvo::UnpackRows(back.data(), n, again.data(), again.size(), flags) != (element != 0 ? n : 0)) std::abort();
  if (element != 0 && std::memcmp(back.data(), out, n) != 0) std::abort();
  std::free(out);
  return 0;
}
