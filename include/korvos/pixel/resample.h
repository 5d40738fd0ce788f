#pragma once
// Smooth (separable) resampling of surfaces. Every pass computes on 24-bit pixels: other
// depths are converted on the way in and out with the depth conversions, so their rules apply.
// In transparency-aware mode transparent source pixels (coverage 0 when the source has an
// alpha plane, else the transparent colour in all three bytes) add no colour, and a
// destination pixel mostly covered by them becomes the transparent colour.
#include <cstdint>
#include <memory>

#include "korvos/surfaces/backend.h"
#include "korvos/types.h"

namespace korvo {

// Per destination pixel j: the contributing source pixels first..last (none when
// last < first) and their 16.16 weights, normalised to sum to 65536 before truncation.
struct ContributionEntry {
  int32_t first;
  int32_t last;
  const int32_t* weights;
};

struct ContributionTable {
  int32_t count = 0;    // destination pixels
  int32_t maxTaps = 0;  // the most source pixels any entry may have
  std::unique_ptr<ContributionEntry[]> entries;
  std::unique_ptr<int32_t[]> weights;  // maxTaps per entry
};

// n destination pixels from m source pixels at scale n / m; false when out of memory or
// when a size is below 1.
KORVO_API bool BuildContributions(int32_t n, int32_t m, double scale, ContributionTable* table);

// Horizontal pass: rows 0..rows-1 of the source rectangle, resampled from sourceWidth to
// destinationWidth pixels, into destination rows 0.. from x = 0. sourceHeight is not used.
KORVO_API int32_t ResampleRows(cSurfaceImplementation* source, int32_t sx, int32_t sy, int32_t sourceWidth,
                               int32_t sourceHeight, cSurfaceImplementation* destination, int32_t destinationWidth,
                               int32_t rows, int32_t transparency, RGBColour transparent);
// Vertical pass: columns 0..columns-1 of the source rectangle, resampled from sourceHeight to
// destinationHeight pixels, into destination columns 0.. from y = 0. sourceWidth is not used.
KORVO_API int32_t ResampleColumns(cSurfaceImplementation* source, int32_t sx, int32_t sy, int32_t sourceWidth,
                                  int32_t sourceHeight, cSurfaceImplementation* destination, int32_t columns,
                                  int32_t destinationHeight, int32_t transparency, RGBColour transparent);
// Scales the source rectangle into the top-left destinationWidth x destinationHeight of the
// destination: one pass when only one size changes, both through an intermediate surface of
// the source's depth otherwise.
KORVO_API int32_t ResampleSurface(cSurfaceImplementation* source, int32_t sx, int32_t sy, int32_t sourceWidth,
                                  int32_t sourceHeight, cSurfaceImplementation* destination,
                                  int32_t destinationWidth, int32_t destinationHeight, int32_t transparency,
                                  RGBColour transparent);

}  // namespace korvo
