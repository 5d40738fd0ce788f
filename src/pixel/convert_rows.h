#pragma once
// The row routines behind ConvertRows and the per-pixel rule they all share.
#include <cstddef>
#include <cstdint>

#include "korvos/pixel/conversions.h"
#include "korvos/pixel/kernels.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {

struct ConvertContext {
  const SurfaceDesc* dst;
  const SurfaceDesc* src;
  // From 8 bits: every source palette entry in the destination's native form.
  uint32_t lut[256];
  // Into 8 bits: the last source pixel and its index. Repeating ColourToIndex for the same
  // colour returns the same index and changes nothing more, so the call can be skipped.
  uint32_t lastSource = 0;
  uint32_t lastIndex = 0;  // pixel 0 (black) gives index 0
};

using RowFn = void (*)(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c);

void BuildPaletteLut(ConvertContext& c, int32_t dstClass);

// One pixel of source depth S in destination depth T.
template <class S, class T>
inline uint32_t ConvertPixel(ConvertContext& c, uint32_t s) {
  if constexpr (S::kClass == T::kClass) {
    return s;
  } else if constexpr (S::kClass == 0) {
    return c.lut[s];
  } else if constexpr (T::kClass == 0) {
    if (s != c.lastSource) {
      c.lastSource = s;
      c.lastIndex = static_cast<uint32_t>(ColourToIndex(c.dst->palette, S::Unpack(s)));
    }
    return c.lastIndex;
  } else {
    return T::PackConverted(S::Unpack(s));
  }
}

// The wide path's replacement rows (null where the baseline row is kept), by source and
// destination class.
void InstallWideConvert(PixelKernelTable* tables, RowFn const (*rows)[5]);

}  // namespace korvo::pixel
