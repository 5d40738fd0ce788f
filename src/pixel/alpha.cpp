// The alpha-plane paths of the transparent blits, written pixel by pixel: these are the
// reference for the SIMD forms (alpha_simd.h) and the only form at 8 and 15 bits and for the
// ink variant. Coverage 0 leaves the destination alone and 255 writes the candidate as it
// is; only the coverages in between are multiplied.
#include "pixel/alpha.h"

#include "pixel/alpha_ink.h"
#include "pixel/alpha_mix.h"
#include "pixel/ink.h"

namespace korvo::pixel {
namespace {

// Fades source pixels into the destination in their native format. Both surfaces are stepped by
// D's pixel size, so they must share a depth, and src must have an alpha plane. The rectangle is
// not clipped here, so it must lie inside both surfaces; a width or height of 0 or less draws
// nothing.
template <class D>
void AlphaBlit(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
               int32_t width, int32_t height) {
  using IO = typename D::IO;
  // Fetched once per call; the other depths mix without palette colours, so the null is not read.
  const PaletteEntry* entries = D::kClass == 0 ? PaletteEntriesOf(src->palette) : nullptr;
  const bool packed = D::kClass == 4 && PackedArithmetic(dst);
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* out = dst->PixelAddress(dx, dy + j);
    const uint8_t* in = src->PixelAddress(sx, sy + j);
    const uint8_t* cover = src->AlphaAddress(sx, sy + j);
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t a = cover[i];
      if (a == 0) continue;
      const uint32_t s = IO::Load(in + i * D::kBytes);
      // Full coverage is copied because the plain formula would darken it: 255 over 0 at a = 255
      // gives 255 * 255 >> 8 = 254.
      if (a == 255) {
        IO::Store(out + i * D::kBytes, s);
        continue;
      }
      const uint32_t d = IO::Load(out + i * D::kBytes);
      // The two 32-bit forms can differ: for channel values s = 200 and d = 100 at a = 3, the
      // plain one gives 25900 >> 8 = 101 and the packed one 100 + (100 * 1 >> 7) = 100.
      IO::Store(out + i * D::kBytes, MixNative<D>(dst, entries, s, d, a, packed));
    }
  }
}

template <class D>
void AlphaInkBlit(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
                  int32_t width, int32_t height, InkPixelFn pixel, InkState* state) {
  using IO = typename D::IO;
  const PaletteEntry* entries = D::kClass == 0 ? PaletteEntriesOf(src->palette) : nullptr;
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* out = dst->PixelAddress(dx, dy + j);
    const uint8_t* in = src->PixelAddress(sx, sy + j);
    const uint8_t* cover = src->AlphaAddress(sx, sy + j);
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t a = cover[i];
      // Coverage 0 skips the ink routine too, so state sees only covered pixels.
      if (a == 0) continue;
      // Loaded even for coverage 255, since the ink routine takes the destination as an input.
      const uint32_t d = IO::Load(out + i * D::kBytes);
      const uint32_t r = pixel(state, IO::Load(in + i * D::kBytes), d) & IO::kMask;
      // The ink variant mixes with the plain formula on every processor.
      IO::Store(out + i * D::kBytes, a == 255 ? r : MixNative<D>(dst, entries, r, d, a, false));
    }
  }
}

}  // namespace

void BlitTransparentAlpha(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                          int32_t sy, int32_t width, int32_t height) {
  // The source's depth class alone picks the routine for both surfaces; a class outside 0 to 4
  // draws nothing.
  switch (src->depthClass) {
    case 0: return AlphaBlit<Depth8>(dst, dx, dy, src, sx, sy, width, height);
    case 1: return AlphaBlit<Depth15>(dst, dx, dy, src, sx, sy, width, height);
    case 2: return AlphaBlit<Depth16>(dst, dx, dy, src, sx, sy, width, height);
    case 3: return AlphaBlit<Depth24>(dst, dx, dy, src, sx, sy, width, height);
    case 4: return AlphaBlit<Depth32>(dst, dx, dy, src, sx, sy, width, height);
    default: return;
  }
}

// The caller must have prepared state for this pixel routine. The same state goes to each covered
// pixel, row by row from the top and left to right, so whatever the routine keeps in it carries
// over.
void BlitTransparentInkAlphaWith(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src,
                                 int32_t sx, int32_t sy, int32_t width, int32_t height, InkPixelFn pixel,
                                 InkState* state) {
  if (pixel == nullptr) return;
  switch (src->depthClass) {
    case 0: return AlphaInkBlit<Depth8>(dst, dx, dy, src, sx, sy, width, height, pixel, state);
    case 1: return AlphaInkBlit<Depth15>(dst, dx, dy, src, sx, sy, width, height, pixel, state);
    case 2: return AlphaInkBlit<Depth16>(dst, dx, dy, src, sx, sy, width, height, pixel, state);
    case 3: return AlphaInkBlit<Depth24>(dst, dx, dy, src, sx, sy, width, height, pixel, state);
    case 4: return AlphaInkBlit<Depth32>(dst, dx, dy, src, sx, sy, width, height, pixel, state);
    default: return;
  }
}

}  // namespace korvo::pixel
