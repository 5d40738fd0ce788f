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

// Entries from..to-1 (out points at entry 0); from is even.
template <int kPairs>
void WideRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
             int32_t from, int32_t to, const ResampleLineContext& context) {
  // Held in locals: the stores through out could otherwise alias them.
  const int32_t outStep = context.outBytes, count = to;
  const uint32_t keep = outStep == 4 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const bool aware = context.aware;
  const uint8_t* const kinds = context.padKind;
  const int32_t* const start = context.padStart;
  const __m256i* const paired = reinterpret_cast<const __m256i*>(context.padPaired);
  const ContributionEntry* const entries = table.entries.get();
  int32_t j = from;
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

using WideRowFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, const ContributionTable&, int32_t, int32_t,
                           const ResampleLineContext&);

// Entries from..to-1 through the paired plan, an odd first one through the SSE2 form.
void WideRange(WideRowFn row, const uint8_t* in, const uint8_t* transparent, uint8_t* out,
               const ContributionTable& table, int32_t from, int32_t to, const ResampleLineContext& context) {
  if (from >= to) return;
  if (from & 1) {
    SimdResampleRange(in, transparent, out + static_cast<ptrdiff_t>(context.outBytes) * from, table, from, from + 1,
                      context);
    ++from;
  }
  row(in, transparent, out, table, from, to, context);
}

}  // namespace

void WideResampleRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                     const ResampleLineContext& context) {
  WideRowFn row = nullptr;
  if (context.padPaired != nullptr && context.inBytes == 4) {
    switch (context.padTaps) {
      case 2: row = WideRow<1>; break;
      case 4: row = WideRow<2>; break;
      case 6: row = WideRow<3>; break;
      default: break;
    }
  }
  if (row == nullptr) {
    SimdResampleRow(in, transparent, out, table, context);
    return;
  }
  if (context.run != nullptr && context.run->to > context.run->from && context.outBytes == 4) {
    WideRange(row, in, transparent, out, table, 0, context.run->from, context);
    const int32_t j = WideRunRow(in, transparent, out, table, context);
    WideRange(row, in, transparent, out, table, j, table.count, context);
    return;
  }
  row(in, transparent, out, table, 0, table.count, context);
}

namespace {

// The result bytes' 16-bit values from T (see FactoredWeights).
inline __m256i Finish(__m256i t, __m256i g) {
  return _mm256_add_epi16(_mm256_mulhi_epu16(t, g), _mm256_srli_epi16(_mm256_mullo_epi16(t, g), 15));
}

inline __m256i AddTimes(__m256i acc, __m256i v, uint16_t k, __m256i kv) {
  return _mm256_add_epi16(acc, k == 1 ? v : _mm256_mullo_epi16(v, kv));
}

inline bool AnyMarked(const uint8_t* p, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (p[i]) return true;
  return false;
}

}  // namespace

