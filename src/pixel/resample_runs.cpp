// SSE2 forms of the resampling work whose weights factor (see FactoredWeights): runs of
// horizontal entries two source pixels apart, and vertical sums. Both give the bytes of the
// 32-bit sums of the reference: with w_i = g k_i and T = sum k_i b_i (below 65536),
// (32768 + g T) >> 16 = hi16(g T) + (lo16(g T) >> 15), and no sum reaches 0xFF0000 + 65536,
// so the byte saturation of the reference is the 16-bit pack's.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "pixel/resample_lines.h"

namespace korvo::pixel {

bool FactorWeights(const int32_t* weights, int32_t taps, FactoredWeights* out) {
  *out = FactoredWeights{};
  if (taps < 1 || taps > kMaxFactorTaps) return false;
  uint32_t g = 0;
  for (int32_t t = 0; t < taps; ++t) {
    if (weights[t] < 0) return false;
    g = std::gcd(g, static_cast<uint32_t>(weights[t]));
  }
  if (g == 0 || g > 65535) return false;
  uint32_t total = 0;
  for (int32_t t = 0; t < taps; ++t) total += static_cast<uint32_t>(weights[t]) / g;
  if (total * 255u > 65535u) return false;
  out->factor = static_cast<uint16_t>(g);
  out->taps = taps;
  for (int32_t t = 0; t < taps; ++t) out->k[t] = static_cast<uint16_t>(static_cast<uint32_t>(weights[t]) / g);
  // hi16(g (2 T + b)) >> 1 = (2 g T + b g) >> 17 against (2 g T + 65536) >> 17: with b g just
  // above 65536 they part only where a multiple of 2^17 falls between the two sums, which
  // for small ranges of T may never happen. Tried on every T the weights can give.
  const uint32_t most = total * 255u, bias = (65536u + g - 1) / g;
  if (most <= 4080u && 2 * most + bias <= 65535u) {
    bool exact = true;
    for (uint32_t t = 0; t <= most && exact; ++t)
      exact = ((2 * g * t + bias * g) >> 17) == ((g * t + 32768u) >> 16);
    if (exact) out->bias = static_cast<uint16_t>(bias);
  }
  // The multipliers M with 32768 r <= T M + 16384 < 32768 (r + 1), r the result for T, form an
  // interval for each T; what all of them share, if anything, is the rounding multiplier.
  if (most <= 4080u) {
    int64_t low = 1, high = 32767;
    for (uint32_t t = 1; t <= most && low <= high; ++t) {
      const int64_t r = (int64_t{g} * t + 32768) >> 16;
      low = std::max<int64_t>(low, (32768 * r - 16384 + t - 1) / t);
      high = std::min<int64_t>(high, (32768 * r + 16383) / t);
    }
    if (low <= high) out->rounding = static_cast<uint16_t>(low);
  }
  return true;
}

// How the byte multiply-adds form the sums: 2 when they sum 2 k (for the one-multiply
// finish, see FactoredWeights::bias), 1 when they sum k, 0 when they cannot (every k times
// this scale a signed byte, and the two of a pair small enough that 255 times their sum
// stays below the 16-bit signed limit).
uint32_t BytePairScale(const FactoredWeights& fw) {
  for (uint32_t scale = fw.bias != 0 ? 2 : 1; scale >= 1; --scale) {
    bool fits = true;
    for (int32_t t = 0; t < fw.taps; ++t) fits = fits && fw.k[t] * scale <= 127u;
    for (int32_t t = 0; t < fw.taps; t += 2) {
      const uint32_t pair = fw.k[t] + (t + 1 < fw.taps ? fw.k[t + 1] : 0u);
      fits = fits && pair * scale * 255u <= 32767u;
    }
    if (fits) return scale;
  }
  return 0;
}

namespace {

// The result bytes' 16-bit values from T: hi16(g T) + (lo16(g T) >> 15).
inline __m128i Finish(__m128i t, __m128i g) {
  return _mm_add_epi16(_mm_mulhi_epu16(t, g), _mm_srli_epi16(_mm_mullo_epi16(t, g), 15));
}

// Adds k x v to an accumulator of 16-bit lanes; k = 1 needs no multiply.
inline __m128i AddTimes(__m128i acc, __m128i v, uint16_t k, __m128i kv) {
  return _mm_add_epi16(acc, k == 1 ? v : _mm_mullo_epi16(v, kv));
}

// Whether any of count transparency marks from p is set.
inline bool AnyMarked(const uint8_t* p, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (p[i]) return true;
  return false;
}

}  // namespace

int32_t SimdRunRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                   const ResampleLineContext& context) {
  const RowRun& run = *context.run;
  const FactoredWeights& fw = run.weights;
  const int32_t taps = fw.taps;
  const __m128i g = _mm_set1_epi16(static_cast<int16_t>(fw.factor));
  __m128i k[kMaxFactorTaps];
  for (int32_t t = 0; t < taps; ++t) k[t] = _mm_set1_epi16(static_cast<int16_t>(fw.k[t]));
  const __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi32(0x00FFFFFF);
  const bool aware = context.aware;
  // Four entries need source pixels f .. f + 6 + taps - 1; the second load of the last tap
  // reads one more, f + taps + 6, which must be inside the line.
  int32_t j = run.from, f = run.first;
  for (; j + 4 <= run.to && f + taps + 6 < context.inPixels; j += 4, f += 8) {
    if (aware && AnyMarked(transparent + f, 6 + taps)) {
      SimdResampleRange(in, transparent, out + 4 * static_cast<ptrdiff_t>(j), table, j, j + 4, context);
      continue;
    }
    __m128i lo = zero, hi = zero;
    for (int32_t t = 0; t < taps; ++t) {
      const uint8_t* p = in + 4 * static_cast<ptrdiff_t>(f + t);
      const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
      // Pixels f + t, f + t + 2, f + t + 4, f + t + 6: tap t of the four entries.
      const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, 0x88));
      lo = AddTimes(lo, _mm_unpacklo_epi8(even, zero), fw.k[t], k[t]);
      hi = AddTimes(hi, _mm_unpackhi_epi8(even, zero), fw.k[t], k[t]);
    }
    const __m128i bytes = _mm_packus_epi16(Finish(lo, g), Finish(hi, g));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<ptrdiff_t>(j)), _mm_and_si128(bytes, keep));
  }
  return j;
}

