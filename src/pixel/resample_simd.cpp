// SSE2 forms of the resampling lines. Weights (0..65536) are split into a high part
// (w >> 8, 0..256) and a low part (w & 255) so that 16-bit multiply-adds give exact 32-bit
// sums: sum = (high sums << 8) + low sums, the same integers the reference adds up.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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
inline void Store3(uint8_t* out, __m128i sums /* four 32-bit lanes */, uint32_t keep) {
  // For any unsigned sum, min(sum, 0xFF0000) >> 16 equals (sum >> 16) saturated to 255: the
  // logical shift leaves at most 65535, which the two saturating packs bring down to 255.
  const __m128i v = _mm_srli_epi32(sums, 16);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) & keep;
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

bool SameWeights(const ContributionEntry& a, const ContributionEntry& b) {
  if (a.last - a.first != b.last - b.first) return false;
  for (int32_t t = 0; t <= a.last - a.first; ++t)
    if (a.weights[t] != b.weights[t]) return false;
  return true;
}

namespace {

// The longest run of entries with equal factored weights whose first pixel advances by two,
// when it is long enough to pay for itself.
void FindRowRun(const ContributionTable& table, RowRun* run) {
  *run = RowRun{};
  int32_t best = 0, bestFrom = 0;
  for (int32_t j = 0; j < table.count;) {
    const ContributionEntry& e = table.entries[j];
    int32_t end = j + 1;
    if (e.last >= e.first)
      while (end < table.count && table.entries[end].first == table.entries[end - 1].first + 2 &&
             SameWeights(table.entries[end], e))
        ++end;
    if (e.last >= e.first && end - j > best) {
      best = end - j;
      bestFrom = j;
    }
    j = end;
  }
  if (best < 8) return;
  const ContributionEntry& e = table.entries[bestFrom];
  if (!FactorWeights(e.weights, e.last - e.first + 1, &run->weights)) return;
  run->byteScale = static_cast<uint8_t>(BytePairScale(run->weights));
  run->from = bestFrom;
  run->to = bestFrom + best;
  run->first = e.first;
}

}  // namespace

bool PlanPaddedRows(const ContributionTable& table, int32_t sourcePixels, PaddedRowPlan* plan) {
  int32_t widest = 1;
  for (int32_t j = 0; j < table.count; ++j) {
    const ContributionEntry& e = table.entries[j];
    if (e.last >= e.first) widest = std::max(widest, e.last - e.first + 1);
  }
  const int32_t taps = (widest + 1) & ~1;
  if (taps > sourcePixels) return false;
  const size_t words = static_cast<size_t>(table.count) * static_cast<size_t>(taps) * 4;
  plan->start.reset(new (std::nothrow) int32_t[table.count]);
  plan->weights.reset(new (std::nothrow) uint32_t[words]);
  plan->kind.reset(new (std::nothrow) uint8_t[table.count]);
  const size_t entryWords = static_cast<size_t>(taps) * 4, pairedEntries = (static_cast<size_t>(table.count) + 1) & ~1u;
  plan->paired.reset(new (std::nothrow) uint32_t[pairedEntries * entryWords]);
  if (!plan->start || !plan->weights || !plan->kind || !plan->paired) return false;
  plan->taps = taps;
  std::vector<uint32_t> w(static_cast<size_t>(taps));
  for (int32_t j = 0; j < table.count; ++j) {
    const ContributionEntry& e = table.entries[j];
    std::fill(w.begin(), w.end(), 0u);
    int32_t start = 0;
    if (e.last >= e.first) {
      start = std::min(e.first, sourcePixels - taps);
      for (int32_t k = e.first; k <= e.last; ++k) w[k - start] = static_cast<uint32_t>(e.weights[k - e.first]);
    }
    plan->start[j] = start;
    plan->kind[j] = e.last >= e.first ? KindOf(e.weights, e.last - e.first + 1) : kResampleSum;
    uint32_t* v = plan->weights.get() + static_cast<size_t>(j) * taps * 4;
    for (int32_t q = 0; q < taps / 2; ++q, v += 8) {
      const uint32_t w0 = w[2 * q], w1 = w[2 * q + 1];
      for (int i = 0; i < 4; ++i) {
        v[i] = (w0 >> 8) | ((w1 >> 8) << 16);
        v[4 + i] = (w0 & 0xFF) | ((w1 & 0xFF) << 16);
      }
    }
  }
  FindRowRun(table, &plan->run);
  // Vector v of entry j goes to half (j & 1) of 32-byte slot v of the entry pair j / 2.
  std::fill(plan->paired.get(), plan->paired.get() + pairedEntries * entryWords, 0u);
  for (int32_t j = 0; j < table.count; ++j)
    for (int32_t v = 0; v < taps; ++v)
      std::memcpy(plan->paired.get() + (static_cast<size_t>(j / 2) * taps + v) * 8 + (j & 1) * 4,
                  plan->weights.get() + (static_cast<size_t>(j) * taps + v) * 4, 16);
  return true;
}