namespace {

// The tap pairs (k_t, k_t+1) times the scale as byte pairs for the multiply-adds; a lone
// last tap pairs with 0.
void PairVectors(const FactoredWeights& fw, uint32_t scale, __m256i* pairs) {
  for (int32_t t = 0; t < fw.taps; t += 2) {
    const uint32_t a = fw.k[t] * scale, b = t + 1 < fw.taps ? fw.k[t + 1] * scale : 0u;
    pairs[t / 2] = _mm256_set1_epi16(static_cast<int16_t>(a | (b << 8)));
  }
}

// How factored sums are made and finished, as the template argument kScale of the forms
// below: 1, T finished exactly with g; 2, 2 T + bias finished by one multiply with g;
// kRounded, T finished by the rounding multiply, g then holding FactoredWeights::rounding.
constexpr uint32_t kRounded = 3;
constexpr uint32_t Times(uint32_t scale) { return scale == 2 ? 2 : 1; }

// The finish of a form: kRounded where the weights have a rounding multiplier, else the
// byte pair scale (0 when byte multiply-adds cannot form the sums).
uint32_t FinishOf(const FactoredWeights& fw, uint32_t byteScale) {
  return byteScale != 0 && fw.rounding != 0 ? kRounded : byteScale;
}
template <uint32_t kScale>
__m256i Multiplier(const FactoredWeights& fw) {
  return _mm256_set1_epi16(static_cast<int16_t>(kScale == kRounded ? fw.rounding : fw.factor));
}

// The result bytes' 16-bit values from sums made at the scale.
template <uint32_t kScale>
inline __m256i FinishScaled(__m256i sums, __m256i g) {
  if (kScale == kRounded) return _mm256_mulhrs_epi16(sums, g);
  if (kScale == 2) return _mm256_srli_epi16(_mm256_mulhi_epu16(sums, g), 1);
  return Finish(sums, g);
}

// Runs whose tap pairs fit byte multiply-adds: a load at pixel q holds (q, q + 1) and
// (q + 2, q + 3) in its low lane and (q + 4, q + 5), (q + 6, q + 7) in its high lane, the two
// consecutive taps of four entries; a shuffle puts each channel's two bytes side by side
// (fourth bytes dropped to 0), and one multiply-add gives k_t b_t + k_t+1 b_t+1 per channel.
// A lone last tap t pairs with tap t - 1 at weight 0, so no pixel past the entries is read.
// Eight entries starting at pixel f at a time; kPairs of them.
// k16 stores the results as 16-bit channel values instead of bytes (see WideRunRow16).
// kUnitLone: the last pair is a lone tap of weight 1 (halving's outer taps at scale 1), whose
// products are its bytes: the shuffle alone widens them, without a multiply-add.
template <int kPairs, uint32_t kScale, bool k16 = false, bool kUnitLone = false>
inline void BytePairBlock(const uint8_t* in, int32_t f, const int32_t* pairStart, const __m256i* pairs, __m256i g,
                          __m256i seed, uint8_t* out) {
  const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, -1, -1, 8, 12, 9, 13, 10, 14, -1, -1,  //
                                         0, 4, 1, 5, 2, 6, -1, -1, 8, 12, 9, 13, 10, 14, -1, -1);
  // The second pixel of each pair, its bytes widened to 16 bits.
  const __m256i second = _mm256_setr_epi8(4, -1, 5, -1, 6, -1, -1, -1, 12, -1, 13, -1, 14, -1, -1, -1,  //
                                          4, -1, 5, -1, 6, -1, -1, -1, 12, -1, 13, -1, 14, -1, -1, -1);
  __m256i lo = seed, hi = seed;
  for (int q = 0; q < kPairs; ++q) {
    const uint8_t* p = in + 4 * static_cast<ptrdiff_t>(f + pairStart[q]);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    if (kUnitLone && q == kPairs - 1) {
      lo = _mm256_add_epi16(lo, _mm256_shuffle_epi8(a, second));
      hi = _mm256_add_epi16(hi, _mm256_shuffle_epi8(b, second));
      continue;
    }
    lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_shuffle_epi8(a, order), pairs[q]));
    hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_shuffle_epi8(b, order), pairs[q]));
  }
  // lo holds entries (0, 1 | 2, 3), hi (4, 5 | 6, 7): as 16-bit values they are in order.
  if constexpr (k16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), FinishScaled<kScale>(lo, g));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), FinishScaled<kScale>(hi, g));
    return;
  }
  // The pack interleaves their lanes.
  const __m256i bytes =
      _mm256_permute4x64_epi64(_mm256_packus_epi16(FinishScaled<kScale>(lo, g), FinishScaled<kScale>(hi, g)), 0xD8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}

