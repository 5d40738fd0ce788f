// Blits that combine each pixel through a caller's blend function (slots 7 and 8). The cost
// is the call per pixel, so there is one implementation for every path.
#include "korvos/pixel/conversions.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {
namespace {

template <class D, bool kSkipTransparent>
void BlendBlit(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
               int32_t width, int32_t height, BlendFunction blend, uintptr_t user) {
  using IO = typename D::IO;
  const uint32_t key = TransparentOf<D::kBytes>(src);
  // 8-bit: both indices are read as colours of the destination's palette.
  const PaletteEntry* entries = PaletteEntriesOf(dst->palette);
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* out = dst->PixelAddress(dx, dy + j);
    const uint8_t* in = src->PixelAddress(sx, sy + j);
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t s = IO::Load(in + i * D::kBytes);
      if (kSkipTransparent && s == key) continue;
      uint8_t* o = out + i * D::kBytes;
      const uint32_t d = IO::Load(o);
      if constexpr (D::kClass == 0) {
        const RGBColour r = blend(EntryColour(entries[d]), EntryColour(entries[s]), user);
        *o = static_cast<uint8_t>(ColourToIndex(dst->palette, r));
      } else {
        // Truncating pack, no zero rule; a 32-bit result gets a fourth byte of 0.
        IO::Store(o, D::Pack(blend(D::Unpack(d), D::Unpack(s), user)));
      }
    }
  }
}

template <class D>
void InstallOne(PixelKernelTable& t) {
  t.BlitTransparentBlend = BlendBlit<D, true>;
  t.BlitOpaqueBlend = BlendBlit<D, false>;
}

}  // namespace

void InstallBlend(PixelKernelTable* tables) {
  InstallOne<Depth8>(tables[0]);
  InstallOne<Depth15>(tables[1]);
  InstallOne<Depth16>(tables[2]);
  InstallOne<Depth24>(tables[3]);
  InstallOne<Depth32>(tables[4]);
}

}  // namespace korvo::pixel
