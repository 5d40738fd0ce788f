#pragma once
// The arithmetic of the resampling passes on 24-bit lines, in a reference form and an SSE2
// form that must give the same bytes. Sums start at 32768 and add weight x byte per channel.
#include <cstdint>

#include "korvos/pixel/resample.h"

namespace korvo::pixel {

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
};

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

// Test-only: true makes the passes use the reference lines.
void UseReferenceResampling(bool on);

}  // namespace korvo::pixel