// k16: 16-bit output, 8 bytes an entry, and never aware (the caller's promise).
template <int kPairs, uint32_t kScale, bool k16 = false, bool kUnitLone = false>
int32_t BytePairRunRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                       const ResampleLineContext& context) {
  constexpr ptrdiff_t kOut = k16 ? 8 : 4;
  const RowRun& run = *context.run;
  const FactoredWeights& fw = run.weights;
  const int32_t taps = fw.taps;
  const __m256i g = Multiplier<kScale>(fw);
  __m256i pairs[kPairs];
  int32_t pairStart[kPairs];
  for (int q = 0; q < kPairs; ++q) {
    const int32_t t = 2 * q;
    const bool lone = t + 1 == taps;
    const uint32_t a = lone ? 0u : fw.k[t] * Times(kScale), b = (lone ? fw.k[t] : fw.k[t + 1]) * Times(kScale);
    pairs[q] = _mm256_set1_epi16(static_cast<int16_t>(a | (b << 8)));
    pairStart[q] = lone ? t - 1 : t;
  }
  // The lanes of fourth bytes, which the shuffle drops to 0, start at the seed too; their
  // results are stored as 0 all the same, as hi16(g bias) >> 1 is 0 for bias < 65536 / g + 1.
  const __m256i seed = kScale == 2 ? _mm256_set1_epi16(static_cast<int16_t>(fw.bias)) : _mm256_setzero_si256();
  // Eight entries read pixels f .. f + 15 + the last pair's start, at most f + taps + 13.
  const int32_t reach = 13 + taps;
  const bool aware = !k16 && context.aware;
  const int32_t first = run.first;
  auto block = [&](int32_t j) {
    const int32_t f = first + 2 * (j - run.from);
    if (aware && AnyMarked(transparent + f, 14 + taps)) {
      SimdResampleRange(in, transparent, out + 4 * static_cast<ptrdiff_t>(j), table, j, j + 8, context);
      return;
    }
    BytePairBlock<kPairs, kScale, k16, kUnitLone>(in, f, pairStart, pairs, g, seed, out + kOut * j);
  };
  auto fits = [&](int32_t j) { return first + 2 * (j - run.from) + reach < context.inPixels; };
  int32_t j = run.from;
  if (!aware) {
    // The plain loop, four blocks a step where they fit.
    const uint8_t* p = in + 4 * static_cast<ptrdiff_t>(first);
    uint8_t* o = out + kOut * j;
    int32_t f = first;
    for (; j + 32 <= run.to && f + 48 + reach < context.inPixels; j += 32, f += 64, p += 256, o += 32 * kOut) {
      BytePairBlock<kPairs, kScale, k16, kUnitLone>(p, 0, pairStart, pairs, g, seed, o);
      BytePairBlock<kPairs, kScale, k16, kUnitLone>(p + 64, 0, pairStart, pairs, g, seed, o + 8 * kOut);
      BytePairBlock<kPairs, kScale, k16, kUnitLone>(p + 128, 0, pairStart, pairs, g, seed, o + 16 * kOut);
      BytePairBlock<kPairs, kScale, k16, kUnitLone>(p + 192, 0, pairStart, pairs, g, seed, o + 24 * kOut);
    }
    for (; j + 8 <= run.to && f + reach < context.inPixels; j += 8, f += 16, p += 64, o += 8 * kOut)
      BytePairBlock<kPairs, kScale, k16, kUnitLone>(p, 0, pairStart, pairs, g, seed, o);
  }
  for (; j + 8 <= run.to && fits(j); j += 8) block(j);
  // The entries left over: one more block that ends with the run, overlapping the last one
  // (the entries it recomputes get the same bytes), where its pixels are inside the line.
  if (j < run.to && run.to - run.from >= 8) {
    int32_t last = run.to - 8;
    while (last > j - 8 && !fits(last)) --last;
    if (last > j - 8 && last >= run.from) {
      block(last);
      j = last + 8;
    }
  }
  return j;
}

// The byte-pair run with the finish and pair count of its weights (2 to 8 taps).
template <bool k16>
int32_t PairRunRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                   const ResampleLineContext& context) {
  const FactoredWeights& fw = context.run->weights;
  const uint32_t finish = FinishOf(fw, context.run->byteScale);
  if (finish == kRounded && (fw.taps & 1) != 0 && fw.k[fw.taps - 1] == 1) {
    switch (fw.taps) {
      case 3: return BytePairRunRow<2, kRounded, k16, true>(in, transparent, out, table, context);
      case 5: return BytePairRunRow<3, kRounded, k16, true>(in, transparent, out, table, context);
      case 7: return BytePairRunRow<4, kRounded, k16, true>(in, transparent, out, table, context);
      default: break;
    }
  }
  switch ((fw.taps + 1) / 2 * 4 + finish) {
    case 5: return BytePairRunRow<1, 1, k16>(in, transparent, out, table, context);
    case 6: return BytePairRunRow<1, 2, k16>(in, transparent, out, table, context);
    case 7: return BytePairRunRow<1, kRounded, k16>(in, transparent, out, table, context);
    case 9: return BytePairRunRow<2, 1, k16>(in, transparent, out, table, context);
    case 10: return BytePairRunRow<2, 2, k16>(in, transparent, out, table, context);
    case 11: return BytePairRunRow<2, kRounded, k16>(in, transparent, out, table, context);
    case 13: return BytePairRunRow<3, 1, k16>(in, transparent, out, table, context);
    case 14: return BytePairRunRow<3, 2, k16>(in, transparent, out, table, context);
    case 15: return BytePairRunRow<3, kRounded, k16>(in, transparent, out, table, context);
    case 17: return BytePairRunRow<4, 1, k16>(in, transparent, out, table, context);
    case 18: return BytePairRunRow<4, 2, k16>(in, transparent, out, table, context);
    default: return BytePairRunRow<4, kRounded, k16>(in, transparent, out, table, context);
  }
}

}  // namespace

