// Bilinear rotation with the channels of a pixel in one SSE register. The arithmetic is the
// reference's, operation for operation in single precision ((centre x w0 + 0.5) + right x w1
// + lower x w2 + diagonal x w3, truncated), so the bytes agree exactly; the registers only
// save the per-channel work. 24 and 32 bits take this path; the other depths read through
// palettes or unpack and use the reference.
#include <emmintrin.h>

#include "pixel/rotate.h"
#include "pixel/rotate_common.h"

namespace korvo::pixel {
namespace {

inline __m128 Lanes(uint32_t p) {
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), _mm_setzero_si128()), _mm_setzero_si128()));
}

template <class D>
void SmoothT(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background, bool keepOut) {
  using IO = typename D::IO;
  const uint32_t fill = BackgroundNative<D>(src, background);
  const uint32_t key = BackgroundKey<D>(background);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128i top = _mm_set1_epi32(255);
  RowStart start = FirstRowStart(src, dst, r);
  for (int32_t y = 0; y < dst->height; ++y) {
    uint8_t* out = dst->PixelAddress(0, y);
    float px = start.x, py = start.y;
    for (int32_t x = 0; x < dst->width; ++x, px += r.c, py += r.s) {
      Taps t;
      if (!FindTaps(src, px, py, &t)) {
        IO::Store(out + x * D::kBytes, fill);
        continue;
      }
      uint32_t p[4];
      for (int k = 0; k < 4; ++k) p[k] = IO::Load(src->PixelAddress(t.x[k], t.y[k]));
      if (keepOut) {
        if (SameAsKey<D>(src, p[0], key)) {
          IO::Store(out + x * D::kBytes, fill);
          continue;
        }
        for (int k = 1; k < 4; ++k)
          if (SameAsKey<D>(src, p[k], key)) p[k] = p[0];
      }
      __m128 sum = _mm_add_ps(_mm_mul_ps(Lanes(p[0] & 0xFFFFFF), _mm_set1_ps(t.w[0])), half);
      sum = _mm_add_ps(sum, _mm_mul_ps(Lanes(p[1] & 0xFFFFFF), _mm_set1_ps(t.w[1])));
      sum = _mm_add_ps(sum, _mm_mul_ps(Lanes(p[2] & 0xFFFFFF), _mm_set1_ps(t.w[2])));
      sum = _mm_add_ps(sum, _mm_mul_ps(Lanes(p[3] & 0xFFFFFF), _mm_set1_ps(t.w[3])));
      __m128i v = _mm_cvttps_epi32(sum);
      // Clamp to 0..255 as the reference does.
      v = _mm_and_si128(v, _mm_cmpgt_epi32(v, _mm_setzero_si128()));
      const __m128i over = _mm_cmpgt_epi32(v, top);
      v = _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, v));
      const uint32_t packed = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), v)));
      uint8_t* o = out + x * D::kBytes;
      o[0] = static_cast<uint8_t>(packed);
      o[1] = static_cast<uint8_t>(packed >> 8);
      o[2] = static_cast<uint8_t>(packed >> 16);
    }
    start.x -= r.s;
    start.y += r.c;
  }
}

}  // namespace

void RotateSmoothPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                        bool keepOut) {
  switch (src->depthClass) {
    case 3: return SmoothT<Depth24>(dst, src, r, background, keepOut);
    case 4: return SmoothT<Depth32>(dst, src, r, background, keepOut);
    default: return ReferenceRotateSmoothPixels(dst, src, r, background, keepOut);
  }
}

}  // namespace korvo::pixel
