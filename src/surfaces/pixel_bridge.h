#pragma once
// The direct pixel routines the surface backends call besides the kernel tables.
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"

namespace korvo {

void MoveBlock(const SurfaceDesc* d, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width, int32_t height);
int32_t AllPixelsTransparent(const SurfaceDesc* d);
int32_t NoPixelTransparent(const SurfaceDesc* d);
void RemapIndices(const SurfaceDesc* d, int32_t pitch, int32_t width, int32_t height, const uint8_t* table);

}  // namespace korvo