int32_t WideRunRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                   const ResampleLineContext& context) {
  if (context.run->byteScale != 0 && context.run->weights.taps >= 2 && context.run->weights.taps <= 8)
    return PairRunRow<false>(in, transparent, out, table, context);
  const RowRun& run = *context.run;
  const FactoredWeights& fw = run.weights;
  const int32_t taps = fw.taps;
  const __m256i g = _mm256_set1_epi16(static_cast<int16_t>(fw.factor));
  __m256i k[kMaxFactorTaps];
  for (int32_t t = 0; t < taps; ++t) k[t] = _mm256_set1_epi16(static_cast<int16_t>(fw.k[t]));
  const __m256i zero = _mm256_setzero_si256(), keep = _mm256_set1_epi32(0x00FFFFFF);
  const bool aware = context.aware;
  // Eight entries need source pixels f .. f + 14 + taps - 1; the second load of the last
  // tap reads one more, f + taps + 14, which must be inside the line.
  int32_t j = run.from, f = run.first;
  for (; j + 8 <= run.to && f + taps + 14 < context.inPixels; j += 8, f += 16) {
    if (aware && AnyMarked(transparent + f, 14 + taps)) {
      SimdResampleRange(in, transparent, out + 4 * static_cast<ptrdiff_t>(j), table, j, j + 8, context);
      continue;
    }
    __m256i lo = zero, hi = zero;
    for (int32_t t = 0; t < taps; ++t) {
      const uint8_t* p = in + 4 * static_cast<ptrdiff_t>(f + t);
      const __m256 a = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
      const __m256 b = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
      // Tap t of entries (0, 1, 4, 5 | 2, 3, 6, 7) of the eight, by 128-bit lane; the
      // unpacks then give entries (0, 1 | 2, 3) and (4, 5 | 6, 7).
      const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
      lo = AddTimes(lo, _mm256_unpacklo_epi8(even, zero), fw.k[t], k[t]);
      hi = AddTimes(hi, _mm256_unpackhi_epi8(even, zero), fw.k[t], k[t]);
    }
    // The pack gives entries (0, 1, 4, 5 | 2, 3, 6, 7); the permute puts them in order.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(Finish(lo, g), Finish(hi, g)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<ptrdiff_t>(j)),
                        _mm256_and_si256(bytes, keep));
  }
  return j;
}

bool WideRunRow16Fits(const RowRun& run) {
  return run.to > run.from && run.weights.taps >= 2 && run.weights.taps <= 2 * 4 && run.byteScale != 0;
}

int32_t WideRunRow16(const uint8_t* in, uint16_t* out, const ContributionTable& table,
                     const ResampleLineContext& context) {
  return PairRunRow<true>(in, nullptr, reinterpret_cast<uint8_t*>(out), table, context);
}

namespace {

// Eight pixels from 16-bit rows: the factored sums in 16-bit lanes (2 T + bias at kScale 2,
// else T), finished and packed back to bytes in pixel order.
template <uint32_t kScale>
inline void Sums16(const uint16_t* const* rows, int32_t taps, const uint16_t* k, const __m256i* kv, __m256i g,
                   __m256i seed, int32_t x, uint8_t* out) {
  __m256i a = _mm256_setzero_si256(), b = a;
  for (int32_t t = 0; t < taps; ++t) {
    const uint16_t* r = rows[t] + 4 * static_cast<ptrdiff_t>(x);
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 16));
    a = t == 0 && k[t] == 1 ? va : _mm256_add_epi16(a, k[t] == 1 ? va : _mm256_mullo_epi16(va, kv[t]));
    b = t == 0 && k[t] == 1 ? vb : _mm256_add_epi16(b, k[t] == 1 ? vb : _mm256_mullo_epi16(vb, kv[t]));
  }
  if (kScale == 2) {  // 2 T + bias
    a = _mm256_add_epi16(_mm256_add_epi16(a, a), seed);
    b = _mm256_add_epi16(_mm256_add_epi16(b, b), seed);
  }
  const __m256i fa = FinishScaled<kScale>(a, g), fb = FinishScaled<kScale>(b, g);
  // a holds pixels (0, 1 | 2, 3), b (4, 5 | 6, 7); the pack interleaves their lanes. The
  // fourth values of the rows are 0, and so are their results (T = 0 finishes to 0).
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(fa, fb), 0xD8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<ptrdiff_t>(x)), bytes);
}