int32_t SimdFactoredAcross(const uint8_t* const* rows, const FactoredWeights& fw, int32_t bytes, int32_t step,
                           uint8_t* out) {
  const int32_t taps = fw.taps;
  const __m128i g = _mm_set1_epi16(static_cast<int16_t>(fw.factor));
  __m128i k[kMaxFactorTaps];
  for (int32_t t = 0; t < taps; ++t) k[t] = _mm_set1_epi16(static_cast<int16_t>(fw.k[t]));
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = step == 4 ? _mm_set1_epi32(0x00FFFFFF) : _mm_set1_epi32(-1);
  int32_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    __m128i lo = zero, hi = zero;
    for (int32_t t = 0; t < taps; ++t) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + i));
      lo = AddTimes(lo, _mm_unpacklo_epi8(v, zero), fw.k[t], k[t]);
      hi = AddTimes(hi, _mm_unpackhi_epi8(v, zero), fw.k[t], k[t]);
    }
    const __m128i packed = _mm_packus_epi16(Finish(lo, g), Finish(hi, g));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(packed, keep));
  }
  return i;
}

void KeepChannelBits(uint8_t* pixels, int32_t count, uint32_t kept) {
  const __m128i mask = _mm_set1_epi32(static_cast<int>(kept)), zero = _mm_setzero_si128();
  const __m128i visible = _mm_set1_epi32(8);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint8_t* p = pixels + 4 * static_cast<ptrdiff_t>(i);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i cut = _mm_and_si128(v, mask);
    // Cut to nothing but not black: the zero rule's value.
    const __m128i lost = _mm_andnot_si128(_mm_cmpeq_epi32(v, zero), _mm_cmpeq_epi32(cut, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(cut, _mm_and_si128(lost, visible)));
  }
  for (; i < count; ++i) {
    uint8_t* p = pixels + 4 * static_cast<ptrdiff_t>(i);
    uint32_t v;
    std::memcpy(&v, p, 4);
    uint32_t cut = v & kept;
    if (cut == 0 && v != 0) cut = 8;
    std::memcpy(p, &cut, 4);
  }
}

}  // namespace korvo::pixel
