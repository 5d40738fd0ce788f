#pragma once
// The arithmetic of the resampling passes on 24-bit lines, in a reference form and an SSE2
// form that must give the same bytes. Sums start at 32768 and add weight x byte per channel.
#include <cstdint>

#include "korvos/pixel/resample.h"

namespace korvo::pixel {

// Weights that are all multiples of one factor g (w_i = g k_i) with 255 (k_0 + ... ) below
// 65536: every sum 32768 + g T, T = sum of k_i x byte, then fits 16-bit arithmetic exactly:
// (32768 + g T) >> 16 = high half of g T, plus 1 when its low half is 32768 or more.
constexpr int32_t kMaxFactorTaps = 8;
struct FactoredWeights {
  uint16_t factor = 0;  // g; 0 when the weights do not factor this way
  uint16_t k[kMaxFactorTaps] = {};
  int32_t taps = 0;
  // Non-zero when one multiply finishes instead: with A = 2 T + bias (below 65536),
  // hi16(g A) >> 1 equals the result for every T the weights can give (checked when made).
  uint16_t bias = 0;
  // Non-zero when the rounding multiply of SSSE3 and later finishes from T itself:
  // (T x rounding + 16384) >> 15 equals the result for every T the weights can give (all of
  // them below 32768; checked when made). One instruction, no seed and no shift.
  uint16_t rounding = 0;
};
// False (factor 0) for more than kMaxFactorTaps taps, or weights without such a factor.
bool FactorWeights(const int32_t* weights, int32_t taps, FactoredWeights* out);

// Whether two entries have the same number of taps and the same weights.
bool SameWeights(const ContributionEntry& a, const ContributionEntry& b);

// A run of horizontal entries [from, to) with the same factored weights whose first source
// pixel advances by two per entry (integer halving and its neighbours): computed from the
// even-indexed pixels of shifted whole vectors, with the weights held once per row.
struct RowRun {
  int32_t from = 0, to = 0;
  int32_t first = 0;  // first source pixel of entry `from`
  FactoredWeights weights;
  uint8_t byteScale = 0;  // BytePairScale(weights)
};
// How byte multiply-adds can form the factored sums: 2 when they sum 2 k (for the
// one-multiply finish, see FactoredWeights::bias), 1 when they sum k, 0 when they cannot.
uint32_t BytePairScale(const FactoredWeights& fw);

struct ResampleLineContext {
  bool aware;          // transparency-aware mode
  uint8_t clear[3];    // the transparent colour's bytes in memory order (blue, green, red)
  int32_t inBytes = 3; // horizontal input: bytes from one pixel to the next (3, or 4 for 32-bit rows)
  // Horizontal output, and both lines of the vertical pass: 3, or 4 for 32-bit pixels, whose
  // fourth byte is written as 0 (what the conversion from 24 bits gives) and never read.
  int32_t outBytes = 3;
  // Horizontal pass, optional: per entry, pairsPerEntry pairs of words (high halves, low
  // bytes of two consecutive weights) prepared once for the SSE2 line.
  const uint32_t* pairs = nullptr;
  int32_t pairsPerEntry = 0;
  // Horizontal pass, optional and preferred: the entries of a PaddedRowPlan.
  const int32_t* padStart = nullptr;
  const uint32_t* padWeights = nullptr;
  const uint8_t* padKind = nullptr;
  const uint32_t* padPaired = nullptr;
  int32_t padTaps = 0;
  bool wide = false;  // vertical pass: WideSumAcross does the bulk of the sums
  // Horizontal pass, optional: a run of the plan computed whole (4-byte input and output).
  const RowRun* run = nullptr;
  int32_t inPixels = 0;  // horizontal input pixels the lines may read (the run stays inside)
  // Vertical pass, optional: the factored form of the weights passed with the line.
  const FactoredWeights* factored = nullptr;
};

// Every entry of a horizontal table widened to the same even number of taps, so that each
// destination pixel is one fixed run of multiply-adds: taps source pixels from start[j], the
// weights outside first..last 0. Per entry taps / 2 pairs of vectors, each vector four copies
// of one word: (high halves, then low bytes) of two consecutive weights.
struct PaddedRowPlan {
  std::unique_ptr<int32_t[]> start;
  std::unique_ptr<uint32_t[]> weights;
  std::unique_ptr<uint8_t[]> kind;  // per entry, a ResampleKind
  // The same vectors for entries 2i and 2i + 1 side by side (32 bytes: 2i's, then 2i + 1's),
  // for forms that compute two destination pixels at once; a last odd entry pairs with 0.
  std::unique_ptr<uint32_t[]> paired;
  int32_t taps = 0;
  RowRun run;  // empty (from == to) when the table has none worth running
};
// False (and no plan) when the source has fewer pixels than the widened entries or memory
// runs out.
bool PlanPaddedRows(const ContributionTable& table, int32_t sourcePixels, PaddedRowPlan* plan);

// Entries whose sums reduce to plain byte operations, for the same bytes at less cost:
// one tap of 65536 gives (32768 + 65536 b) >> 16 = b; two taps of 32768 give
// (32768 + 32768 (a + b)) >> 16 = (a + b + 1) >> 1, the rounding-up average.
enum ResampleKind : uint8_t { kResampleSum = 0, kResampleCopy = 1, kResampleAverage = 2 };
inline ResampleKind KindOf(const int32_t* weights, int32_t taps) {
  if (taps == 1 && weights[0] == 65536) return kResampleCopy;
  if (taps == 2 && weights[0] == 32768 && weights[1] == 32768) return kResampleAverage;
  return kResampleSum;
}

// Fills pairs (count x pairsPerEntry x 2 words) from a table, for ResampleLineContext.
void PackWeightPairs(const ContributionTable& table, uint32_t* pairs, int32_t pairsPerEntry);

// Horizontal: destination pixel j of `out` from the source pixels of entry j of `table`;
// `transparent` (one byte per source pixel, non-zero = transparent) is read in aware mode.
// Both lines have at least four spare bytes after their last pixel when their pixels are 3
// bytes: the SSE2 form reads and writes whole words.
using ResampleRowFn = void (*)(const uint8_t* in, const uint8_t* transparent, uint8_t* out,
                               const ContributionTable& table, const ResampleLineContext& context);
// Vertical: `pixels` pixels of one destination row from taps source rows (rows[i] and their
// transparency maps clear[i] weighted by weights[i]); pixels are context.outBytes apart in
// both the rows and the output.
using ResampleAcrossFn = void (*)(const uint8_t* const* rows, const uint8_t* const* transparent, const int32_t* weights,
                                  int32_t taps, int32_t pixels, uint8_t* out, const ResampleLineContext& context);

void ReferenceResampleRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                          const ResampleLineContext& context);
void ReferenceResampleAcross(const uint8_t* const* rows, const uint8_t* const* transparent, const int32_t* weights,
                             int32_t taps, int32_t pixels, uint8_t* out, const ResampleLineContext& context);
void SimdResampleRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                     const ResampleLineContext& context);
void SimdResampleAcross(const uint8_t* const* rows, const uint8_t* const* transparent, const int32_t* weights,
                        int32_t taps, int32_t pixels, uint8_t* out, const ResampleLineContext& context);

// Destination pixels from..to-1 of a horizontal line (out points at pixel from).
void SimdResampleRange(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                       int32_t from, int32_t to, const ResampleLineContext& context);

// AVX2 forms, for processors that have it (WideResampling()). WideSumAcross computes the
// plain weighted sums of the first bytes of a vertical line, a multiple of 32, and returns
// how many it did.
void WideResampleRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                     const ResampleLineContext& context);
int32_t WideSumAcross(const uint8_t* const* rows, const int32_t* weights, int32_t taps, int32_t bytes,
                      int32_t step, uint8_t* out);
// Whether the AVX2 forms are used: read once from the processor; tests may turn it off.
bool WideResampling();
void UseWideResampling(bool on);

// The result bytes of one destination pixel from its sums and totals.
inline void FinishResampledPixel(uint8_t* out, const uint32_t sum[3], bool anyTransparent, uint32_t transparentTotal,
                                 uint32_t opaqueTotal, const ResampleLineContext& context) {
  if (!anyTransparent) {
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sum[c] < 0xFF0000u ? sum[c] : 0xFF0000u) >> 16);
    return;
  }
  // Mostly transparent, or transparent pixels alone (no opaque weight to divide by).
  if (transparentTotal > opaqueTotal || opaqueTotal == 0) {
    for (int c = 0; c < 3; ++c) out[c] = context.clear[c];
    return;
  }
  for (int c = 0; c < 3; ++c) {
    const uint32_t v = sum[c] / opaqueTotal;
    out[c] = static_cast<uint8_t>(v < 255 ? v : 255);
  }
}

// The run of a plan, or its leading part, as far as whole vectors of it stay inside the
// input line: SSE2 four entries a step, AVX2 eight. They return the entry they stopped at;
// in aware mode steps whose pixels touch a transparent one are left to the caller through
// SimdResampleRange. Both need 4-byte input and output pixels.
int32_t SimdRunRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                   const ResampleLineContext& context);
int32_t WideRunRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                   const ResampleLineContext& context);
// Vertical sums with factored weights over the first bytes of a line; return how many bytes
// they did (the caller finishes the rest).
int32_t SimdFactoredAcross(const uint8_t* const* rows, const FactoredWeights& w, int32_t bytes, int32_t step,
                           uint8_t* out);
int32_t WideFactoredAcross(const uint8_t* const* rows, const FactoredWeights& w, int32_t bytes, int32_t step,
                           uint8_t* out);

// Rows held as 16-bit channel values between the passes (blue, green, red, 0: 8 bytes a
// pixel), for 32-bit surfaces on processors with AVX2, when the row pass's run takes byte
// multiply-adds: the row pass then stores its sums without packing them, and the vertical
// pass reads them without unpacking. The values are the bytes the byte rows would hold.
// WideRunRow16 is WideRunRow into such a row, never aware; WideRunRow16Fits tells whether a
// run can take it.
bool WideRunRow16Fits(const RowRun& run);
int32_t WideRunRow16(const uint8_t* in, uint16_t* out, const ContributionTable& table,
                     const ResampleLineContext& context);
// One destination row of 32-bit pixels from taps such rows, the same bytes SimdResampleAcross
// gives from the byte rows (not aware). False, with nothing written, for weights that are
// neither factored (factored null or without a factor) nor a copy or an average.
bool WideAcross16(const uint16_t* const* rows, const int32_t* weights, int32_t taps, const FactoredWeights* factored,
                  int32_t pixels, uint8_t* out);

// What packing 32-bit pixels (fourth byte 0) into 15 or 16 bits and unpacking them again
// leaves, in place: each channel cut to the bits `kept` has of it (0x00F8FCF8 for 16 bits,
// 0x00F8F8F8 for 15), and a colour that would pack to 0 without being black takes the
// conversions' darkest visible value instead, blue 8.
void KeepChannelBits(uint8_t* pixels, int32_t count, uint32_t kept);

// Test-only: true makes the passes use the reference lines.
void UseReferenceResampling(bool on);

}  // namespace korvo::pixel
