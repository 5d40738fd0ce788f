// DecompressFileToFile and DecompressMemToFile from random bytes: both give the same status
// and write the same bytes.
#include <unistd.h>

#include <string>

#include "korvos/files/compression.h"
#include "korvos/files/file_handles.h"
#include "support/fuzz_support.h"

using namespace korvo;

namespace {

// Returns the whole file as a string, empty when the length is zero or negative. It moves the file
// position, rewinding first because the writes before it may have left the position at the end.
std::string Contents(FileHandle f) {
  std::string out;
  int32_t length = FileGetLength(f);
  if (length <= 0) return out;
  out.resize(static_cast<size_t>(length));
  FileSeekBegin(f, 0);
  KORVO_FUZZ_CHECK(FileRead(f, out.data(), static_cast<uint32_t>(length)) == KS_OK);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileHandle src = fuzz::MemoryFile(data, size);
  FileHandle out1 = fuzz::MemoryFile(nullptr, 0);
  FileHandle out2 = fuzz::MemoryFile(nullptr, 0);
  if (src >= 0 && out1 >= 0 && out2 >= 0) {
    int32_t a = DecompressFileToFile(out1, src, static_cast<int32_t>(size));
    int32_t b = DecompressMemToFile(out2, data, static_cast<int32_t>(size));
    KORVO_FUZZ_CHECK(a == b);
    KORVO_FUZZ_CHECK(a == KS_OK || a == KS_NO_BUFFER || a == KS_END_OF_FILE);
    // Compared whatever the status, so output written before a failure must match too.
    KORVO_FUZZ_CHECK(Contents(out1) == Contents(out2));
  }
  // Runs even when one of the three files could not be created, so those that were opened are
  // still closed.
  for (FileHandle f : {src, out1, out2}) {
    if (f >= 0) close(static_cast<int>(f));
  }
  return 0;
}
