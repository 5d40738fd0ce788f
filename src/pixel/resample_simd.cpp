// SSE2 forms of the resampling lines. Weights (0..65536) are split into a high part
// (w >> 8, 0..256) and a low part (w & 255) so that 16-bit multiply-adds give exact 32-bit
// sums: sum = (high sums << 8) + low sums, the same integers the reference adds up.
#include <emmintrin.h>

#include <cstring>

#include "pixel/resample_lines.h"

namespace korvo::pixel {
namespace {

// Widens the three bytes of a 24-bit pixel (read as a word; the caller's line has spare
// bytes after the last pixel) to four 16-bit lanes, the fourth lane 0.
inline __m128i Pixel16(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v & 0xFFFFFF)), _mm_setzero_si128());
}

// Two neighbouring 32-bit pixels as (p_k, p_k+1) channel pairs: blue, blue, green, green,
// red, red, fourth, fourth in 16-bit lanes.
inline __m128i Pair32(const uint8_t* p) {
  const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  return _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
}

// Writes min(sum, 0xFF0000) >> 16 of the three low lanes as bytes. Four bytes are stored: the
// fourth lands on the next pixel, written after this one, or on the line's spare bytes.
inline void Store3(uint8_t* out, __m128i sums /* four 32-bit lanes */) {
  // The sums are below 2^31, so signed compares hold.
  const __m128i cap = _mm_set1_epi32(0xFF0000);
  const __m128i over = _mm_cmpgt_epi32(sums, cap);
  const __m128i v = _mm_srli_epi32(_mm_or_si128(_mm_and_si128(over, cap), _mm_andnot_si128(over, sums)), 16);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  std::memcpy(out, &word, 4);
}

}  // namespace

void PackWeightPairs(const ContributionTable& table, uint32_t* pairs, int32_t pairsPerEntry) {
  for (int32_t j = 0; j < table.count; ++j) {
    const ContributionEntry& e = table.entries[j];
    const int32_t taps = e.last >= e.first ? e.last - e.first + 1 : 0;
    uint32_t* p = pairs + static_cast<size_t>(j) * pairsPerEntry * 2;
    for (int32_t t = 0; t < pairsPerEntry; ++t) {
      const uint32_t w0 = 2 * t < taps ? static_cast<uint32_t>(e.weights[2 * t]) : 0;
      const uint32_t w1 = 2 * t + 1 < taps ? static_cast<uint32_t>(e.weights[2 * t + 1]) : 0;
      p[2 * t] = (w0 >> 8) | ((w1 >> 8) << 16);
      p[2 * t + 1] = (w0 & 0xFF) | ((w1 & 0xFF) << 16);
    }
  }
}

void SimdResampleRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                     const ResampleLineContext& context) {
  const int32_t step = context.inBytes;
  for (int32_t j = 0; j < table.count; ++j, out += 3) {
    const ContributionEntry& e = table.entries[j];
    if (e.last < e.first) {
      out[0] = out[1] = out[2] = 0;
      continue;
    }
    if (context.aware) {
      bool any = false;
      for (int32_t k = e.first; k <= e.last && !any; ++k) any = transparent[k] != 0;
      if (any) {
        // Pixels next to transparent ones take the reference's arithmetic.
        uint32_t sum[3] = {32768, 32768, 32768}, clearTotal = 0, opaqueTotal = 0;
        for (int32_t k = e.first; k <= e.last; ++k) {
          const uint32_t w = static_cast<uint32_t>(e.weights[k - e.first]);
          if (transparent[k]) {
            clearTotal += w;
            continue;
          }
          opaqueTotal += w;
          for (int c = 0; c < 3; ++c) sum[c] += w * in[step * k + c];
        }
        FinishResampledPixel(out, sum, true, clearTotal, opaqueTotal, context);
        continue;
      }
    }
    // Two taps per step: lanes (p_k, p_k+1) interleaved per channel against (w_k, w_k+1).
    __m128i hi = _mm_setzero_si128(), lo = _mm_setzero_si128();
    const int32_t taps = e.last - e.first + 1;
    const uint8_t* p = in + static_cast<ptrdiff_t>(step) * e.first;
    if (context.pairs != nullptr) {
      const uint32_t* wp = context.pairs + static_cast<size_t>(j) * context.pairsPerEntry * 2;
      int32_t t = 0;
      for (; t + 1 < taps; t += 2, p += 2 * step, wp += 2) {
        const __m128i px = step == 4 ? Pair32(p) : _mm_unpacklo_epi16(Pixel16(p), Pixel16(p + step));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(px, _mm_set1_epi32(static_cast<int>(wp[0]))));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(px, _mm_set1_epi32(static_cast<int>(wp[1]))));
      }
      if (t < taps) {  // the pair's second weight is 0
        const __m128i px = _mm_unpacklo_epi16(Pixel16(p), _mm_setzero_si128());
        hi = _mm_add_epi32(hi, _mm_madd_epi16(px, _mm_set1_epi32(static_cast<int>(wp[0]))));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(px, _mm_set1_epi32(static_cast<int>(wp[1]))));
      }
    } else {
      const int32_t* w = e.weights;
      for (int32_t t = 0; t < taps; ++t, p += step) {
        const __m128i px = _mm_unpacklo_epi16(Pixel16(p), _mm_setzero_si128());
        const uint32_t w0 = static_cast<uint32_t>(w[t]);
        hi = _mm_add_epi32(hi, _mm_madd_epi16(px, _mm_set1_epi32(static_cast<int>(w0 >> 8))));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(px, _mm_set1_epi32(static_cast<int>(w0 & 0xFF))));
      }
    }
    Store3(out, _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 8), lo), _mm_set1_epi32(32768)));
  }
}

