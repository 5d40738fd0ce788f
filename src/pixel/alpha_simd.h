#pragma once
// The alpha-plane path of BlitTransparent with packed arithmetic for 16, 24 and 32 bits
// (internal linkage, compiled into each optimized path). The pixel rules are those of
// alpha.cpp; these routines must give exactly its bytes.
//
// The mix (r * a + d * (256 - a)) >> 8 is computed in 16-bit lanes. Taking coverage 255 as the
// weight 256 makes the same formula return the candidate unchanged and coverage 0 the
// destination unchanged, so whole registers are mixed without per-pixel branches; registers
// whose coverage is all 0 or all 255 are skipped or copied without any arithmetic.
#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "pixel/alpha.h"
#include "pixel/alpha_mix.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {
namespace {

// 16-bit lanes holding the weights of the low eight coverage bytes (255 taken as 256).
inline __m128i AlphaWeights16(__m128i cover8) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_unpacklo_epi8(cover8, zero);
  return _mm_sub_epi16(a, _mm_cmpeq_epi16(a, _mm_set1_epi16(255)));  // +1 where a = 255
}

// Per-byte mix of two registers of 8 16-bit channel values with weights w (0..256).
inline __m128i MixLanes(__m128i r, __m128i d, __m128i w) {
  const __m128i nw = _mm_sub_epi16(_mm_set1_epi16(256), w);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r, w), _mm_mullo_epi16(d, nw)), 8);
}

inline uint32_t LoadCover4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Four 32-bit pixels (24-bit ones widened, fourth byte ignored) mixed with four coverages.
// The result's fourth byte is 0 for coverages 1..254 and follows the formula (destination for
// 0, candidate for 255) otherwise.
inline __m128i Mix4x32(__m128i s, __m128i d, uint32_t cover4) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a8 = _mm_cvtsi32_si128(static_cast<int>(cover4));
  const __m128i w16 = AlphaWeights16(a8);                         // a0..a3 in lanes 0..3
  const __m128i wlo = _mm_unpacklo_epi16(w16, w16);               // a0 a0 a1 a1 a2 a2 a3 a3
  const __m128i w01 = _mm_unpacklo_epi32(wlo, wlo);               // a0 x4, a1 x4
  const __m128i w23 = _mm_unpackhi_epi32(wlo, wlo);               // a2 x4, a3 x4
  const __m128i lo = MixLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), w01);
  const __m128i hi = MixLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), w23);
  const __m128i mixed = _mm_packus_epi16(lo, hi);
  // Pixels of partial coverage lose their fourth byte.
  const __m128i a32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(a8, zero), zero);
  const __m128i edge = _mm_or_si128(_mm_cmpeq_epi32(a32, zero), _mm_cmpeq_epi32(a32, _mm_set1_epi32(255)));
  const __m128i keep = _mm_or_si128(edge, _mm_set1_epi32(0x00FFFFFF));
  return _mm_and_si128(mixed, keep);
}

// The packed 32-bit form: d + ((s - d) * (a >> 1) >> 7) on the colour bytes, flooring; the
// fourth byte stays the destination's; coverage 0 and 255 are selected afterwards.
inline __m128i MixPacked4x32(__m128i s, __m128i d, uint32_t cover4) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a8 = _mm_cvtsi32_si128(static_cast<int>(cover4));
  const __m128i a16 = _mm_unpacklo_epi8(a8, zero);
  const __m128i w16 = _mm_srli_epi16(a16, 1);
  const __m128i wlo = _mm_unpacklo_epi16(w16, w16);
  const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i w01 = _mm_and_si128(_mm_unpacklo_epi32(wlo, wlo), colour);
  const __m128i w23 = _mm_and_si128(_mm_unpackhi_epi32(wlo, wlo), colour);
  const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
  const __m128i lo =
      _mm_add_epi16(dlo, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(s, zero), dlo), w01), 7));
  const __m128i hi =
      _mm_add_epi16(dhi, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(s, zero), dhi), w23), 7));
  const __m128i mixed = _mm_packus_epi16(lo, hi);
  const __m128i a32 = _mm_unpacklo_epi16(a16, zero);
  const __m128i none = _mm_cmpeq_epi32(a32, zero), full = _mm_cmpeq_epi32(a32, _mm_set1_epi32(255));
  const __m128i r = _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, mixed));
  return _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, r));
}

template <class D>
void AlphaTail(const SurfaceDesc* dst, uint8_t* out, const uint8_t* in, const uint8_t* cover, int32_t from,
               int32_t to, bool packed) {
  using IO = typename D::IO;
  for (int32_t i = from; i < to; ++i) {
    const uint32_t a = cover[i];
    if (a == 0) continue;
    const uint32_t s = IO::Load(in + i * D::kBytes);
    if (a == 255) {
      IO::Store(out + i * D::kBytes, s);
      continue;
    }
    IO::Store(out + i * D::kBytes, MixNative<D>(dst, nullptr, s, IO::Load(out + i * D::kBytes), a, packed));
  }
}

