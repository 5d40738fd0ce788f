// Runs one program of stream reads on three streams over the same random bytes: a memory
// stream, a buffered file stream attached to a file, and one attached to the same range.
// Every operation must give the same status, values and bytes on all three.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "korvos/files/streams.h"
#include "support/fuzz_support.h"

using namespace korvo;

namespace {

struct Outcome {
  int32_t status = 0;
  int64_t value = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const Outcome& o) const { return status == o.status && value == o.value && bytes == o.bytes; }
};

Outcome Run(CInputFile* in, uint8_t op, uint32_t arg) {
  Outcome r;
  switch (op % 12) {
    case 0: { uint8_t v = 0xA5; r.status = in->ReadByte(&v); r.value = v; break; }
    case 1: { uint16_t v = 0xA5A5; r.status = in->ReadWord(&v); r.value = v; break; }
    case 2: { uint32_t v = 0xA5A5A5A5; r.status = in->ReadDword(&v); r.value = v; break; }
    case 3: { uint16_t v = 0xA5A5; r.status = in->ReadWordBE(&v); r.value = v; break; }
    case 4: { uint32_t v = 0xA5A5A5A5; r.status = in->ReadDwordBE(&v); r.value = v; break; }
    case 5: { int32_t v = -7; r.status = in->ReadLongBE(&v); r.value = v; break; }
    case 6: {
      std::vector<uint16_t> v(arg % 64, 0x5A5A);
      r.status = in->ReadWordsBE(v.data(), static_cast<uint32_t>(v.size()));
      // Only a successful read promises the contents; after a short read the byte count is
      // what the position says.
      if (r.status == KS_OK) r.bytes.assign(reinterpret_cast<uint8_t*>(v.data()), reinterpret_cast<uint8_t*>(v.data() + v.size()));
      break;
    }
    case 7: {
      std::vector<uint32_t> v(arg % 64, 0x5A5A5A5A);
      r.status = in->ReadDwords(v.data(), static_cast<uint32_t>(v.size()));
      if (r.status == KS_OK) r.bytes.assign(reinterpret_cast<uint8_t*>(v.data()), reinterpret_cast<uint8_t*>(v.data() + v.size()));
      break;
    }
    case 8: {
      uint32_t n = (arg * 97u) % 40000u;
      std::vector<uint8_t> v(n);
      uint32_t got = 0xFFFFFFFF;
      r.status = in->Read(v.data(), n, &got);
      KORVO_FUZZ_CHECK(got <= n);
      r.value = got;
      r.bytes.assign(v.begin(), v.begin() + got);
      break;
    }
    case 9: {
      int32_t offset = (arg & 0x8000) ? static_cast<int32_t>(arg * 2654435761u) : static_cast<int8_t>(arg) * 37;
      // Origins 0-2 only: for other origins the memory stream keeps its position and the
      // buffered one goes to its window start, by design.
      r.value = in->Seek(offset, static_cast<int32_t>((arg >> 8) % 3));
      break;
    }
    case 10: {
      uint32_t n = (arg & 0x8000) ? arg * 65537u : arg % 300;
      auto* block = static_cast<uint8_t*>(in->GetBlock(n));
      r.value = block != nullptr;
      if (block != nullptr) {
        r.bytes.assign(block, block + n);
        in->FreeBlock(block);
      }
      break;
    }
    default: r.value = (static_cast<int64_t>(in->GetPosition()) << 32) | static_cast<uint32_t>(in->GetLength()); break;
  }
  KORVO_FUZZ_CHECK(in->GetPosition() >= 0);
  KORVO_FUZZ_CHECK(in->GetPosition() <= in->GetLength() || in->GetLength() == 0);
  r.value ^= static_cast<int64_t>(in->GetPosition()) << 40;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t programBytes = std::min<size_t>(size - 1, static_cast<size_t>(data[0]) * 3);
  const uint8_t* program = data + 1;
  const uint8_t* body = program + programBytes;
  size_t bodySize = size - 1 - programBytes;

  CInputMemFile mem;
  if (mem.OpenMemory(body, static_cast<uint32_t>(bodySize)) != KS_OK) return 0;
  FileHandle f1 = fuzz::MemoryFile(body, bodySize);
  FileHandle f2 = fuzz::MemoryFile(body, bodySize);
  if (f1 < 0 || f2 < 0) return 0;
  {
    CInputBufFile attached, ranged;
    KORVO_FUZZ_CHECK(attached.Attach(f1) == KS_OK);
    KORVO_FUZZ_CHECK(ranged.AttachRange(f2, 0, static_cast<int32_t>(bodySize)) == KS_OK);
    fuzz::Input in(program, programBytes);
    while (!in.empty()) {
      uint8_t op = in.Byte();
      uint32_t arg = in.Word();
      Outcome a = Run(&mem, op, arg);
      Outcome b = Run(&attached, op, arg);
      Outcome c = Run(&ranged, op, arg);
      KORVO_FUZZ_CHECK(a == b);
      KORVO_FUZZ_CHECK(a == c);
    }
    KORVO_FUZZ_CHECK(attached.Detach() == f1);
  }
  close(static_cast<int>(f1));
  close(static_cast<int>(f2));
  return 0;
}
