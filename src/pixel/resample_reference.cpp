// The resampling arithmetic written straight from the rules, one pixel and one tap at a time.
#include "pixel/resample_lines.h"

namespace korvo::pixel {

// Source pixels are addressed with inBytes and output advances by outBytes, so this pass can
// change pixel size. Each entry's weights start at index 0 for source pixel e.first.
void ReferenceResampleRow(const uint8_t* in, const uint8_t* transparent, uint8_t* out, const ContributionTable& table,
                          const ResampleLineContext& context) {
  const int32_t step = context.outBytes;
  for (int32_t j = 0; j < table.count; ++j, out += step) {
    // Done ahead of the empty-entry exit, so that path leaves the fourth byte 0 too.
    if (step == 4) out[3] = 0;
    const ContributionEntry& e = table.entries[j];
    if (e.last < e.first) {
      out[0] = out[1] = out[2] = 0;
      continue;
    }
    // Starting at half of 65536 rounds the later 16-bit shift to nearest: weights 32768 and 32768
    // over bytes 1 and 2 give 131072, hence 2.
    uint32_t sum[3] = {32768, 32768, 32768}, clearTotal = 0, opaqueTotal = 0;
    bool anyClear = false;
    for (int32_t k = e.first; k <= e.last; ++k) {
      const uint32_t w = static_cast<uint32_t>(e.weights[k - e.first]);
      // The marks are read only when aware is set; a marked pixel adds its weight but no colour.
      if (context.aware && transparent[k]) {
        anyClear = true;
        clearTotal += w;
        continue;
      }
      opaqueTotal += w;
      for (int c = 0; c < 3; ++c) sum[c] += w * in[context.inBytes * k + c];
    }
    FinishResampledPixel(out, sum, anyClear, clearTotal, opaqueTotal, context);
  }
}

// Blends taps rows column by column with one weight set for the whole line.
void ReferenceResampleAcross(const uint8_t* const* rows, const uint8_t* const* transparent, const int32_t* weights,
                             int32_t taps, int32_t pixels, uint8_t* out, const ResampleLineContext& context) {
  const int32_t step = context.outBytes;
  for (int32_t x = 0; x < pixels; ++x, out += step) {
    if (step == 4) out[3] = 0;
    if (taps <= 0) {
      out[0] = out[1] = out[2] = 0;
      continue;
    }
    uint32_t sum[3] = {32768, 32768, 32768}, clearTotal = 0, opaqueTotal = 0;
    bool anyClear = false;
    for (int32_t t = 0; t < taps; ++t) {
      const uint32_t w = static_cast<uint32_t>(weights[t]);
      if (context.aware && transparent[t][x]) {
        anyClear = true;
        clearTotal += w;
        continue;
      }
      opaqueTotal += w;
      // Rows are indexed with the output step, so they must already have outBytes per pixel.
      for (int c = 0; c < 3; ++c) sum[c] += w * rows[t][step * x + c];
    }
    FinishResampledPixel(out, sum, anyClear, clearTotal, opaqueTotal, context);
  }
}

}  // namespace korvo::pixel
