#pragma once
// Nearest-neighbour stretching of native pixels. Steps are unsigned 16.16 counts of
// destination pixels per source pixel, (destination size << 16) / source size truncated; a
// pixel or row that the truncation leaves unfilled repeats its neighbour. Horizontally a
// reduction keeps the first pixel of each group of source pixels, vertically the last row of
// each group of source rows; repeated destination rows are copies of the row above.
//
// The drivers pick the row routine from the source's bytes per pixel, never read outside the
// source rectangle, and do nothing when a size is 0 or the pixel size is not 1 to 4 bytes.
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"

namespace korvo::pixel {

// One destination row of dw pixels from sw source pixels.
using StretchRowFn = void (*)(const uint8_t* source, uint8_t* destination, int32_t dw, int32_t sw, uint32_t step);
// The part of one destination row inside [clipLeft, clipRight): destination addresses pixel
// column 0 of the row, the row's first pixel lies at column x (which may be outside the clip
// or the surface); nothing outside the clip span is written.
using StretchRowClippedFn = void (*)(const uint8_t* source, uint8_t* destination, int32_t dw, int32_t sw,
                                     uint32_t step, int32_t x, int32_t clipLeft, int32_t clipRight);

// Row routines by bytes per pixel (1 to 4); null otherwise.
StretchRowFn GetStretchRow(int32_t bytesPerPixel);
StretchRowClippedFn GetStretchRowClipped(int32_t bytesPerPixel);

uint32_t StretchStep(int32_t destinationSize, int32_t sourceSize);

// The whole destination rectangle lies inside the destination surface; the source rectangle
// inside the source.
void StretchRect(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
                 int32_t dw, int32_t dh, int32_t sw, int32_t sh);
// As StretchRect, writing only destination pixels inside the destination's clip rectangle;
// the destination rectangle may reach outside it and outside the surface.
void StretchRectClipped(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                        int32_t sy, int32_t dw, int32_t dh, int32_t sw, int32_t sh);

// The same drivers written pixel by pixel from the stepping rules: the reference the
// optimized ones are compared with.
void ReferenceStretchRectClipped(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src,
                                 int32_t sx, int32_t sy, int32_t dw, int32_t dh, int32_t sw, int32_t sh);
// For each of n destination positions, the source position (0..m-1) the stepping rules give
// along a row (rows = false) or down a column (rows = true).
void StretchSourceMap(int32_t n, int32_t m, bool rows, int32_t* map);

}  // namespace korvo::pixel
