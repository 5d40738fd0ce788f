// DecompressStream from random bytes into a fixed buffer and into a growable one: a clear
// status, never a write past the fixed buffer, and both agree on the status and on what a
// success produced.
#include <cstring>
#include <vector>

#include "korvos/files/compression.h"
#include "support/fuzz_support.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int32_t kCapacity = 1 << 20;
  constexpr size_t kGuard = 64;
  static std::vector<uint8_t> fixed(kCapacity + kGuard);
  std::memset(fixed.data() + kCapacity, 0xA5, kGuard);

  CInputMemFile in;
  if (in.OpenMemory(data, static_cast<uint32_t>(size)) != KS_OK) return 0;
  COutputMemFile bounded;
  bounded.Attach(fixed.data(), kCapacity);
  int32_t status = DecompressStream(&bounded, &in, -1);
  KORVO_FUZZ_CHECK(status == KS_OK || status == KS_NO_BUFFER || status == KS_STREAM_FULL ||
                   status == KS_END_OF_FILE);
  for (size_t i = 0; i < kGuard; ++i) KORVO_FUZZ_CHECK(fixed[kCapacity + i] == 0xA5);

  if (status != KS_STREAM_FULL) {
    CInputMemFile again;
    again.OpenMemory(data, static_cast<uint32_t>(size));
    COutputMemFile grown;
    int32_t second = DecompressStream(&grown, &again, static_cast<int32_t>(size));
    KORVO_FUZZ_CHECK(second == status);
    // After an error the partial output depends on where the batches fell; a success must
    // give the same bytes.
    if (status == KS_OK) {
      KORVO_FUZZ_CHECK(grown.GetLength() == bounded.GetLength());
      KORVO_FUZZ_CHECK(grown.GetLength() == 0 || std::memcmp(grown.base, fixed.data(), grown.GetLength()) == 0);
    }
  }
  return 0;
}
