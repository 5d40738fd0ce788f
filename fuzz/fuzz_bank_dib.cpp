// Images made from packed bitmaps from outside: byte 0 picks the display format, byte 1 the
// flags (alpha plane, sharing), the rest is the bitmap. Refused bitmaps add nothing; accepted
// ones are used in every way.
#include <cstdlib>
#include <vector>

#include "bank_fuzz_app.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::FuzzApp f(data[0]);
  const uint32_t flags = ((data[1] & 1) ? AI_ALPHA : 0) | ((data[1] & 2) ? AI_SHARE : 0);
  std::vector<uint8_t> dib(data + 2, data + size);
  ImagePoints points{};
  points.hotSpotX = static_cast<int16_t>(data[1]);
  const int32_t id = AddImageFromDIB(&f.app, &points, dib.data(), dib.size(), data[1] * 0x10101u, flags);
  if (id != 0) fuzz::Exercise(&f.app, id);
  FillDIB(dib.data(), dib.size(), 0x123456);
  RemapDIBToApp(dib.data(), dib.size(), &f.app, nullptr);
  return 0;
}
