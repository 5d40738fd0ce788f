// AVX2 forms of the hottest resampling loops, used only on processors that have it: two
// destination pixels of a padded horizontal plan per step, and 32 bytes of a vertical sum.
// They compute the same integer sums as the SSE2 forms (see resample_simd.cpp).
//
// Every header with external-linkage code is included before the target switch below.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixel/resample_lines.h"

#include "pixel/wide_target.h"

KORVO_WIDE_BEGIN

namespace korvo::pixel {
namespace {

// Two pixel pairs (p_k, p_k+1) of 32-bit pixels, one per 128-bit lane, as interleaved
// channel pairs in 16-bit lanes: blue, blue, green, green, red, red, fourth, fourth.
inline __m256i Pairs(const uint8_t* a, const uint8_t* b) {
  const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
  return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(both, order));
}

// Destination pixels j and j + 1; lane 0 holds the sums of j, lane 1 those of j + 1.
// j is even; paired holds the plan's vectors of entries j and j + 1 side by side.
template <int kPairs>
inline __m256i TwoSums(const uint8_t* in, int32_t j, const int32_t* start, const __m256i* paired) {
  const __m256i* w = paired + static_cast<size_t>(j / 2) * kPairs * 2;
  const uint8_t* p = in + 4 * static_cast<ptrdiff_t>(start[j]);
  const uint8_t* q = in + 4 * static_cast<ptrdiff_t>(start[j + 1]);
  // The 32768 every sum starts with rides in the low sums.
  __m256i hi = _mm256_setzero_si256(), lo = _mm256_set1_epi32(32768);
  for (int32_t k = 0; k < kPairs; ++k, p += 8, q += 8, w += 2) {
    const __m256i px = Pairs(p, q);
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(px, _mm256_loadu_si256(w)));
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(px, _mm256_loadu_si256(w + 1)));
  }
  return _mm256_add_epi32(_mm256_slli_epi32(hi, 8), lo);
}

// True when entry j has a transparent contributor.
inline bool Touched(const uint8_t* transparent, const ContributionEntry& e) {
  for (int32_t k = e.first; k <= e.last; ++k)
    if (transparent[k]) return true;
  return false;
}

template <int kPairs>
void WideRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
             const ResampleLineContext& context) {
  // Held in locals: the stores through out could otherwise alias them.
  const int32_t outStep = context.outBytes, count = table.count;
  const uint32_t keep = outStep == 4 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const bool aware = context.aware;
  const uint8_t* const kinds = context.padKind;
  const int32_t* const start = context.padStart;
  const __m256i* const paired = reinterpret_cast<const __m256i*>(context.padPaired);
  const ContributionEntry* const entries = table.entries.get();
  int32_t j = 0;
  for (; j + 2 <= count; j += 2) {
    // Pairs with a transparent contributor, or with one sum and one copy or average, go
    // through the SSE2 form, which settles each of the two pixels by itself.
    const uint8_t k0 = kinds[j], k1 = kinds[j + 1];
    if ((aware && (Touched(transparent, entries[j]) || Touched(transparent, entries[j + 1]))) ||
        ((k0 == kResampleSum) != (k1 == kResampleSum))) {
      SimdResampleRange(in, transparent, out + static_cast<ptrdiff_t>(outStep) * j, table, j, j + 2, context);
      continue;
    }
    if (k0 != kResampleSum) {
      // Copies and averages (see ResampleKind).
      for (int32_t i = 0; i < 2; ++i) {
        const int32_t first = entries[j + i].first;
        uint32_t a, b;
        std::memcpy(&a, in + 4 * static_cast<ptrdiff_t>(first), 4);
        if ((i == 0 ? k0 : k1) == kResampleAverage) {
          std::memcpy(&b, in + 4 * static_cast<ptrdiff_t>(first + 1), 4);
          a = (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu);  // (a + b + 1) >> 1 in every byte
        }
        a &= keep;
        std::memcpy(out + static_cast<ptrdiff_t>(outStep) * (j + i), &a, 4);
      }
      continue;
    }
    // (sum >> 16) saturated to 255 is min(sum, 0xFF0000) >> 16 (see Store3 of the SSE2 form).
    const __m256i v = _mm256_srli_epi32(TwoSums<kPairs>(in, j, start, paired), 16);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v, v), v);
    const uint32_t a = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes))) & keep;
    const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1))) & keep;
    uint8_t* o = out + static_cast<ptrdiff_t>(outStep) * j;
    // The first word's fourth byte, for 24-bit output, is overwritten by the second pixel.
    std::memcpy(o, &a, 4);
    std::memcpy(o + outStep, &b, 4);
  }
  if (j < count) SimdResampleRange(in, transparent, out + static_cast<ptrdiff_t>(outStep) * j, table, j, count, context);
}

}  // namespace

void WideResampleRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                     const ResampleLineContext& context) {
  if (context.padPaired != nullptr && context.inBytes == 4) {
    switch (context.padTaps) {
      case 2: return WideRow<1>(in, transparent, out, table, context);
      case 4: return WideRow<2>(in, transparent, out, table, context);
      case 6: return WideRow<3>(in, transparent, out, table, context);
      default: break;
    }
  }
  SimdResampleRow(in, transparent, out, table, context);
}

int32_t WideSumAcross(const uint8_t* const* rows, const int32_t* weights, int32_t taps, int32_t bytes,
                      int32_t step, uint8_t* out) {
  constexpr int32_t kHeldPairs = 16;
  const int32_t pairs = (taps + 1) / 2;
  if (pairs > kHeldPairs) return 0;
  __m256i wh[kHeldPairs], wl[kHeldPairs];
  for (int32_t q = 0; q < pairs; ++q) {
    const uint32_t w0 = static_cast<uint32_t>(weights[2 * q]);
    const uint32_t w1 = 2 * q + 1 < taps ? static_cast<uint32_t>(weights[2 * q + 1]) : 0;
    wh[q] = _mm256_set1_epi32(static_cast<int>((w0 >> 8) | ((w1 >> 8) << 16)));
    wl[q] = _mm256_set1_epi32(static_cast<int>((w0 & 0xFF) | ((w1 & 0xFF) << 16)));
  }
  const __m256i zero = _mm256_setzero_si256(), bias = _mm256_set1_epi32(32768);
  const __m256i keep = step == 4 ? _mm256_set1_epi32(0x00FFFFFF) : _mm256_set1_epi32(-1);
  int32_t i = 0;
  // The unpacks work within 128-bit lanes, and the packs undo them in the same lanes, so the
  // bytes come back in their order.
  for (; i + 32 <= bytes; i += 32) {
    __m256i h0 = zero, h1 = zero, h2 = zero, h3 = zero, l0 = zero, l1 = zero, l2 = zero, l3 = zero;
    for (int32_t q = 0; q < pairs; ++q) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * q] + i));
      const __m256i b =
          2 * q + 1 < taps ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * q + 1] + i)) : zero;
      const __m256i a0 = _mm256_unpacklo_epi8(a, zero), a1 = _mm256_unpackhi_epi8(a, zero);
      const __m256i b0 = _mm256_unpacklo_epi8(b, zero), b1 = _mm256_unpackhi_epi8(b, zero);
      const __m256i p0 = _mm256_unpacklo_epi16(a0, b0), p1 = _mm256_unpackhi_epi16(a0, b0);
      const __m256i p2 = _mm256_unpacklo_epi16(a1, b1), p3 = _mm256_unpackhi_epi16(a1, b1);
      h0 = _mm256_add_epi32(h0, _mm256_madd_epi16(p0, wh[q]));
      h1 = _mm256_add_epi32(h1, _mm256_madd_epi16(p1, wh[q]));
      h2 = _mm256_add_epi32(h2, _mm256_madd_epi16(p2, wh[q]));
      h3 = _mm256_add_epi32(h3, _mm256_madd_epi16(p3, wh[q]));
      l0 = _mm256_add_epi32(l0, _mm256_madd_epi16(p0, wl[q]));
      l1 = _mm256_add_epi32(l1, _mm256_madd_epi16(p1, wl[q]));
      l2 = _mm256_add_epi32(l2, _mm256_madd_epi16(p2, wl[q]));
      l3 = _mm256_add_epi32(l3, _mm256_madd_epi16(p3, wl[q]));
    }
    const __m256i s0 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(h0, 8), l0), bias), 16);
    const __m256i s1 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(h1, 8), l1), bias), 16);
    const __m256i s2 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(h2, 8), l2), bias), 16);
    const __m256i s3 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(h3, 8), l3), bias), 16);
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_and_si256(packed, keep));
  }
  return i;
}

}  // namespace korvo::pixel

KORVO_WIDE_END
