// Bilinear rotation with the channels of a pixel in one SSE register. The arithmetic is the
// reference's, operation for operation in single precision ((centre x w0 + 0.5) + right x w1
// + lower x w2 + diagonal x w3, truncated), so the bytes agree exactly; the registers only
// save the per-channel work. 24 and 32 bits take this path; the other depths read through
// palettes or unpack and use the reference.
#include <emmintrin.h>

#include <cstring>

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
  auto clamp = [&](__m128i v) {
    v = _mm_and_si128(v, _mm_cmpgt_epi32(v, _mm_setzero_si128()));
    const __m128i over = _mm_cmpgt_epi32(v, top);
    return _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, v));
  };
  // One destination pixel, its channels in one register.
  auto one = [&](uint8_t* o, float px, float py) {
    Taps t;
    if (!FindTaps(src, px, py, &t)) {
      IO::Store(o, fill);
      return;
    }
    uint32_t p[4];
    for (int k = 0; k < 4; ++k) p[k] = IO::Load(src->PixelAddress(t.x[k], t.y[k]));
    if (keepOut) {
      if (SameAsKey<D>(src, p[0], key)) {
        IO::Store(o, fill);
        return;
      }
      for (int k = 1; k < 4; ++k)
        if (SameAsKey<D>(src, p[k], key)) p[k] = p[0];
    }
    __m128 sum = _mm_add_ps(_mm_mul_ps(Lanes(p[0] & 0xFFFFFF), _mm_set1_ps(t.w[0])), half);
    sum = _mm_add_ps(sum, _mm_mul_ps(Lanes(p[1] & 0xFFFFFF), _mm_set1_ps(t.w[1])));
    sum = _mm_add_ps(sum, _mm_mul_ps(Lanes(p[2] & 0xFFFFFF), _mm_set1_ps(t.w[2])));
    sum = _mm_add_ps(sum, _mm_mul_ps(Lanes(p[3] & 0xFFFFFF), _mm_set1_ps(t.w[3])));
    const __m128i v = clamp(_mm_cvttps_epi32(sum));
    const uint32_t packed = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), v)));
    o[0] = static_cast<uint8_t>(packed);
    o[1] = static_cast<uint8_t>(packed >> 8);
    o[2] = static_cast<uint8_t>(packed >> 16);
  };
  // Four 32-bit pixels at once, a register per channel, when all four lie where their four
  // taps are inside the source (no neighbour stands in for another).
  const __m128 innerRight = _mm_set1_ps(static_cast<float>(src->width - 1));
  const __m128 innerBottom = _mm_set1_ps(static_cast<float>(src->height - 1));
  const bool quads = D::kClass == 4 && !keepOut && src->width >= 2 && src->height >= 2 && src->width < (1 << 22) &&
                     src->height < (1 << 22);
  const ptrdiff_t pitch = src->pitch;
  WalkTiles(src, dst, r, [&](uint8_t* out, int32_t x0, int32_t count, float& px, float& py) {
    int32_t x = x0;
    const int32_t end = x0 + count;
    if (quads) {
      for (; x + 4 <= end; x += 4) {
        alignas(16) float xs[4], ys[4];
        for (int k = 0; k < 4; ++k, px += r.c, py += r.s) {
          xs[k] = px;
          ys[k] = py;
        }
        const __m128 vx = _mm_load_ps(xs), vy = _mm_load_ps(ys);
        const __m128 zero = _mm_setzero_ps();
        const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(vx, zero), _mm_cmpge_ps(vy, zero)),
                                         _mm_and_ps(_mm_cmplt_ps(vx, innerRight), _mm_cmplt_ps(vy, innerBottom)));
        if (_mm_movemask_ps(inside) != 0xF) {
          for (int k = 0; k < 4; ++k) one(out + (x + k) * 4, xs[k], ys[k]);
          continue;
        }
        const __m128i ix = _mm_cvttps_epi32(vx), iy = _mm_cvttps_epi32(vy);
        const __m128 fx = _mm_sub_ps(vx, _mm_cvtepi32_ps(ix)), fy = _mm_sub_ps(vy, _mm_cvtepi32_ps(iy));
        const __m128 onev = _mm_set1_ps(1.0f);
        const __m128 gx = _mm_sub_ps(onev, fx), gy = _mm_sub_ps(onev, fy);
        const __m128 w0 = _mm_mul_ps(gx, gy), w1 = _mm_mul_ps(fx, gy), w2 = _mm_mul_ps(gx, fy),
                     w3 = _mm_mul_ps(fx, fy);
        alignas(16) int32_t cx[4], cy[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(cx), ix);
        _mm_store_si128(reinterpret_cast<__m128i*>(cy), iy);
        alignas(16) uint32_t c[4], rr[4], l[4], dd[4];
        for (int k = 0; k < 4; ++k) {
          const uint8_t* b = src->firstRow + cy[k] * pitch + static_cast<ptrdiff_t>(cx[k]) * 4;
          std::memcpy(&c[k], b, 4);
          std::memcpy(&rr[k], b + 4, 4);
          std::memcpy(&l[k], b + pitch, 4);
          std::memcpy(&dd[k], b + pitch + 4, 4);
        }
        const __m128i C = _mm_load_si128(reinterpret_cast<const __m128i*>(c));
        const __m128i R = _mm_load_si128(reinterpret_cast<const __m128i*>(rr));
        const __m128i L = _mm_load_si128(reinterpret_cast<const __m128i*>(l));
        const __m128i Dg = _mm_load_si128(reinterpret_cast<const __m128i*>(dd));
        const __m128i byte = _mm_set1_epi32(0xFF);
        __m128i result = _mm_setzero_si128();
        for (int shift = 0; shift < 24; shift += 8) {
          const __m128i sh = _mm_cvtsi32_si128(shift);
          auto channel = [&](__m128i v) { return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(v, sh), byte)); };
          __m128 sum = _mm_add_ps(_mm_mul_ps(channel(C), w0), half);
          sum = _mm_add_ps(sum, _mm_mul_ps(channel(R), w1));
          sum = _mm_add_ps(sum, _mm_mul_ps(channel(L), w2));
          sum = _mm_add_ps(sum, _mm_mul_ps(channel(Dg), w3));
          result = _mm_or_si128(result, _mm_sll_epi32(clamp(_mm_cvttps_epi32(sum)), sh));
        }
        // The destination's fourth bytes stay.
        uint8_t* o = out + x * 4;
        const __m128i kept = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o)),
                                           _mm_set1_epi32(static_cast<int>(0xFF000000u)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(kept, result));
      }
    }
    for (; x < end; ++x, px += r.c, py += r.s) one(out + x * D::kBytes, px, py);
  });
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