namespace {

// Destination pixel j of a padded plan: taps / 2 pair steps, no branch on the entry; kPairs
// fixes their number at compile time when not 0.
template <int kStep, int kPairs>
inline __m128i PaddedSum(const uint8_t* in, int32_t j, int32_t taps, const int32_t* start, const __m128i* weights) {
  const int32_t pairs = kPairs != 0 ? kPairs : taps / 2;
  const uint8_t* p = in + static_cast<ptrdiff_t>(kStep) * start[j];
  const __m128i* w = weights + static_cast<size_t>(j) * pairs * 2;
  __m128i hi = _mm_setzero_si128(), lo = _mm_setzero_si128();
  for (int32_t q = 0; q < pairs; ++q, p += 2 * kStep, w += 2) {
    const __m128i px = kStep == 4 ? Pair32(p) : _mm_unpacklo_epi16(Pixel16(p), Pixel16(p + kStep));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(px, _mm_loadu_si128(w)));
    lo = _mm_add_epi32(lo, _mm_madd_epi16(px, _mm_loadu_si128(w + 1)));
  }
  return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 8), lo), _mm_set1_epi32(32768));
}

// Whether entry j has a transparent contributor, and if so its pixel by the aware rules.
inline bool AwarePixel(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionEntry& e,
                       const ResampleLineContext& context) {
  bool any = false;
  for (int32_t k = e.first; k <= e.last && !any; ++k) any = transparent[k] != 0;
  if (!any) return false;
  uint32_t sum[3] = {32768, 32768, 32768}, clearTotal = 0, opaqueTotal = 0;
  for (int32_t k = e.first; k <= e.last; ++k) {
    const uint32_t w = static_cast<uint32_t>(e.weights[k - e.first]);
    if (transparent[k]) {
      clearTotal += w;
      continue;
    }
    opaqueTotal += w;
    for (int c = 0; c < 3; ++c) sum[c] += w * in[context.inBytes * k + c];
  }
  FinishResampledPixel(out, sum, true, clearTotal, opaqueTotal, context);
  if (context.outBytes == 4) out[3] = 0;
  return true;
}

template <int kStep, int kPairs>
void PaddedRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
               int32_t from, int32_t to, const ResampleLineContext& context) {
  const int32_t outStep = context.outBytes;
  const uint32_t keep = outStep == 4 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  // Pixel words: the caller's lines have spare bytes after a 24-bit last pixel.
  const uint32_t pixelMask = kStep == 4 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  // Held in locals: the stores through out could otherwise alias them.
  const bool aware = context.aware;
  const int32_t taps = context.padTaps;
  const uint8_t* const kinds = context.padKind;
  const int32_t* const start = context.padStart;
  const __m128i* const weights = reinterpret_cast<const __m128i*>(context.padWeights);
  const ContributionEntry* const entries = table.entries.get();
  // An entry without contributors has only zero weights: its sums stay 32768, giving 0.
  for (int32_t j = from; j < to; ++j, out += outStep) {
    const ContributionEntry& e = entries[j];
    if (aware && AwarePixel(in, transparent, out, e, context)) continue;
    const uint8_t kind = kinds[j];
    if (kind != kResampleSum) {
      uint32_t a, b;
      std::memcpy(&a, in + static_cast<ptrdiff_t>(kStep) * e.first, 4);
      if (kind == kResampleAverage) {
        std::memcpy(&b, in + static_cast<ptrdiff_t>(kStep) * (e.first + 1), 4);
        a = (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu);  // (a + b + 1) >> 1 in every byte
      }
      a &= pixelMask & keep;
      std::memcpy(out, &a, 4);
      continue;
    }
    Store3(out, PaddedSum<kStep, kPairs>(in, j, taps, start, weights), keep);
  }
}

}  // namespace

