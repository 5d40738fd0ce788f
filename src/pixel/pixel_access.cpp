// Single-pixel kernels (slots 0 and 1). They are the pixel rules themselves, so every path
// uses these same functions.
#include "korvos/pixel/conversions.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {

namespace {
const PaletteEntry kNoPaletteEntries[256] = {};

template <class D>
void WritePixelT(const SurfaceDesc* d, int32_t x, int32_t y, RGBColour colour) {
  uint8_t* p = d->PixelAddress(x, y);
  if constexpr (D::kClass == 0) {
    // Bit 24 marks the low byte as an index to be stored as it is.
    *p = (colour & 0x1000000) ? static_cast<uint8_t>(colour) : static_cast<uint8_t>(ColourToIndex(d->palette, colour));
  } else if constexpr (D::kClass == 4) {
    Depth24::IO::Store(p, D::Pack(colour));  // the fourth byte keeps its value
  } else {
    D::IO::Store(p, D::Pack(colour));
  }
}

template <class D>
uint32_t ReadPixelT(const SurfaceDesc* d, int32_t x, int32_t y) {
  const uint8_t* p = d->PixelAddress(x, y);
  if constexpr (D::kClass == 0) {
    return *p;
  } else {
    return D::Unpack(D::IO::Load(p));
  }
}

template <class D>
void InstallOne(PixelKernelTable& t) {
  t.WritePixel = WritePixelT<D>;
  t.ReadPixel = ReadPixelT<D>;
}
}  // namespace

const PaletteEntry* PaletteEntriesOf(const SharedPalette* palette) {
  return palette != nullptr ? palette->entries : kNoPaletteEntries;
}

void InstallPixelAccess(PixelKernelTable* tables) {
  InstallOne<Depth8>(tables[0]);
  InstallOne<Depth15>(tables[1]);
  InstallOne<Depth16>(tables[2]);
  InstallOne<Depth24>(tables[3]);
  InstallOne<Depth32>(tables[4]);
}

}  // namespace korvo::pixel
