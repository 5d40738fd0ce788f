#pragma once
// The data block of a surface backend from the width onward. Pixel kernels receive it; its
// field order is part of the interface that display-driver backends share.
#include <cstddef>
#include <cstdint>

#include "korvos/types.h"

namespace korvo {

struct SharedPalette;

// Surface flags.
constexpr int32_t SFLAG_MMX = 0x1;          // packed integer arithmetic usable (CpuFeatures bit 0)
constexpr int32_t SFLAG_SSE = 0x2;
constexpr int32_t SFLAG_SSE2 = 0x4;
constexpr int32_t SFLAG_CPU_MASK = 0xFF;    // the low byte carries the processor feature bits
constexpr int32_t SFLAG_OWNS_ALPHA = 0x100; // the alpha plane is owned and must be freed

struct SurfaceDesc {
  int32_t width;
  int32_t height;
  int32_t clipLeft, clipTop, clipRight, clipBottom;  // pixels; right and bottom exclusive
  int32_t depth;              // 8, 15, 16, 24 or 32 (0 while there is no format)
  int32_t depthClass;         // 0..4
  int32_t transparentColour;  // RGB, as representable in this depth
  int32_t transparentNative;  // the same colour as a native pixel value
  int32_t flags;
  SharedPalette* palette;     // 8-bit surfaces only; one reference held
  uint8_t* buffer;            // start of the pixel memory, or null
  uint8_t* firstRow;          // address of row 0 (the top row)
  int32_t stride;             // positive bytes from one row to the next
  int32_t pitch;              // signed bytes from row y to row y + 1
  int32_t bytesPerPixel;
  int32_t bottomUp;
  uint8_t* alphaBuffer;       // start of the alpha plane, or null
  uint8_t* alphaFirstRow;     // alpha row 0
  int32_t alphaStride;
  int32_t alphaPitch;

  uint8_t* PixelAddress(int32_t x, int32_t y) const {
    return firstRow + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * bytesPerPixel;
  }
  uint8_t* AlphaAddress(int32_t x, int32_t y) const {
    return alphaFirstRow + static_cast<ptrdiff_t>(y) * alphaPitch + x;
  }
  // The alpha plane described as an 8-bit surface of the same size whose transparent value
  // is 0 (no palette, no kernel state): what the scans, flips and copies of planes run on.
  SurfaceDesc AlphaPlane() const {
    SurfaceDesc a{};
    a.width = a.clipRight = width;
    a.height = a.clipBottom = height;
    a.depth = 8;
    a.bytesPerPixel = 1;
    a.buffer = alphaBuffer;
    a.firstRow = alphaFirstRow;
    a.stride = alphaStride;
    a.pitch = alphaPitch;
    a.bottomUp = alphaPitch < 0;
    return a;
  }
};

}  // namespace korvo
