// Length-prefixed blocks and strings read from a file of random bytes until the first
// failure: no claimed length may be allocated beyond the file or read past the block.
#include <unistd.h>

#include <cstring>

#include "korvos/files/file_handles.h"
#include "korvos/files/memory.h"
#include "support/fuzz_support.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileHandle f = fuzz::MemoryFile(data, size);
  if (f < 0) return 0;
  for (int step = 0; step < 64; ++step) {
    int32_t before = FileGetPosition(f);
    int32_t status;
    void* block = nullptr;
    int kind = before >= 0 && static_cast<size_t>(before) < size ? data[before] % 3 : step % 3;
    if (kind == 0) {
      status = FileReadBlock32(f, &block);
    } else if (kind == 1) {
      status = FileReadBlock16(f, &block);
    } else {
      char* text = nullptr;
      status = FileReadString16(f, &text);
      if (status == KS_OK) KORVO_FUZZ_CHECK(text[MemSize(text) - 1] == 0);
      block = text;
    }
    if (status != KS_OK) {
      KORVO_FUZZ_CHECK(block == nullptr);
      KORVO_FUZZ_CHECK(status == KS_END_OF_FILE || status == KS_OUT_OF_MEMORY);
      break;
    }
    // The block holds exactly the bytes after the prefix.
    uint32_t prefix = kind == 0 ? 4 : 2;
    uint32_t n = MemSize(block) - (kind == 2 ? 1 : 0);
    KORVO_FUZZ_CHECK(static_cast<size_t>(before) + prefix + n <= size);
    KORVO_FUZZ_CHECK(n == 0 || std::memcmp(block, data + before + prefix, n) == 0);
    MemFree(&block);
  }
  close(static_cast<int>(f));
  return 0;
}
