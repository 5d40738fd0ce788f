/*
 * Wraps SSE2 intrinsics in static functions, so a kernel template can take its register width as a
 * type argument; Avx2 offers the same names at 32 bytes.
 */
#pragma once
// The 16-byte SSE2 vector policy of row_simd.h (internal linkage, see there).
#include <emmintrin.h>

#include <cstdint>

namespace korvo::pixel {
namespace {

struct Sse2 {
  using R = __m128i;
  static constexpr size_t kBytes = 16;
  // One bit per byte of the register, as Mask returns when every byte matched.
  static constexpr uint32_t kFullMask = 0xFFFF;
  static R Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // p must be 16-byte aligned, or the store faults.
  static void StoreAligned(uint8_t* p, R v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  static R Set1(uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
  template <int Bytes>
  static R CmpEq(R a, R b) {
    if constexpr (Bytes == 1) return _mm_cmpeq_epi8(a, b);
    else if constexpr (Bytes == 2) return _mm_cmpeq_epi16(a, b);
    else return _mm_cmpeq_epi32(a, b);
  }
  // Chosen bit by bit: mask bits set to 1 take a, the others b.
  static R Select(R mask, R a, R b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
  static uint32_t Mask(R v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
};

}  // namespace
}  // namespace korvo::pixel
