// AddImage on sources from outside: bytes 0-7 give the display format, width, height and
// flags (source format, mask, runs, packing, alpha, run block); the rest is the source. A
// refused source adds nothing; an accepted image is used in every way.
#include <cstdlib>
#include <vector>

#include "bank_fuzz_app.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  fuzz::FuzzApp f(data[0]);
  const int32_t w = 1 + (data[1] & 0x3F), h = 1 + (data[2] & 0x1F);
  const uint32_t flags = data[3] | (uint32_t{data[4]} << 8);
  std::vector<uint8_t> source(data + 8, data + size);
  LogPalette palette{};
  palette.version = kPaletteVersion;
  palette.count = 256;
  const int32_t id = AddImage(&f.app, w, h, data[5], data[6], 0, 0, data[7] * 0x30507u, flags, source.data(),
                              source.size(), (data[7] & 1) ? &palette : nullptr);
  if (id != 0) fuzz::Exercise(&f.app, id);
  return 0;
}
