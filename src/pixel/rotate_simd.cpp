// The SSE2 forms of rotation: four destination rows per register (see rotate_lanes.h).
// SSE2 has no gathers, so source pixels are read one lane at a time from offsets the
// registers compute.
#include <emmintrin.h>

#include <cstdint>

#include "pixel/pixel_format.h"
#include "pixel/rotate.h"
#include "pixel/rotate_lanes.h"

namespace korvo::pixel {
namespace {

struct LanesSse2 {
  using F = __m128;
  using I = __m128i;
  static constexpr int kLanes = 4;
  static constexpr bool kGather = false;

  static F LoadF(const float* p) { return _mm_load_ps(p); }
  static void StoreF(float* p, F v) { _mm_store_ps(p, v); }
  static F SetF(float v) { return _mm_set1_ps(v); }
  static F Add(F a, F b) { return _mm_add_ps(a, b); }
  static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
  static I Ge(F a, F b) { return _mm_castps_si128(_mm_cmpge_ps(a, b)); }
  static I Lt(F a, F b) { return _mm_castps_si128(_mm_cmplt_ps(a, b)); }
  static I Trunc(F v) { return _mm_cvttps_epi32(v); }
  static F ToFloat(I v) { return _mm_cvtepi32_ps(v); }

  static I SetI(int32_t v) { return _mm_set1_epi32(v); }
  static I AddI(I a, I b) { return _mm_add_epi32(a, b); }
  static I And(I a, I b) { return _mm_and_si128(a, b); }
  static I Or(I a, I b) { return _mm_or_si128(a, b); }
  static I AndNot(I a, I b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static I Eq(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  static I Gt(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  static I Select(I m, I a, I b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  template <int N>
  static I Slli(I v) { return _mm_slli_epi32(v, N); }
  template <int N>
  static I Srli(I v) { return _mm_srli_epi32(v, N); }
  template <int N>
  static I Srai(I v) { return _mm_srai_epi32(v, N); }
  // The low 32 bits of each lane times b (the same for signed and unsigned factors).
  static I MulLo(I a, int32_t b) {
    const I f = _mm_set1_epi32(b);
    const I even = _mm_mul_epu32(a, f), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), f);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  static I Clamp255(I v) {
    const I top = _mm_set1_epi32(255);
    v = _mm_and_si128(v, _mm_cmpgt_epi32(v, _mm_setzero_si128()));
    const I over = _mm_cmpgt_epi32(v, top);
    return Select(over, top, v);
  }
  static int Mask(I m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); }

  static void StoreI(int32_t* p, I v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  // Lanes from words just written one by one: built in registers, since one wide load of
  // narrower stores would wait for them to retire.
  static I FromWords(const uint32_t* w) {
    const I lo = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(w[0])), _mm_cvtsi32_si128(static_cast<int>(w[1])));
    const I hi = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(w[2])), _mm_cvtsi32_si128(static_cast<int>(w[3])));
    return _mm_unpacklo_epi64(lo, hi);
  }
  static I LoadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void StoreU(uint8_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

  // Four columns of four rows into four rows of four columns.
  static void Transpose(I v[4]) {
    const I t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpackhi_epi32(v[0], v[1]);
    const I t2 = _mm_unpacklo_epi32(v[2], v[3]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t2);
    v[1] = _mm_unpackhi_epi64(t0, t2);
    v[2] = _mm_unpacklo_epi64(t1, t3);
    v[3] = _mm_unpackhi_epi64(t1, t3);
  }
};

}  // namespace

bool BaselineRotateNearest(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background) {
  return LanesRotateNearest<LanesSse2>(dst, src, r, background);
}

bool BaselineRotateSmooth(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                          bool keepOut) {
  return LanesRotateSmooth<LanesSse2>(dst, src, r, background, keepOut);
}

}  // namespace korvo::pixel