template <int kTaps, uint32_t kScale>
int32_t Across16(const uint16_t* const* rows, const uint16_t* k, const __m256i* kv, __m256i g, __m256i seed,
                 int32_t pixels, uint8_t* out) {
  const uint16_t* row[kTaps];
  uint16_t kk[kTaps];
  for (int t = 0; t < kTaps; ++t) row[t] = rows[t], kk[t] = k[t];
  int32_t x = 0;
  for (; x + 8 <= pixels; x += 8) Sums16<kScale>(row, kTaps, kk, kv, g, seed, x, out);
  return x;
}

}  // namespace

bool WideAcross16(const uint16_t* const* rows, const int32_t* weights, int32_t taps, const FactoredWeights* factored,
                  int32_t pixels, uint8_t* out) {
  if (taps <= 0) {
    std::memset(out, 0, static_cast<size_t>(pixels) * 4);
    return true;
  }
  const ResampleKind kind = KindOf(weights, taps);
  int32_t x = 0;
  if (kind != kResampleSum) {
    const __m256i keep = _mm256_set1_epi32(0x00FFFFFF);
    for (; x + 8 <= pixels; x += 8) {
      const uint16_t* p = rows[0] + 4 * static_cast<ptrdiff_t>(x);
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
      if (kind == kResampleAverage) {
        const uint16_t* q = rows[1] + 4 * static_cast<ptrdiff_t>(x);
        a = _mm256_avg_epu16(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)));
        b = _mm256_avg_epu16(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 16)));
      }
      const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<ptrdiff_t>(x)),
                          _mm256_and_si256(bytes, keep));
    }
  } else {
    if (factored == nullptr || factored->factor == 0) return false;
    const FactoredWeights& fw = *factored;
    // The rounding multiply where the weights have one; else with the bias the sums are
    // doubled and biased for the one-multiply finish.
    const uint32_t finish = fw.rounding != 0 ? kRounded : fw.bias != 0 ? 2 : 1;
    const __m256i g = finish == kRounded ? Multiplier<kRounded>(fw) : Multiplier<1>(fw);
    uint16_t k[kMaxFactorTaps];
    __m256i kv[kMaxFactorTaps];
    for (int32_t t = 0; t < fw.taps; ++t) {
      k[t] = fw.k[t];
      kv[t] = _mm256_set1_epi16(static_cast<int16_t>(k[t]));
    }
    const __m256i seed = finish == 2 ? _mm256_set1_epi16(static_cast<int16_t>(fw.bias)) : _mm256_setzero_si256();
    switch (fw.taps * 4 + finish) {
      case 9: x = Across16<2, 1>(rows, k, kv, g, seed, pixels, out); break;
      case 10: x = Across16<2, 2>(rows, k, kv, g, seed, pixels, out); break;
      case 11: x = Across16<2, kRounded>(rows, k, kv, g, seed, pixels, out); break;
      case 13: x = Across16<3, 1>(rows, k, kv, g, seed, pixels, out); break;
      case 14: x = Across16<3, 2>(rows, k, kv, g, seed, pixels, out); break;
      case 15: x = Across16<3, kRounded>(rows, k, kv, g, seed, pixels, out); break;
      case 17: x = Across16<4, 1>(rows, k, kv, g, seed, pixels, out); break;
      case 18: x = Across16<4, 2>(rows, k, kv, g, seed, pixels, out); break;
      case 19: x = Across16<4, kRounded>(rows, k, kv, g, seed, pixels, out); break;
      default:
        if (finish == kRounded)
          for (; x + 8 <= pixels; x += 8) Sums16<kRounded>(rows, fw.taps, k, kv, g, seed, x, out);
        else if (finish == 2)
          for (; x + 8 <= pixels; x += 8) Sums16<2>(rows, fw.taps, k, kv, g, seed, x, out);
        else
          for (; x + 8 <= pixels; x += 8) Sums16<1>(rows, fw.taps, k, kv, g, seed, x, out);
    }
  }
  // The last pixels with the plain 32-bit sums.
  for (; x < pixels; ++x) {
    for (int c = 0; c < 3; ++c) {
      uint32_t sum = 32768;
      for (int32_t t = 0; t < taps; ++t) sum += static_cast<uint32_t>(weights[t]) * rows[t][4 * x + c];
      out[4 * x + c] = static_cast<uint8_t>((sum < 0xFF0000u ? sum : 0xFF0000u) >> 16);
    }
    out[4 * x + 3] = 0;
  }
  return true;
}

