#pragma once
// The 32-byte AVX2 vector policy, the counterpart of vec_sse2.h. Include it only between
// KORVO_WIDE_BEGIN and KORVO_WIDE_END of a wide translation unit; like the SSE2 policy it has
// internal linkage, so no baseline code can pick up a wide copy.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace korvo::pixel {
namespace {

struct Avx2 {
  using R = __m256i;
  static constexpr size_t kBytes = 32;
  static constexpr uint32_t kFullMask = 0xFFFFFFFFu;
  static R Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static void StoreAligned(uint8_t* p, R v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
  static R Set1(uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
  template <int Bytes>
  static R CmpEq(R a, R b) {
    if constexpr (Bytes == 1) return _mm256_cmpeq_epi8(a, b);
    else if constexpr (Bytes == 2) return _mm256_cmpeq_epi16(a, b);
    else return _mm256_cmpeq_epi32(a, b);
  }
  static R Select(R mask, R a, R b) { return _mm256_blendv_epi8(b, a, mask); }
  static uint32_t Mask(R v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};

}  // namespace
}  // namespace korvo::pixel
