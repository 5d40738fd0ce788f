// DecompressFileToMemBounded with a capacity taken from the input, and the legacy
// DecompressFileToMem into a block of the size it assumes: never a write past the capacity.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "korvos/files/compression.h"
#include "korvos/files/file_handles.h"
#include "support/fuzz_support.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int32_t capacity = static_cast<int32_t>((data[0] | (data[1] << 8)) * 16);
  constexpr size_t kGuard = 64;
  std::vector<uint8_t> dest(static_cast<size_t>(capacity) + kGuard, 0xA5);
  FileHandle f = fuzz::MemoryFile(data + 2, size - 2);
  if (f < 0) return 0;
  int32_t status = DecompressFileToMemBounded(dest.data(), capacity, f, -1);
  KORVO_FUZZ_CHECK(status == KS_OK || status == KS_NO_BUFFER || status == KS_STREAM_FULL ||
                   status == KS_END_OF_FILE);
  for (size_t i = 0; i < kGuard; ++i) KORVO_FUZZ_CHECK(dest[static_cast<size_t>(capacity) + i] == 0xA5);

  // The legacy form treats its destination as 0x7FFFFFF bytes; give it that much address
  // space (only touched pages cost memory).
  static void* big = mmap(nullptr, 0x7FFFFFF, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (big != MAP_FAILED) {
    KORVO_FUZZ_CHECK(FileSeekBegin(f, 0) == 0);
    int32_t legacy = DecompressFileToMem(big, f, static_cast<int32_t>(size - 2));
    KORVO_FUZZ_CHECK(legacy == KS_OK || legacy == KS_NO_BUFFER || legacy == KS_STREAM_FULL ||
                     legacy == KS_END_OF_FILE);
    if (status == KS_OK) KORVO_FUZZ_CHECK(legacy == KS_OK);
  }
  close(static_cast<int>(f));
  return 0;
}
