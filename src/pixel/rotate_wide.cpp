// The AVX2 forms of rotation, used only on processors that have it: eight destination rows
// per register (see rotate_lanes.h), 32-bit source pixels read with masked gathers, so lanes
// outside the source load nothing and take the fill.
//
// The target adds AVX2 only, not FMA: every product and sum keeps its own rounding, as in
// the reference. Every header with external-linkage code is included before the switch.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "korvos/pixel/conversions.h"
#include "pixel/pixel_format.h"
#include "pixel/rotate.h"

#include "pixel/wide_target.h"

KORVO_WIDE_BEGIN

#include "pixel/rotate_lanes.h"

namespace korvo::pixel {
namespace {

struct LanesAvx2 {
  using F = __m256;
  using I = __m256i;
  static constexpr int kLanes = 8;
  static constexpr bool kGather = true;

  static F LoadF(const float* p) { return _mm256_load_ps(p); }
  static void StoreF(float* p, F v) { _mm256_store_ps(p, v); }
  static F SetF(float v) { return _mm256_set1_ps(v); }
  static F Add(F a, F b) { return _mm256_add_ps(a, b); }
  static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static I Ge(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GE_OQ)); }
  static I Lt(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }
  static I Trunc(F v) { return _mm256_cvttps_epi32(v); }
  static F ToFloat(I v) { return _mm256_cvtepi32_ps(v); }

  static I SetI(int32_t v) { return _mm256_set1_epi32(v); }
  static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
  static I And(I a, I b) { return _mm256_and_si256(a, b); }
  static I Or(I a, I b) { return _mm256_or_si256(a, b); }
  static I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); }  // ~a & b
  static I Eq(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  static I Gt(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  static I Select(I m, I a, I b) { return _mm256_blendv_epi8(b, a, m); }
  template <int N>
  static I Slli(I v) { return _mm256_slli_epi32(v, N); }
  template <int N>
  static I Srli(I v) { return _mm256_srli_epi32(v, N); }
  template <int N>
  static I Srai(I v) { return _mm256_srai_epi32(v, N); }
  static I MulLo(I a, int32_t b) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(b)); }
  static I Clamp255(I v) { return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255)); }
  static int Mask(I m) { return _mm256_movemask_ps(_mm256_castsi256_ps(m)); }

  static void StoreI(int32_t* p, I v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
  // Lanes from words just written one by one (see the SSE2 policy).
  static I FromWords(const uint32_t* w) {
    const __m128i lo = _mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]),
                                      static_cast<int>(w[3]));
    const __m128i hi = _mm_setr_epi32(static_cast<int>(w[4]), static_cast<int>(w[5]), static_cast<int>(w[6]),
                                      static_cast<int>(w[7]));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  }
  static I LoadU(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void StoreU(uint8_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // Words at base + off where mask is set (lanes whose mask is clear are not read), fill elsewhere.
  static I Gather32(const uint8_t* base, I off, I mask, I fill) {
    return _mm256_mask_i32gather_epi32(fill, reinterpret_cast<const int*>(base), off, mask, 1);
  }

  // Eight columns of eight rows into eight rows of eight columns.
  static void Transpose(I v[8]) {
    const I t0 = _mm256_unpacklo_epi32(v[0], v[1]), t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const I t2 = _mm256_unpacklo_epi32(v[2], v[3]), t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    const I t4 = _mm256_unpacklo_epi32(v[4], v[5]), t5 = _mm256_unpackhi_epi32(v[4], v[5]);
    const I t6 = _mm256_unpacklo_epi32(v[6], v[7]), t7 = _mm256_unpackhi_epi32(v[6], v[7]);
    const I u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const I u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const I u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const I u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    v[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    v[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    v[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    v[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    v[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    v[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    v[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    v[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
  }
};

}  // namespace

bool WideRotateNearest(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background) {
  return LanesRotateNearest<LanesAvx2>(dst, src, r, background);
}

bool WideRotateSmooth(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                      bool keepOut) {
  return LanesRotateSmooth<LanesAvx2>(dst, src, r, background, keepOut);
}

}  // namespace korvo::pixel

KORVO_WIDE_END