// The packed form on eight pixels, with the channels split by masks instead of unpacking:
// blue and red in the 16-bit halves of one register, green and the fourth byte in another
// (whose weight is 0, so the destination's fourth byte stays). The per-channel arithmetic is
// the four-pixel form's, so the bytes match it. Coverage 0 needs no selection: its weight 0
// leaves the destination as it is. A template so that only the wide path, compiled for
// AVX2, ever instantiates it.
template <class V>
inline __m256i MixPacked8x32(__m256i s, __m256i d, uint64_t cover8) {
  const __m256i a32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(cover8)));
  const __m256i w = _mm256_srli_epi32(a32, 1);
  const __m256i wOuter = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i sOuter = _mm256_and_si256(s, low), dOuter = _mm256_and_si256(d, low);
  const __m256i sInner = _mm256_srli_epi16(s, 8), dInner = _mm256_srli_epi16(d, 8);
  const __m256i outer =
      _mm256_add_epi16(dOuter, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sOuter, dOuter), wOuter), 7));
  const __m256i inner =
      _mm256_add_epi16(dInner, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sInner, dInner), w), 7));
  const __m256i mixed = _mm256_or_si256(_mm256_and_si256(outer, low), _mm256_slli_epi16(inner, 8));
  return _mm256_blendv_epi8(mixed, s, _mm256_cmpeq_epi32(a32, _mm256_set1_epi32(255)));
}

// V: the path's vector policy; the 32-byte (AVX2) one takes eight packed pixels at a time.
template <class V>
inline void AlphaRow32(uint8_t* out, const uint8_t* in, const uint8_t* cover, int32_t width, bool packed,
                       const SurfaceDesc* dst) {
  int32_t i = 0;
  if constexpr (V::kBytes == 32) {
    for (; packed && i + 8 <= width; i += 8) {
      uint64_t c;
      std::memcpy(&c, cover + i, 8);
      if (c == 0) continue;
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i));
      if (c == ~uint64_t{0}) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), s);
        continue;
      }
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + 4 * i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), MixPacked8x32<V>(s, d, c));
    }
  }
  for (; i + 4 <= width; i += 4) {
    const uint32_t c = LoadCover4(cover + i);
    if (c == 0) continue;
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
    if (c == 0xFFFFFFFFu) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), packed ? MixPacked4x32(s, d, c) : Mix4x32(s, d, c));
  }
  AlphaTail<Depth32>(dst, out, in, cover, i, width, packed);
}

inline void AlphaRow24(uint8_t* out, const uint8_t* in, const uint8_t* cover, int32_t width,
                       const SurfaceDesc* dst) {
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    const uint32_t c = LoadCover4(cover + i);
    if (c == 0) continue;
    uint8_t* o = out + 3 * i;
    if (c == 0xFFFFFFFFu) {
      std::memcpy(o, in + 3 * i, 12);
      continue;
    }
    uint32_t sp[4], dp[4];
    Unpack4x24(in + 3 * i, sp);
    Unpack4x24(o, dp);
    const __m128i m = Mix4x32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp)), c);
    uint32_t r[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r), m);
    const uint32_t w0 = (r[0] & 0xFFFFFF) | (r[1] << 24), w1 = ((r[1] >> 8) & 0xFFFF) | (r[2] << 16),
                   w2 = ((r[2] >> 16) & 0xFF) | (r[3] << 8);
    std::memcpy(o, &w0, 4);
    std::memcpy(o + 4, &w1, 4);
    std::memcpy(o + 8, &w2, 4);
  }
  AlphaTail<Depth24>(dst, out, in, cover, i, width, false);
}

// 5-6-5 pixels: channels widened to the 8-bit values Unpack16 gives, mixed, packed by
// truncation. Unpacking and packing are exact inverses here, so coverage 0 and 255 come out
// right from the formula.
inline __m128i Mix8x16(__m128i s, __m128i d, __m128i w) {
  const __m128i m5 = _mm_set1_epi16(0xF8), m6 = _mm_set1_epi16(0xFC);
  const __m128i r = MixLanes(_mm_and_si128(_mm_srli_epi16(s, 8), m5), _mm_and_si128(_mm_srli_epi16(d, 8), m5), w);
  const __m128i g = MixLanes(_mm_and_si128(_mm_srli_epi16(s, 3), m6), _mm_and_si128(_mm_srli_epi16(d, 3), m6), w);
  const __m128i b = MixLanes(_mm_and_si128(_mm_slli_epi16(s, 3), m5), _mm_and_si128(_mm_slli_epi16(d, 3), m5), w);
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, m5), 8), _mm_slli_epi16(_mm_and_si128(g, m6), 3)),
                      _mm_srli_epi16(b, 3));
}

inline void AlphaRow16(uint8_t* out, const uint8_t* in, const uint8_t* cover, int32_t width,
                       const SurfaceDesc* dst) {
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    uint64_t c;
    std::memcpy(&c, cover + i, 8);
    if (c == 0) continue;
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    if (c == ~uint64_t{0}) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 2 * i));
    const __m128i w = AlphaWeights16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), Mix8x16(s, d, w));
  }
  AlphaTail<Depth16>(dst, out, in, cover, i, width, false);
}

// The alpha path as the optimized BlitTransparent takes it: SIMD rows for 16, 24 and 32 bits,
// the pixel-by-pixel routine for the others.
template <class V, class D>
void BlitTransparentAlphaSimd(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                              int32_t sy, int32_t width, int32_t height) {
  if constexpr (D::kClass == 2 || D::kClass == 3 || D::kClass == 4) {
    const bool packed = D::kClass == 4 && PackedArithmetic(dst);
    for (int32_t j = 0; j < height; ++j) {
      uint8_t* out = dst->PixelAddress(dx, dy + j);
      const uint8_t* in = src->PixelAddress(sx, sy + j);
      const uint8_t* cover = src->AlphaAddress(sx, sy + j);
      if constexpr (D::kClass == 4) AlphaRow32<V>(out, in, cover, width, packed, dst);
      else if constexpr (D::kClass == 3) AlphaRow24(out, in, cover, width, dst);
      else AlphaRow16(out, in, cover, width, dst);
    }
  } else {
    BlitTransparentAlpha(dst, dx, dy, src, sx, sy, width, height);
  }
}

}  // namespace
}  // namespace korvo::pixel