void SimdResampleRange(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                       int32_t from, int32_t to, const ResampleLineContext& context) {
  const bool wide = context.inBytes == 4;
  switch (context.padTaps) {
    case 2: return wide ? PaddedRow<4, 1>(in, transparent, out, table, from, to, context)
                        : PaddedRow<3, 1>(in, transparent, out, table, from, to, context);
    case 4: return wide ? PaddedRow<4, 2>(in, transparent, out, table, from, to, context)
                        : PaddedRow<3, 2>(in, transparent, out, table, from, to, context);
    case 6: return wide ? PaddedRow<4, 3>(in, transparent, out, table, from, to, context)
                        : PaddedRow<3, 3>(in, transparent, out, table, from, to, context);
    default: return wide ? PaddedRow<4, 0>(in, transparent, out, table, from, to, context)
                         : PaddedRow<3, 0>(in, transparent, out, table, from, to, context);
  }
}

void SimdResampleRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                     const ResampleLineContext& context) {
  if (context.padWeights != nullptr) {
    if (context.run != nullptr && context.run->to > context.run->from && context.inBytes == 4 &&
        context.outBytes == 4) {
      SimdResampleRange(in, transparent, out, table, 0, context.run->from, context);
      const int32_t j = SimdRunRow(in, transparent, out, table, context);
      SimdResampleRange(in, transparent, out + 4 * static_cast<ptrdiff_t>(j), table, j, table.count, context);
      return;
    }
    SimdResampleRange(in, transparent, out, table, 0, table.count, context);
    return;
  }
  const int32_t step = context.inBytes, outStep = context.outBytes;
  // 32-bit output pixels keep their fourth byte 0.
  const uint32_t keep = outStep == 4 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  for (int32_t j = 0; j < table.count; ++j, out += outStep) {
    const ContributionEntry& e = table.entries[j];
    if (e.last < e.first) {
      out[0] = out[1] = out[2] = 0;
      if (outStep == 4) out[3] = 0;
      continue;
    }
    // Pixels next to transparent ones take the reference's arithmetic.
    if (context.aware && AwarePixel(in, transparent, out, e, context)) continue;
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
    Store3(out, _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 8), lo), _mm_set1_epi32(32768)), keep);
  }
}

namespace {

// Vertical copies and averages (see ResampleKind), byte by byte.
void CopyOrAverage(const uint8_t* const* rows, ResampleKind kind, int32_t bytes, int32_t step, uint8_t* out) {
  const __m128i keep = step == 4 ? _mm_set1_epi32(0x00FFFFFF) : _mm_set1_epi32(-1);
  int32_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + i));
    if (kind == kResampleAverage) v = _mm_avg_epu8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(v, keep));
  }
  for (; i < bytes; ++i) {
    const uint32_t a = rows[0][i], b = kind == kResampleAverage ? rows[1][i] : a;
    out[i] = step == 4 && (i & 3) == 3 ? 0 : static_cast<uint8_t>((a + b + 1) >> 1);
  }
}