namespace {

// 32 bytes at offset i of factored vertical sums of kTaps rows through byte multiply-adds at
// the scale: two rows' bytes side by side, one multiply-add per pair of taps (a lone last row
// pairs with zeros).
template <int kTaps, uint32_t kScale>
inline void BytePairSums(const uint8_t* const* row, const __m256i* pairs, __m256i g, __m256i seed, __m256i keep,
                         int32_t i, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i lo = seed, hi = seed;
  for (int t = 0; t < kTaps; t += 2) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row[t] + i));
    const __m256i b = t + 1 < kTaps ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row[t + 1] + i)) : zero;
    lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), pairs[t / 2]));
    hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), pairs[t / 2]));
  }
  const __m256i packed = _mm256_packus_epi16(FinishScaled<kScale>(lo, g), FinishScaled<kScale>(hi, g));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_and_si256(packed, keep));
}

// The whole line's factored sums, 64 bytes a step where they fit.
template <int kTaps, uint32_t kScale>
int32_t BytePairAcross(const uint8_t* const* rows, const FactoredWeights& fw, int32_t bytes, __m256i keep,
                       uint8_t* out) {
  const __m256i g = Multiplier<kScale>(fw);
  __m256i pairs[(kTaps + 1) / 2];
  PairVectors(fw, Times(kScale), pairs);
  const __m256i seed = kScale == 2 ? _mm256_set1_epi16(static_cast<int16_t>(fw.bias)) : _mm256_setzero_si256();
  const uint8_t* row[kTaps];
  for (int t = 0; t < kTaps; ++t) row[t] = rows[t];
  int32_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    BytePairSums<kTaps, kScale>(row, pairs, g, seed, keep, i, out);
    BytePairSums<kTaps, kScale>(row, pairs, g, seed, keep, i + 32, out);
  }
  for (; i + 32 <= bytes; i += 32) BytePairSums<kTaps, kScale>(row, pairs, g, seed, keep, i, out);
  return i;
}

}  // namespace

int32_t WideFactoredAcross(const uint8_t* const* rows, const FactoredWeights& fw, int32_t bytes, int32_t step,
                           uint8_t* out) {
  const int32_t taps = fw.taps;
  const __m256i g = _mm256_set1_epi16(static_cast<int16_t>(fw.factor));
  __m256i k[kMaxFactorTaps];
  for (int32_t t = 0; t < taps; ++t) k[t] = _mm256_set1_epi16(static_cast<int16_t>(fw.k[t]));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i keep = step == 4 ? _mm256_set1_epi32(0x00FFFFFF) : _mm256_set1_epi32(-1);
  int32_t i = 0;
  // Unpacks and the pack work within 128-bit lanes, so the bytes come back in their order.
  if (const uint32_t finish = FinishOf(fw, BytePairScale(fw)); finish != 0 && taps <= kMaxFactorTaps) {
    switch (taps * 4 + finish) {
      case 9: return BytePairAcross<2, 1>(rows, fw, bytes, keep, out);
      case 10: return BytePairAcross<2, 2>(rows, fw, bytes, keep, out);
      case 11: return BytePairAcross<2, kRounded>(rows, fw, bytes, keep, out);
      case 13: return BytePairAcross<3, 1>(rows, fw, bytes, keep, out);
      case 14: return BytePairAcross<3, 2>(rows, fw, bytes, keep, out);
      case 15: return BytePairAcross<3, kRounded>(rows, fw, bytes, keep, out);
      case 17: return BytePairAcross<4, 1>(rows, fw, bytes, keep, out);
      case 18: return BytePairAcross<4, 2>(rows, fw, bytes, keep, out);
      case 19: return BytePairAcross<4, kRounded>(rows, fw, bytes, keep, out);
      default: break;
    }
  }
  for (; i + 32 <= bytes; i += 32) {
    __m256i lo = zero, hi = zero;
    for (int32_t t = 0; t < taps; ++t) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + i));
      lo = AddTimes(lo, _mm256_unpacklo_epi8(v, zero), fw.k[t], k[t]);
      hi = AddTimes(hi, _mm256_unpackhi_epi8(v, zero), fw.k[t], k[t]);
    }
    const __m256i packed = _mm256_packus_epi16(Finish(lo, g), Finish(hi, g));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_and_si256(packed, keep));
  }
  return i;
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
