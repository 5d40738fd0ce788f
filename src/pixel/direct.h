#pragma once
// Routines that surfaces call directly rather than through a kernel table. Like the table
// kernels they never clip, allocate or report errors: the caller passes rectangles that lie
// inside the surface. They dispatch on the surface's bytes per pixel (1 to 4); a descriptor
// with any other value is left alone (the scans then answer as for a surface without pixels).
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"
#include "korvos/types.h"

namespace korvo {

// Exchanges rowBytes bytes of row y+i, from column x, with those of row y+height-1-i, for i
// below height / 2 (the middle row of an odd height stays). Rows advance by pitch.
void FlipRows(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width, int32_t height,
              int32_t rowBytes);
// Copies width x height pixels from (sx, sy) to (dx, dy) inside one surface; the areas may
// overlap.
void MoveBlock(const SurfaceDesc* d, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
               int32_t height);
// 8-bit surfaces: every pixel p of the width x height rectangle at the top-left becomes
// table[p]; rows advance by pitch. A null table leaves the pixels alone.
void RemapIndices(const SurfaceDesc* d, int32_t pitch, int32_t width, int32_t height, const uint8_t* table);

// Whole-surface scans against the native transparent colour (the 32-bit comparison includes
// the fourth byte).
// 1 when every pixel is transparent.
int32_t AllPixelsTransparent(const SurfaceDesc* d);
// 1 when no pixel is transparent.
int32_t NoPixelTransparent(const SurfaceDesc* d);
// Stores the smallest rectangle holding every non-transparent pixel and returns 1. Without
// any such pixel the rectangle is (width - 1, height - 1, 1, 1), which callers read as empty
// because left >= right. Returns 0, storing nothing, when the width or height is below 1.
int32_t OpaqueBounds(const SurfaceDesc* d, Rect* bounds);

}  // namespace korvo