// The weighted sums of every byte of the row.
void SumAcross(const uint8_t* const* rows, const int32_t* weights, int32_t taps, int32_t from, int32_t bytes,
               int32_t step, uint8_t* out) {
  if (from >= bytes) return;
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi32(32768);
  // 32-bit pixels: the fourth byte of every pixel is stored as 0.
  const __m128i keep = step == 4 ? _mm_set1_epi32(0x00FFFFFF) : _mm_set1_epi32(-1);
  // The weights of each tap pair as (high, high) and (low, low) 16-bit pairs, made once per
  // row; a lone last tap pairs with 0.
  constexpr int32_t kHeldPairs = 32;
  __m128i wh[kHeldPairs], wl[kHeldPairs];
  const int32_t pairs = (taps + 1) / 2;
  const bool held = pairs <= kHeldPairs;
  auto pairWeights = [&](int32_t q, __m128i& h, __m128i& l) {
    const uint32_t w0 = static_cast<uint32_t>(weights[2 * q]);
    const uint32_t w1 = 2 * q + 1 < taps ? static_cast<uint32_t>(weights[2 * q + 1]) : 0;
    h = _mm_set1_epi32(static_cast<int>((w0 >> 8) | ((w1 >> 8) << 16)));
    l = _mm_set1_epi32(static_cast<int>((w0 & 0xFF) | ((w1 & 0xFF) << 16)));
  };
  if (held)
    for (int32_t q = 0; q < pairs; ++q) pairWeights(q, wh[q], wl[q]);
  // Sixteen bytes (channels) at a time for every byte of the row; the tap pairs are
  // multiplied and added in 16-bit lanes: sum = (high sums << 8) + low sums + 32768.
  int32_t i = from;
  for (; i + 16 <= bytes; i += 16) {
    __m128i h0 = zero, h1 = zero, h2 = zero, h3 = zero, l0 = zero, l1 = zero, l2 = zero, l3 = zero;
    for (int32_t q = 0; q < pairs; ++q) {
      __m128i h, l;
      if (held) {
        h = wh[q];
        l = wl[q];
      } else {
        pairWeights(q, h, l);
      }
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * q] + i));
      const __m128i b =
          2 * q + 1 < taps ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * q + 1] + i)) : zero;
      const __m128i a0 = _mm_unpacklo_epi8(a, zero), a1 = _mm_unpackhi_epi8(a, zero);
      const __m128i b0 = _mm_unpacklo_epi8(b, zero), b1 = _mm_unpackhi_epi8(b, zero);
      const __m128i p0 = _mm_unpacklo_epi16(a0, b0), p1 = _mm_unpackhi_epi16(a0, b0);
      const __m128i p2 = _mm_unpacklo_epi16(a1, b1), p3 = _mm_unpackhi_epi16(a1, b1);
      h0 = _mm_add_epi32(h0, _mm_madd_epi16(p0, h));
      h1 = _mm_add_epi32(h1, _mm_madd_epi16(p1, h));
      h2 = _mm_add_epi32(h2, _mm_madd_epi16(p2, h));
      h3 = _mm_add_epi32(h3, _mm_madd_epi16(p3, h));
      l0 = _mm_add_epi32(l0, _mm_madd_epi16(p0, l));
      l1 = _mm_add_epi32(l1, _mm_madd_epi16(p1, l));
      l2 = _mm_add_epi32(l2, _mm_madd_epi16(p2, l));
      l3 = _mm_add_epi32(l3, _mm_madd_epi16(p3, l));
    }
    // The weights sum to at most 65536, so every sum is below 2^24 and (sum >> 16) saturated
    // to 255 equals min(sum, 0xFF0000) >> 16.
    const __m128i s0 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(h0, 8), l0), bias), 16);
    const __m128i s1 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(h1, 8), l1), bias), 16);
    const __m128i s2 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(h2, 8), l2), bias), 16);
    const __m128i s3 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(h3, 8), l3), bias), 16);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(packed, keep));
  }
  for (; i < bytes; ++i) {
    if (step == 4 && (i & 3) == 3) {
      out[i] = 0;
      continue;
    }
    uint32_t sum = 32768;
    for (int32_t t = 0; t < taps; ++t) sum += static_cast<uint32_t>(weights[t]) * rows[t][i];
    out[i] = static_cast<uint8_t>((sum < 0xFF0000u ? sum : 0xFF0000u) >> 16);
  }
}

}  // namespace

void SimdResampleAcross(const uint8_t* const* rows, const uint8_t* const* transparent, const int32_t* weights,
                        int32_t taps, int32_t pixels, uint8_t* out, const ResampleLineContext& context) {
  const int32_t step = context.outBytes;
  const int32_t bytes = pixels * step;
  if (taps <= 0) {
    std::memset(out, 0, static_cast<size_t>(bytes));
    return;
  }
  const ResampleKind kind = KindOf(weights, taps);
  FactoredWeights factored;
  if (kind != kResampleSum) {
    CopyOrAverage(rows, kind, bytes, step, out);
  } else if (context.factored != nullptr ? (factored = *context.factored).factor != 0
                                          : FactorWeights(weights, taps, &factored)) {
    const int32_t done = context.wide ? WideFactoredAcross(rows, factored, bytes, step, out)
                                      : SimdFactoredAcross(rows, factored, bytes, step, out);
    SumAcross(rows, weights, taps, done, bytes, step, out);
  } else {
    SumAcross(rows, weights, taps, context.wide ? WideSumAcross(rows, weights, taps, bytes, step, out) : 0, bytes,
              step, out);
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
      for (int c = 0; c < 3; ++c) sum[c] += w * rows[t][step * x + c];
    }
    FinishResampledPixel(out + step * x, sum, true, clearTotal, opaqueTotal, context);
  }
}

}  // namespace korvo::pixel