void SimdResampleAcross(const uint8_t* const* rows, const uint8_t* const* transparent, const int32_t* weights,
                        int32_t taps, int32_t pixels, uint8_t* out, const ResampleLineContext& context) {
  if (taps <= 0) {
    std::memset(out, 0, static_cast<size_t>(pixels) * 3);
    return;
  }
  const int32_t bytes = pixels * 3;
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi32(32768), cap = _mm_set1_epi32(0xFF0000);
  int32_t i = 0;
  // Eight bytes (channels) at a time for every byte of the row; the tap pairs are multiplied
  // and added in 16-bit lanes.
  for (; i + 8 <= bytes; i += 8) {
    __m128i hi0 = zero, hi1 = zero, lo0 = zero, lo1 = zero;
    int32_t t = 0;
    for (; t + 1 < taps; t += 2) {
      const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[t] + i)), zero);
      const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[t + 1] + i)), zero);
      const uint32_t w0 = static_cast<uint32_t>(weights[t]), w1 = static_cast<uint32_t>(weights[t + 1]);
      const __m128i wh = _mm_set1_epi32(static_cast<int>((w0 >> 8) | ((w1 >> 8) << 16)));
      const __m128i wl = _mm_set1_epi32(static_cast<int>((w0 & 0xFF) | ((w1 & 0xFF) << 16)));
      const __m128i p0 = _mm_unpacklo_epi16(a, b), p1 = _mm_unpackhi_epi16(a, b);
      hi0 = _mm_add_epi32(hi0, _mm_madd_epi16(p0, wh));
      hi1 = _mm_add_epi32(hi1, _mm_madd_epi16(p1, wh));
      lo0 = _mm_add_epi32(lo0, _mm_madd_epi16(p0, wl));
      lo1 = _mm_add_epi32(lo1, _mm_madd_epi16(p1, wl));
    }
    if (t < taps) {
      const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[t] + i)), zero);
      const uint32_t w0 = static_cast<uint32_t>(weights[t]);
      const __m128i wh = _mm_set1_epi32(static_cast<int>(w0 >> 8)), wl = _mm_set1_epi32(static_cast<int>(w0 & 0xFF));
      const __m128i p0 = _mm_unpacklo_epi16(a, zero), p1 = _mm_unpackhi_epi16(a, zero);
      hi0 = _mm_add_epi32(hi0, _mm_madd_epi16(p0, wh));
      hi1 = _mm_add_epi32(hi1, _mm_madd_epi16(p1, wh));
      lo0 = _mm_add_epi32(lo0, _mm_madd_epi16(p0, wl));
      lo1 = _mm_add_epi32(lo1, _mm_madd_epi16(p1, wl));
    }
    __m128i s0 = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(hi0, 8), lo0), bias);
    __m128i s1 = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(hi1, 8), lo1), bias);
    const __m128i o0 = _mm_cmpgt_epi32(s0, cap), o1 = _mm_cmpgt_epi32(s1, cap);
    s0 = _mm_srli_epi32(_mm_or_si128(_mm_and_si128(o0, cap), _mm_andnot_si128(o0, s0)), 16);
    s1 = _mm_srli_epi32(_mm_or_si128(_mm_and_si128(o1, cap), _mm_andnot_si128(o1, s1)), 16);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(s0, s1), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
  }
  for (; i < bytes; ++i) {
    uint32_t sum = 32768;
    for (int32_t t = 0; t < taps; ++t) sum += static_cast<uint32_t>(weights[t]) * rows[t][i];
    out[i] = static_cast<uint8_t>((sum < 0xFF0000u ? sum : 0xFF0000u) >> 16);
  }
  if (!context.aware) return;
  // Pixels with a transparent contributor are redone with the aware rules.
  for (int32_t x = 0; x < pixels; ++x) {
    bool any = false;
    for (int32_t t = 0; t < taps && !any; ++t) any = transparent[t][x] != 0;
    if (!any) continue;
    uint32_t sum[3] = {32768, 32768, 32768}, clearTotal = 0, opaqueTotal = 0;
    for (int32_t t = 0; t < taps; ++t) {
      const uint32_t w = static_cast<uint32_t>(weights[t]);
      if (transparent[t][x]) {
        clearTotal += w;
        continue;
      }
      opaqueTotal += w;
      for (int c = 0; c < 3; ++c) sum[c] += w * rows[t][3 * x + c];
    }
    FinishResampledPixel(out + 3 * x, sum, true, clearTotal, opaqueTotal, context);
  }
}

}  // namespace korvo::pixel
